#pragma once

// Stands in for the compacted fonts until they are built: the font tag loader
// chooses them by type. Until then they read and answer as plain font data
// (which leaves the GMV compacted tag unread).

#include "movieplayer/fonts/font_data.h"

// Font data whose glyphs are compacted while the tag is read.
class GMvFontDataCompactedSwf : public GMvFontData {
public:
    using GMvFontData::GMvFontData;
};

// Font data the exporter already compacted (the GMV compacted font tag).
class GMvFontDataCompactedGmv : public GMvFontData {
public:
    using GMvFontData::GMvFontData;
};
