#pragma once

// The static text of one movie clip as a single string: selection, search,
// substrings, a hit test near a point and a per-glyph visitor. Positions are
// character indexes that do not count the line feeds of the string.

#include <cstdint>
#include <string>
#include <vector>

#include "movieplayer/kernel/gcolor.h"
#include "movieplayer/kernel/gstring.h"
#include "movieplayer/kernel/matrix2d.h"
#include "movieplayer/kernel/refcount.h"
#include "movieplayer/textfields/static_text_character.h"

class GMvFont;

// A point of r's outline near p; a point inside goes to the bottom edge.
GPoint<float> GMvClosestPointOnRectangle(const GRect<float>& r, const GPoint<float>& p);
// The parameter of p's projection on the line through a and b, unclamped;
// 0 when a and b coincide.
float GMvCalcPointToSegmentPos(const GPoint<float>& a, const GPoint<float>& b, const GPoint<float>& p);

class GMvStaticTextSnapshotData {
public:
    struct CharRef {
        GPtr<GMvStaticTextCharacter> pCharacter;
        uint32_t CharCount = 0;
    };
    // Receives the glyphs Visit describes; the fields are filled before each
    // OnVisit.
    class GlyphVisitor {
    public:
        virtual ~GlyphVisitor() {}
        virtual void OnVisit() = 0;

        GMatrix2D Matrix;
        GRect<float> Rect;  // the glyph's bounds in 1/1024 em under Matrix
        GRect<float> GlyphBounds;  // the same bounds as the font gives them, unplaced
        GMvFont* pFont = nullptr;
        uint32_t IndexInRun = 0;
        float Height = 0;  // pixels
        GColor Color;
        bool Selected = false;
    };

    void Add(GMvStaticTextCharacter* character);
    unsigned GetCharCount() const;
    // The string: UTF-8, with a line feed before each line that starts a new
    // row of the text.
    GString GetText() const;
    GString GetSubString(unsigned start, unsigned end, bool includeNewlines) const;
    GString GetSelectedText(bool includeNewlines) const;
    int FindText(unsigned start, const char* text, bool caseSensitive) const;
    bool IsSelected(unsigned start, unsigned end) const;
    void SetSelected(unsigned start, unsigned end, bool select);
    void SetSelectColor(const GColor& color);
    GColor GetSelectColor() const { return SelectColor; }
    // The point is in the parent clip's twips; -1 when nothing is near.
    int HitTestTextNearPos(float x, float y, float closeness) const;
    void Visit(GlyphVisitor* visitor, unsigned start, unsigned end) const;
    const std::vector<CharRef>& GetCharacters() const { return Characters; }

private:
    static GString ToUtf8(const std::u32string& s);

    std::vector<CharRef> Characters;
    std::u32string Text;  // code points; line feeds included
    GColor SelectColor = GColor(0xFFFFFF00u);
};
