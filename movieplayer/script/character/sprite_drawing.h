#pragma once

// The MovieClip drawing methods and the gradient builder they share. Each
// works on the clip it is called on (or the environment's target without a
// this), does nothing without one or with too few arguments, and sets no
// result.

#include <cstdint>

class GASEnvironment;
class GASFnCall;
class GASObject;
class GASValue;
class GMvFillStyle;
class GMvImageResource;
class GMvSprite;

// The sprite a native MovieClip method works on: its this when that is a
// clip, else the environment's target without a this; null otherwise.
GMvSprite* GMv_MovieClipMethodTarget(const GASFnCall& fn);
// Argument i, or undefined past the arguments given.
const GASValue& GMv_MovieClipArg(const GASFnCall& fn, int i);

// The image of a BitmapData object (not held), through the class table of
// env's script world; null for other objects or a BitmapData without one.
GMvImageResource* GMv_BitmapDataImage(GASEnvironment* env, GASObject* bitmap);

// Gradients keep at most this many records; more colours are dropped.
constexpr unsigned GMv_MaxGradientRecords = 255;

// Alphas (percent) and ratios as bytes: clamped to 0..255 and truncated,
// NaN as 255.
uint8_t GMv_DrawingByte(float v);
uint8_t GMv_DrawingAlpha(double percent);

void GMv_SpriteMoveTo(const GASFnCall& fn);
void GMv_SpriteLineTo(const GASFnCall& fn);
void GMv_SpriteCurveTo(const GASFnCall& fn);
void GMv_SpriteBeginFill(const GASFnCall& fn);
void GMv_SpriteBeginGradientFill(const GASFnCall& fn);
void GMv_SpriteBeginBitmapFill(const GASFnCall& fn);
void GMv_SpriteLineStyle(const GASFnCall& fn);
void GMv_SpriteLineGradientStyle(const GASFnCall& fn);
void GMv_SpriteEndFill(const GASFnCall& fn);
void GMv_SpriteClear(const GASFnCall& fn);
// Fills in the fill (fillType, colors, alphas, ratios, matrix [, spread
// [, interpolation [, focal ratio]]]); leaves it as it is when the
// arguments do not make a gradient.
void GMv_SpriteCreateGradient(const GASFnCall& fn, GMvFillStyle* fill);
