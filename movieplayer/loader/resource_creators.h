#pragma once

// Resource creators: what makes a deferred image resource when a movie is
// bound.

#include <cstdint>

#include "movieplayer/kernel/gimage.h"
#include "movieplayer/loader/image_file_key.h"
#include "movieplayer/loader/image_resource.h"
#include "movieplayer/loader/load_process.h"
#include "movieplayer/loader/movie_data_def.h"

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

// Resource data pairing a creator with its data (a reference added); empty
// without data.
GMvResourceData GMvCreateImageResourceData(GImage* image);
GMvResourceData GMvCreateSubImageResourceData(GMvSubImageResourceInfo* info);
GMvResourceData GMvCreateImageFileResourceData(GMvImageFileInfo* info);
