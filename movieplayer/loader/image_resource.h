#pragma once

#include "movieplayer/kernel/memory_heap.h"
#include "movieplayer/loader/file_opener.h"
#include "movieplayer/loader/image_creator.h"
#include "movieplayer/loader/image_file_key.h"
#include "movieplayer/loader/resource.h"

// Placeholder until movie loading builds image resources (image info, key and
// use): only the key of an image file is made here.
class GMvImageResource : public GMvResource {
public:
    // The key holds the only reference to its data. Without a file info, or
    // when the data cannot be allocated, the key is empty and matches nothing.
    static GMvResourceKey CreateImageFileKey(GMvImageFileInfo* fileInfo, GMvFileOpenerBase* fileOpener,
                                             GMvImageCreator* imageCreator, GMemoryHeap* heap);
};
