#pragma once

// Resource creators: what makes a deferred resource when a movie is bound,
// and the task that loads an image file as a one-frame movie.

#include <cstdint>

#include "movieplayer/kernel/gimage.h"
#include "movieplayer/loader/image_file_key.h"
#include "movieplayer/loader/image_resource.h"
#include "movieplayer/loader/load_process.h"
#include "movieplayer/loader/movie_data_def.h"

class GMvMovieDefImpl;

// Where a sub-image lies in its base image.
class GMvSubImageResourceInfo : public GRefCountBase<GMvSubImageResourceInfo, 2> {
public:
    uint32_t BaseId = GMvResourceId::InvalidId;
    GPtr<GMvResource> BaseResource;  // when already known
    GRect<int> Rect;
};

class GMvImageResourceCreator : public GMvResourceData::DataInterface {
public:
    void AddRef(void* data) override { static_cast<GImage*>(data)->AddRef(); }
    void Release(void* data) override { static_cast<GImage*>(data)->Release(); }
    bool CreateResource(void* data, void* bindData, GMvLoadStates* loadStates, GMemoryHeap* heap) override;
    static GMvImageResourceCreator Instance;
};

class GMvSubImageResourceCreator : public GMvResourceData::DataInterface {
public:
    void AddRef(void* data) override { static_cast<GMvSubImageResourceInfo*>(data)->AddRef(); }
    void Release(void* data) override { static_cast<GMvSubImageResourceInfo*>(data)->Release(); }
    bool CreateResource(void* data, void* bindData, GMvLoadStates* loadStates, GMemoryHeap* heap) override;
    static GMvSubImageResourceCreator Instance;
};

class GMvImageFileResourceCreator : public GMvResourceData::DataInterface {
public:
    void AddRef(void* data) override { static_cast<GMvImageFileInfo*>(data)->AddRef(); }
    void Release(void* data) override { static_cast<GMvImageFileInfo*>(data)->Release(); }
    bool CreateResource(void* data, void* bindData, GMvLoadStates* loadStates, GMemoryHeap* heap) override;
    static GMvImageFileResourceCreator Instance;
};

// Data: a font (a counted resource).
class GMvFontResourceCreator : public GMvResourceData::DataInterface {
public:
    bool CreateResource(void* data, void* bindData, GMvLoadStates* loadStates, GMemoryHeap* heap) override;
    static GMvFontResourceCreator Instance;
};

// Resource data pairing a creator with its data (a reference added); empty
// without data.
GMvResourceData GMvCreateImageResourceData(GImage* image);
GMvResourceData GMvCreateSubImageResourceData(GMvSubImageResourceInfo* info);
GMvResourceData GMvCreateImageFileResourceData(GMvImageFileInfo* info);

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
