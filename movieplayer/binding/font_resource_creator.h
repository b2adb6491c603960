#pragma once

// Binding a movie's font definitions: each becomes a font resource, or the
// resource of a same-named font of a font-library movie.

#include "movieplayer/loader/movie_data_def.h"

class GMvFont;

// Data: a font.
class GMvFontResourceCreator : public GMvResourceData::DataInterface {
public:
    void AddRef(void* data) override;
    void Release(void* data) override;
    bool CreateResource(void* data, void* bindData, GMvLoadStates* loadStates, GMemoryHeap* heap) override;
    static GMvFontResourceCreator Instance;
    // The resource data of a font definition (a reference added).
    static GMvResourceData MakeData(GMvFont* font) { return GMvResourceData(&Instance, font); }
};
