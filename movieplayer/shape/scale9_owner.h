#pragma once

// The scale-9 grid a shape instance is drawn and hit-tested through: the
// grid of the nearest ancestor that has one.

#include "movieplayer/display/character.h"
#include "movieplayer/style/scale9_grid.h"

// A new grid info (one reference for the caller) built from the nearest
// ancestor with a grid, its matrix, the character's matrix up to it and the
// ancestor's bounds; null without a parent or when no ancestor has a grid.
GMvScale9GridInfo* GMvCreateScale9Grid(const GMvCharacter* character, float pixelScale);
