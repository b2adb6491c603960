#pragma once

// Bitmap fonts described by an XML file of bitmaps and glyph rectangles.

#include <cstdint>
#include <map>
#include <string>

#include "foundation/singleton.h"

class cBitmapFont {
public:
    struct sGlyph {
        float left = 0, top = 0, right = 0, bottom = 0;  // fractions of the bitmap's size
        float advance = 0, width = 0, height = 0;        // pixels
    };
    struct sBitMapInfo {
        float width = 0;
        float height = 0;
        std::string name;
    };
    struct sTextDesc {
        const char* text = nullptr;
        float x = 0, y = 0;
    };

    bool LoadFontDescription(const char* path);
    // The system draws no bitmap-font text.
    void RenderText(const sTextDesc&) {}

    const sGlyph& GetGlyph(unsigned char c) const { return mGlyphs[c]; }
    const std::map<uint32_t, sBitMapInfo>& GetBitmaps() const { return mBitmaps; }
    float GetHeight() const { return mHeight; }
    float GetBase() const { return mBase; }
    float GetSize() const { return mSize; }

private:
    std::string mName;
    float mHeight = 0;
    float mBase = 0;
    float mSize = 0;
    sGlyph mGlyphs[256];
    std::map<uint32_t, sBitMapInfo> mBitmaps;
};

class cBitmapFontManager : public cSingleton<cBitmapFontManager> {
public:
    cBitmapFontManager() = default;
    virtual ~cBitmapFontManager();
    cBitmapFontManager(const cBitmapFontManager&) = delete;
    cBitmapFontManager& operator=(const cBitmapFontManager&) = delete;

    bool LoadFont(unsigned id, const char* path);
    cBitmapFont* GetFont(unsigned id) const;

private:
    std::map<uint32_t, cBitmapFont*> mFonts;
};
