#pragma once

// The loader of the tag that describes one pre-rendered font texture: the
// texture image file and where each glyph of the movie's fonts lies on it.

#include "movieplayer/loader/load_process.h"

void GMv_FontTextureInfoLoader(GMvLoadProcess* process, const GMvTagInfo& tagInfo);
