#pragma once

// Placeholders of graphics singletons the application creates and deletes.

#include "foundation/singleton.h"

class DeformerFactory : public cSingleton<DeformerFactory> {};
class cBitmapFontManager : public cSingleton<cBitmapFontManager> {};
