#pragma once

// Video frames: a small GL program of its own turns three luminance planes
// (Y, U, V) into RGB; frames are uploaded whole and drawn into a rectangle of
// the screen or fitted to the display's shape.

#include <cstdint>

#include "foundation/maths.h"
#include "graphics/display_modes.h"

class HWTexture;

// The two GLSL 110 sources of the movie program.
struct MovieShaderSources {
    const char* vertex;
    const char* fragment;
};
MovieShaderSources DefaultMovieShaderSources();

// Builds MovieShaderProgram from the device's sources; false, with nothing
// left behind, when a stage does not compile or the program does not link.
bool init_movie_shaders();
void destroy_movie_shaders();

namespace QGraphics {

// Sources the device builds its movie program from (a broken pair lets tests
// take the failure path of context creation).
void SetMovieShaderSources(const MovieShaderSources& sources);
const MovieShaderSources& GetMovieShaderSources();

// Where a frame lands, as fractions of the screen from the bottom left.
struct MovieFrameRect {
    float u = 0, v = 0, w = 0, h = 0;
};
// Size (0, 0) or the Y plane's own size fits the frame to the display's
// shape; anything else places it in pixels of the render size from the top left.
MovieFrameRect ComputeMovieFrameRect(uint32_t planeWidth, uint32_t planeHeight, AspectRatio native,
                                     uint32_t renderWidth, uint32_t renderHeight, const Vect2& position,
                                     const Vect2& size);

void UpdateMovieTextures(HWTexture** planes, const void* data);
void DrawMovieFrame(HWTexture** planes, const Vect2& position, const Vect2& size, const Vect2&);

}  // namespace QGraphics
