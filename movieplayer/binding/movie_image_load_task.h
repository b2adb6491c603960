#pragma once

// The task that loads an image file as a one-frame movie.

#include "movieplayer/kernel/gfile.h"
#include "movieplayer/loader/image_resource.h"
#include "movieplayer/loader/load_process.h"
#include "movieplayer/loader/movie_data_def.h"

class GMvMovieDefImpl;

// Fills a one-frame image movie's data: the image as resource 0, a shape
// filled with it as character 1, and frame 1 placing the shape at depth 1.
// False when memory runs out.
bool GMv_BuildImageMovieFrame(GMvMovieDataDef::LoadTaskData* load, GMvImageResource* image, bool smoothing);

// Loads an image file into a one-frame movie.
class GMvMovieImageLoadTask : public GMvLoaderTask {
public:
    GMvMovieImageLoadTask(GMvMovieDefImpl* defImpl, GMvLoadStates* loadStates, GFile* file, int fileFormat);
    ~GMvMovieImageLoadTask() override;
    void Execute() override;
    void OnAbandon(bool) override {}
    GMvImageResource* GetImageResource() const { return pImageResource.GetPtr(); }

private:
    GPtr<GMvMovieDefImpl> pDefImpl;  // a submitted task may outlive the caller's reference
    GPtr<GFile> pFile;
    int FileFormat;
    GPtr<GMvImageResource> pImageResource;
};
