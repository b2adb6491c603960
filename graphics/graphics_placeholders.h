#pragma once

// Placeholders of graphics singletons the application creates and deletes.

#include "foundation/singleton.h"
#include "graphics/bitmap_font.h"

class DeformerFactory : public cSingleton<DeformerFactory> {};
