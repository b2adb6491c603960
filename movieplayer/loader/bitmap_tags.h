#pragma once

// Loaders of the bitmaps stored inside a movie file: JPEG with and without
// shared tables, JPEG with a packed alpha plane, and packed lossless bitmaps.

#include <cstdint>

#include "movieplayer/loader/load_process.h"

// floor(65280 / a) for alpha a, 65280 for 0.
extern const uint16_t GMv_UndoPremultiplyTable[256];

// Bitmaps larger than this many pixels are refused before anything is
// allocated for them.
constexpr uint64_t GMv_MaxBitmapPixels = uint64_t(8192) * 8192;

// Undoes premultiplied alpha of an RGBA image and gives nearly transparent
// pixels the colour of their neighbours; other formats are left alone.
void GMv_UndoAndFilterPremultiplied(GImage* image);

void GMv_JpegTablesLoader(GMvLoadProcess* process, const GMvTagInfo& tagInfo);
void GMv_DefineBitsJpegLoader(GMvLoadProcess* process, const GMvTagInfo& tagInfo);
void GMv_DefineBitsJpeg2Loader(GMvLoadProcess* process, const GMvTagInfo& tagInfo);
void GMv_DefineBitsJpeg3Loader(GMvLoadProcess* process, const GMvTagInfo& tagInfo);
void GMv_DefineBitsLossless2Loader(GMvLoadProcess* process, const GMvTagInfo& tagInfo);
