#pragma once

// Loaders of the exporter's image tags: external image files, gradient ramps
// stored as images, and rectangles of a shared image. They load nothing; they
// register deferred data that binding turns into image resources.

#include <cstdint>

#include "movieplayer/loader/load_process.h"

// Registers an image file under the id; the handle holds a binding index.
// A file name that would leave the movie's folder is refused with one log
// line and an empty handle.
GMvResourceHandle GMv_CreateImageFileResourceHandle(GMvLoadProcess* process, uint32_t id, const char* url,
                                                    const char* exportName, unsigned format, unsigned targetWidth,
                                                    unsigned targetHeight);

void GMv_DefineExternalImageLoader(GMvLoadProcess* process, const GMvTagInfo& tagInfo);
void GMv_DefineExternalImageLoader2(GMvLoadProcess* process, const GMvTagInfo& tagInfo);
void GMv_DefineExternalGradientImageLoader(GMvLoadProcess* process, const GMvTagInfo& tagInfo);
void GMv_DefineSubImageLoader(GMvLoadProcess* process, const GMvTagInfo& tagInfo);
