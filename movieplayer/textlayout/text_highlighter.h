#pragma once

#include <cstdint>
#include <vector>

#include "movieplayer/kernel/gcolor.h"
#include "movieplayer/kernel/matrix2d.h"

class GMvTextLineBuffer;

// A highlight background rectangle, already cut to the view, in twips.
struct GMvTextBackgroundRect {
    GRect<float> Rect;
    uint32_t Color;
};

// One highlight's style; each attribute is optional.
class GMvTextHighlightInfo {
public:
    enum UnderlineStyle : uint8_t {
        Underline_None = 0,
        Underline_Single = 1,
        Underline_Thick = 2,
        Underline_Dotted = 3,
        Underline_DitheredSingle = 4,
        Underline_DitheredThick = 5,
    };
    enum FlagBits : uint8_t {
        Flag_UnderlineStyleMask = 0x07,
        Flag_BackgroundColor = 0x08,
        Flag_TextColor = 0x10,
        Flag_UnderlineColor = 0x20,
    };

    GColor BackgroundColor;
    GColor TextColor;
    GColor UnderlineColor;
    uint8_t Flags = 0;

    UnderlineStyle GetUnderlineStyle() const { return UnderlineStyle(Flags & Flag_UnderlineStyleMask); }
    bool HasUnderlineStyle() const { return GetUnderlineStyle() != Underline_None; }
    void SetUnderlineStyle(UnderlineStyle s) { Flags = uint8_t((Flags & ~Flag_UnderlineStyleMask) | (s & 7)); }
    bool HasBackgroundColor() const { return (Flags & Flag_BackgroundColor) != 0; }
    bool HasTextColor() const { return (Flags & Flag_TextColor) != 0; }
    bool HasUnderlineColor() const { return (Flags & Flag_UnderlineColor) != 0; }
    void SetBackgroundColor(GColor c)
    {
        BackgroundColor = c;
        Flags |= Flag_BackgroundColor;
    }
    void SetTextColor(GColor c)
    {
        TextColor = c;
        Flags |= Flag_TextColor;
    }
    void SetUnderlineColor(GColor c)
    {
        UnderlineColor = c;
        Flags |= Flag_UnderlineColor;
    }
    bool IsEmpty() const { return Flags == 0; }

    // What other sets wins.
    void Prepend(const GMvTextHighlightInfo& other);
    // What other sets fills in only what this one leaves unset.
    void Append(const GMvTextHighlightInfo& other);
    // Compares the attributes selected by mask (bits 0-2 the underline style).
    bool IsEqualWithFlags(const GMvTextHighlightInfo& other, unsigned mask) const;
};

struct GMvTextHighlightDesc {
    uint32_t StartPos = 0xFFFFFFFFu;
    uint32_t Length = 0;
    int32_t Offset = -1;  // within a composition string; -1 for document text
    uint32_t AdjStartPos = 0;
    uint32_t GlyphNum = 0;  // adjusted length
    uint32_t Id = 0;
    GMvTextHighlightInfo Info;

    GMvTextHighlightDesc() = default;
    GMvTextHighlightDesc(uint32_t start, uint32_t length) : StartPos(start), Length(length) {}

    bool ContainsPos(uint32_t pos) const { return StartPos <= pos && pos - StartPos < Length; }
    bool ContainsAdjPos(uint32_t pos) const { return AdjStartPos <= pos && pos - AdjStartPos < GlyphNum; }
    uint32_t GetAdjEnd() const { return AdjStartPos + GlyphNum; }
};

class GMvTextHighlighter;

// The merged style at each position in turn.
class GMvTextHighlighterPosIterator {
public:
    GMvTextHighlighterPosIterator() = default;
    GMvTextHighlighterPosIterator(const GMvTextHighlighter* h, uint32_t start, uint32_t end);

    bool IsFinished() const { return CurPos >= EndPos; }
    GMvTextHighlighterPosIterator& operator++() { return *this += 1; }
    GMvTextHighlighterPosIterator& operator+=(unsigned n);
    const GMvTextHighlightDesc& operator*() const { return CurDesc; }
    const GMvTextHighlightDesc* operator->() const { return &CurDesc; }
    uint32_t GetPos() const { return CurPos; }

private:
    void Update();

    const GMvTextHighlighter* pHighlighter = nullptr;
    uint32_t CurPos = 0;
    uint32_t EndPos = 0;  // an iterator made without a highlighter is finished
    GMvTextHighlightDesc CurDesc;
};

// Maximal pieces over which the set of covering highlights stays the same.
class GMvTextHighlighterRangeIterator {
public:
    GMvTextHighlighterRangeIterator(const GMvTextHighlighter* h, uint32_t start, unsigned mask);

    bool IsFinished() const;
    GMvTextHighlighterRangeIterator& operator++();
    const GMvTextHighlightDesc& operator*() const { return CurRange; }
    const GMvTextHighlightDesc* operator->() const { return &CurRange; }

private:
    void NextRange();

    const GMvTextHighlighter* pHighlighter;
    uint32_t CurPos;
    unsigned Index = 0;
    GMvTextHighlightDesc CurRange;
    unsigned Mask;
};

class GMvTextHighlighter {
public:
    GMvTextHighlighter() = default;

    GMvTextHighlightDesc* CreateNewHighlighter(GMvTextHighlightDesc* desc);
    GMvTextHighlightDesc* CreateHighlighter(const GMvTextHighlightDesc& desc);
    GMvTextHighlightDesc* GetHighlighterPtr(uint32_t id);
    const GMvTextHighlightDesc* GetHighlighterPtr(uint32_t id) const;
    GMvTextHighlightDesc GetHighlighter(uint32_t id) const;
    bool SetHighlighter(uint32_t id, const GMvTextHighlightInfo& info);
    bool FreeHighlighter(uint32_t id);

    void Add(GMvTextHighlightDesc& desc);
    void Remove(const GMvTextHighlightDesc& desc);
    void SetSelectColor(const GColor& color);

    bool IsAnyCharSelected(uint32_t begin, uint32_t end) const;
    bool HasUnderlineHighlight() const;
    // Moves the glyph indices past a composition of that length shown at
    // that position (length 0: none).
    void UpdateGlyphIndices(uint32_t compositionPos, uint32_t compositionLength);

    GMvTextHighlighterPosIterator GetPosIterator(uint32_t start = 0, uint32_t end = 0xFFFFFFFFu) const
    {
        return GMvTextHighlighterPosIterator(this, start, end);
    }
    GMvTextHighlighterRangeIterator GetRangeIterator(uint32_t start = 0, unsigned mask = 0xFFFFFFFFu) const
    {
        return GMvTextHighlighterRangeIterator(this, start, mask);
    }

    // Background rectangles of all highlights from position start on: one
    // per visible line of a range, stretched down to the next line's top
    // across gaps of at most 20 twips.
    void GetBackgroundRects(const GMvTextLineBuffer& lines, const GRect<float>& view, unsigned start, float hScroll,
                            float vScroll, std::vector<GMvTextBackgroundRect>* out) const;

    // Rebuilds the drawing (anything with the drawing context's Clear,
    // SetNonZeroFill, SetFill, MoveTo, LineTo and AddPath) from the rectangles.
    template <class Drawing>
    void DrawBackground(Drawing& drawing, const GMvTextLineBuffer& lines, const GRect<float>& view, unsigned start,
                        float hScroll, float vScroll) const
    {
        drawing.Clear();
        drawing.SetNonZeroFill(true);
        uint32_t fill = 0;
        std::vector<GMvTextBackgroundRect> rects;
        GetBackgroundRects(lines, view, start, hScroll, vScroll, &rects);
        for (const GMvTextBackgroundRect& r : rects) {
            if (r.Color != fill) {
                drawing.SetFill(r.Color);
                fill = r.Color;
            }
            drawing.MoveTo(r.Rect.Left, r.Rect.Top);
            drawing.LineTo(r.Rect.Right, r.Rect.Top);
            drawing.LineTo(r.Rect.Right, r.Rect.Bottom);
            drawing.LineTo(r.Rect.Left, r.Rect.Bottom);
            drawing.LineTo(r.Rect.Left, r.Rect.Top);
            drawing.AddPath();
        }
    }

    bool IsValid() const { return Valid; }
    void SetValid() { Valid = true; }
    void Invalidate()
    {
        Valid = false;
        UnderlineCache = 0;
    }

    unsigned GetSize() const { return unsigned(Highlighters.size()); }
    const GMvTextHighlightDesc& operator[](unsigned i) const { return Highlighters[i]; }
    uint32_t GetCompositionPos() const { return CompositionPos; }
    uint32_t GetCompositionLength() const { return CompositionLen; }

private:
    friend class GMvTextHighlighterPosIterator;
    friend class GMvTextHighlighterRangeIterator;

    unsigned LowerBound(uint32_t id) const;
    GMvTextHighlightDesc* InsertById(const GMvTextHighlightDesc& desc);
    void ReleaseStorageIfEmpty();

    std::vector<GMvTextHighlightDesc> Highlighters;  // ascending id
    uint32_t LastId = 0;
    uint32_t CompositionPos = 0;
    uint32_t CompositionLen = 0;
    bool Valid = false;
    mutable uint8_t UnderlineCache = 0;  // 0 unknown, 1 yes, 255 no
};
