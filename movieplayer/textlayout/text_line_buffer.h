#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "movieplayer/fonts/text_line_source.h"
#include "movieplayer/kernel/containers.h"
#include "movieplayer/kernel/gcolor.h"
#include "movieplayer/kernel/matrix2d.h"
#include "movieplayer/kernel/refcount.h"
#include "movieplayer/renderer/renderer.h"
#include "movieplayer/shape/drawing_context.h"
#include "movieplayer/textlayout/text_highlighter.h"

class GMemoryHeap;
class GMvTextImageDesc;
class GMvFontCacheManagerImpl;
struct GMvBatchPackage;
struct GMvDisplayContext;

// Moves and scales m so that r can be drawn with 16-bit integer coordinates:
// out is r's size from the origin, at most 32767 each way.
void GMv_RecalculateRectToFit16Bit(GMatrix2D& m, const GRect<float>& r, GRect<float>* out);

// GMvLineBufferGeometry lives with the font cache, which writes part of it.

// Formatted lines: compact variable-length records of positioned glyphs with
// the font, colour and image changes along them.
class GMvTextLineBuffer {
public:
    enum LineType { Line_Short = 0, Line_Long = 1 };

    struct GlyphEntry {
        enum FlagBits : uint16_t {
            Flag_WordSeparator = 0x0002,
            Flag_Composition = 0x0004,
            Flag_WordWrapSeparator = 0x0008,
            Flag_FractionalFontSize = 0x0010,
            Flag_CacheScratch = 0x0020,
            Flag_NegAdvance = 0x0040,
            Flag_Url = 0x0080,
            Flag_NewLine = 0x0100,
            Flag_Invisible = 0x0200,
            Flag_Underline = 0x0400,
            Flag_Image = 0x0800,
            Flag_Color = 0x1000,
            Flag_FontHandle = 0x2000,
            Flag_NextFormat = 0x4000,
            Flag_RasterGlyph = 0x8000,
        };

        uint16_t Index;
        uint16_t Advance;  // absolute value; the sign is Flag_NegAdvance
        uint16_t SizeAndLength;
        uint16_t Flags;

        unsigned GetIndex() const { return Index; }
        void SetIndex(unsigned i) { Index = uint16_t(i); }
        int GetAdvance() const { return (Flags & Flag_NegAdvance) ? -int(Advance) : int(Advance); }
        void SetAdvance(int a);
        // Pixels, with the fraction when the size is stored in sixteenths.
        float GetFontSize() const
        {
            const unsigned v = SizeAndLength & 0xFFFu;
            return (Flags & Flag_FractionalFontSize) ? float(v) / 16.0f : float(v);
        }
        unsigned GetFontSizeInFixedPoint() const { return SizeAndLength & 0xFFFu; }
        // Sixteenths below 256 px when the size has a fraction, else whole pixels.
        void SetFontSize(float px);
        unsigned GetLength() const { return SizeAndLength >> 12; }
        void SetLength(unsigned n) { SizeAndLength = uint16_t((SizeAndLength & 0xFFFu) | ((n > 15 ? 15 : n) << 12)); }

        bool HasFlag(uint16_t f) const { return (Flags & f) != 0; }
        void SetFlag(uint16_t f) { Flags |= f; }
        void ClearFlag(uint16_t f) { Flags &= uint16_t(~f); }
        bool IsNewLineChar() const { return HasFlag(Flag_NewLine); }
        bool IsInvisible() const { return HasFlag(Flag_Invisible); }
    };
    static_assert(sizeof(GlyphEntry) == 8, "glyph entries are 8 bytes");

    // One slot of a line's format data: a font handle or an image (one
    // reference each, owned by the line) or a colour. Pointer-sized and
    // pointer-aligned so a 64-bit pointer is never cut.
    union GMvFormatDataEntry {
        GRefCountNTSImpl* pFont;
        GMvTextImageDesc* pImage;
        uint32_t ColorV;
    };
    static_assert(sizeof(GMvFormatDataEntry) == sizeof(void*), "a format data slot holds a pointer");
    // A line's glyphs and format data while it is laid out, on the heap of
    // their holder, so that a movie's fields count against its limit.
    using GlyphArray = std::vector<GlyphEntry, GHolderHeapAllocator<GlyphEntry>>;
    using FormatDataArray = std::vector<GMvFormatDataEntry, GHolderHeapAllocator<GMvFormatDataEntry>>;

#pragma pack(push, 1)
    struct ShortLineData {
        uint32_t Header;
        uint32_t ParagraphId;
        uint32_t TextPosAndLength;  // position in the low 24 bits, 0xFFFFFF for -1
        int32_t OffsetX;
        int32_t OffsetY;
        uint16_t Width;
        uint16_t Height;
        uint16_t ParagraphModId;
        uint16_t BaseLine;
        uint8_t GlyphCount;
        int8_t Leading;
    };
    struct LongLineData {
        uint32_t Header;
        uint32_t GlyphCount;
        uint32_t TextPos;
        int32_t OffsetX;
        int32_t OffsetY;
        uint32_t Width;
        uint32_t Height;
        uint32_t ParagraphId;
        uint32_t TextLength;
        uint16_t ParagraphModId;
        uint16_t BaseLine;
        int16_t Leading;
    };
#pragma pack(pop)

    class GlyphIterator;

    // A line record; it lives in a block of CalcLineSize bytes.
    class Line {
    public:
        enum Alignment { Align_Left = 0, Align_Right = 1, Align_Center = 2 };
        enum HeaderBits : uint32_t {
            Header_SizeMask = 0x0FFFFFFFu,
            Header_AlignShift = 28,
            Header_HasRefs = 0x40000000u,
            Header_Short = 0x80000000u,
        };

        bool IsShort() const { return (D.Short.Header & Header_Short) != 0; }
        LineType GetLineType() const { return IsShort() ? Line_Short : Line_Long; }
        unsigned GetMemSize() const { return D.Short.Header & Header_SizeMask; }
        Alignment GetAlignment() const { return Alignment((D.Short.Header >> Header_AlignShift) & 3); }
        void SetAlignment(Alignment a)
        {
            D.Short.Header = (D.Short.Header & ~(3u << Header_AlignShift)) | ((unsigned(a) & 3) << Header_AlignShift);
        }
        bool HasRefs() const { return (D.Short.Header & Header_HasRefs) != 0; }

        uint32_t GetParagraphId() const { return IsShort() ? D.Short.ParagraphId : D.Long.ParagraphId; }
        void SetParagraphId(uint32_t id);
        // 0xFFFFFFFF for a line without a text position.
        uint32_t GetTextPos() const;
        void SetTextPos(uint32_t pos);
        unsigned GetTextLength() const;
        void SetTextLength(unsigned n);
        int32_t GetOffsetX() const { return IsShort() ? D.Short.OffsetX : D.Long.OffsetX; }
        int32_t GetOffsetY() const { return IsShort() ? D.Short.OffsetY : D.Long.OffsetY; }
        void SetOffsetX(int32_t x);
        void SetOffsetY(int32_t y);
        void SetOffset(int32_t x, int32_t y)
        {
            SetOffsetX(x);
            SetOffsetY(y);
        }
        unsigned GetWidth() const { return IsShort() ? D.Short.Width : D.Long.Width; }
        unsigned GetHeight() const { return IsShort() ? D.Short.Height : D.Long.Height; }
        void SetWidth(unsigned w);
        void SetHeight(unsigned h);
        unsigned GetParagraphModId() const { return IsShort() ? D.Short.ParagraphModId : D.Long.ParagraphModId; }
        void SetParagraphModId(unsigned id);
        unsigned GetBaseLineOffset() const { return IsShort() ? D.Short.BaseLine : D.Long.BaseLine; }
        void SetBaseLineOffset(unsigned b);
        int GetLeading() const { return IsShort() ? D.Short.Leading : D.Long.Leading; }
        void SetLeading(int l);
        unsigned GetNumGlyphs() const { return IsShort() ? D.Short.GlyphCount : D.Long.GlyphCount; }
        void SetNumGlyphs(unsigned n);

        GlyphEntry* GetGlyphs();
        const GlyphEntry* GetGlyphs() const { return const_cast<Line*>(this)->GetGlyphs(); }
        GMvFormatDataEntry* GetFormatData();
        const GMvFormatDataEntry* GetFormatData() const { return const_cast<Line*>(this)->GetFormatData(); }
        // Slots that the record's size leaves after its glyph entries.
        unsigned GetFormatDataCapacity() const;

        bool HasNewLine() const;
        GlyphIterator Begin() const;
        GlyphIterator Begin(const GMvTextHighlighter* highlighter) const;
        void Release();

    private:
        friend class GMvTextLineBuffer;
        union Data {
            ShortLineData Short;
            LongLineData Long;
        } D;
    };

    // Walks one line's glyphs keeping the run's font, colour, image and
    // underline current, with the highlights laid over them when given.
    class GlyphIterator {
    public:
        GlyphIterator() = default;
        GlyphIterator(const Line& line, const GMvTextHighlighter* highlighter);

        bool IsFinished() const { return pGlyph >= pEnd; }
        const GlyphEntry& GetGlyph() const { return *pGlyph; }
        GlyphIterator& operator++();
        void UpdateDesc();

        GColor GetColor() const { return Color; }
        GColor GetOrigColor() const { return OrigColor; }
        GColor GetUnderlineColor() const { return UnderlineColor; }
        GRefCountNTSImpl* GetFontHandle() const { return pFont; }
        GMvTextImageDesc* GetImage() const { return pImage; }
        bool HasImage() const { return pImage != nullptr; }
        GMvTextHighlightInfo::UnderlineStyle GetUnderlineStyle() const { return Underline; }
        bool IsUnderline() const { return Underline != GMvTextHighlightInfo::Underline_None; }

    private:
        const GlyphEntry* pGlyph = nullptr;
        const GlyphEntry* pEnd = nullptr;
        const GMvFormatDataEntry* pFormatData = nullptr;
        const GMvFormatDataEntry* pFormatDataEnd = nullptr;
        GMvTextHighlighterPosIterator HighlighterIter;
        GColor Color;
        GColor OrigColor;
        GColor UnderlineColor;
        GRefCountNTSImpl* pFont = nullptr;
        GMvTextImageDesc* pImage = nullptr;
        GMvTextHighlightInfo::UnderlineStyle Underline = GMvTextHighlightInfo::Underline_None;
        unsigned PendingChars = 0;
    };

    // Fills a line's glyphs and format data; the entries it adds own their
    // references.
    class GlyphInserter {
    public:
        GlyphInserter() = default;
        GlyphInserter(GlyphEntry* glyphs, unsigned glyphCapacity, GMvFormatDataEntry* data, unsigned dataCapacity)
            : pGlyphs(glyphs), pFormatData(data), GlyphsCount(glyphCapacity), FormatDataCapacity(dataCapacity)
        {
        }
        explicit GlyphInserter(Line* line)
            : GlyphInserter(line->GetGlyphs(), line->GetNumGlyphs(), line->GetFormatData(),
                            line->GetFormatDataCapacity())
        {
        }

        bool IsFinished() const { return GlyphIndex >= GlyphsCount; }
        GlyphEntry& GetGlyph() { return pGlyphs[GlyphIndex]; }
        GlyphInserter& operator++()
        {
            if (!IsFinished()) ++GlyphIndex;
            return *this;
        }
        // False when the line has no slot left.
        bool AddFontHandle(GRefCountNTSImpl* font);
        bool AddColor(GColor color);
        bool AddImage(GMvTextImageDesc* image);
        void ResetTo(const GlyphInserter& saved);

        unsigned GetGlyphIndex() const { return GlyphIndex; }
        unsigned GetFormatDataIndex() const { return FormatDataIndex; }

    private:
        GMvFormatDataEntry* NextSlot();

        GlyphEntry* pGlyphs = nullptr;
        GMvFormatDataEntry* pFormatData = nullptr;
        unsigned GlyphIndex = 0;
        unsigned GlyphsCount = 0;
        unsigned FormatDataIndex = 0;
        unsigned FormatDataCapacity = 0;
    };

    // A position in the line array; the invalid iterator has every field zero.
    class Iterator {
    public:
        Iterator() = default;
        Iterator(const GMvTextLineBuffer* buffer, unsigned index, float yOffset, bool noCulling)
            : pLineBuffer(buffer), CurrentPos(index), YOffset(yOffset), NoCulling(noCulling)
        {
        }
        bool IsValid() const { return pLineBuffer && CurrentPos < pLineBuffer->GetSize(); }
        unsigned GetIndex() const { return CurrentPos; }
        const Line& operator*() const { return *pLineBuffer->GetLine(CurrentPos); }
        const Line* operator->() const { return pLineBuffer->GetLine(CurrentPos); }
        Iterator& operator++()
        {
            ++CurrentPos;
            return *this;
        }
        // Whether the current line is drawn: always without culling.
        bool IsVisible() const { return NoCulling || pLineBuffer->IsLineVisible(CurrentPos, YOffset); }

    private:
        const GMvTextLineBuffer* pLineBuffer = nullptr;
        unsigned CurrentPos = 0;
        float YOffset = 0;
        bool NoCulling = false;
    };

    // The lines that a batch package is filled from, seen through the font
    // cache's interface: from the iterator's first line, with the runs'
    // colours laid over by the iterator's highlighter.
    class BatchLineSource : public GMvTextLineSource {
    public:
        BatchLineSource(GMvTextLineBuffer* buffer, const GMvTextHighlighter* highlighter, unsigned firstLine,
                        float yOffset, bool noCulling)
            : pBuffer(buffer), pHighlighter(highlighter), FirstLine(firstLine), YOffset(yOffset),
              NoCulling(noCulling)
        {
        }
        unsigned GetFirstLineIndex() const override { return FirstLine; }
        bool IsLineIndexValid(unsigned index) const override { return index < pBuffer->GetSize(); }
        bool WalksInvisibleLines() const override { return NoCulling; }
        float GetVerticalOffset() const override { return YOffset; }
        bool IsLineVisible(unsigned index, float offset) const override
        {
            return index < pBuffer->GetSize() && pBuffer->IsLineVisible(index, offset);
        }
        bool GetLine(unsigned index, GMvTextLineSource::Line* line) override;
        void GetRun(unsigned index, unsigned entry, Run* run) override;

    private:
        GMvTextLineBuffer* pBuffer;
        const GMvTextHighlighter* pHighlighter;
        unsigned FirstLine;
        float YOffset;
        bool NoCulling;
        // The run walk of the line last asked for.
        GlyphIterator Runs;
        unsigned RunLine = ~0u;
        unsigned RunEntry = 0;
    };

    class TextLineAllocator {
    public:
        explicit TextLineAllocator(GMemoryHeap* heap) : pHeap(heap) {}
        Line* AllocLine(unsigned size, LineType type);
        void FreeLine(Line* line);
        GMemoryHeap* GetHeap() const { return pHeap; }

    private:
        GMemoryHeap* pHeap;
    };

    static constexpr unsigned ShortFixedSize = sizeof(ShortLineData);
    static constexpr unsigned LongFixedSize = sizeof(LongLineData);

    // Lines go to heap, or to the global heap when none is given.
    explicit GMvTextLineBuffer(GMemoryHeap* heap = nullptr);
    ~GMvTextLineBuffer();
    GMvTextLineBuffer(const GMvTextLineBuffer&) = delete;
    GMvTextLineBuffer& operator=(const GMvTextLineBuffer&) = delete;

    static unsigned GetFormatDataOffset(unsigned glyphs, LineType type);
    static unsigned CalcLineSize(unsigned glyphs, unsigned formatData, LineType type);
    static void ReleasePartOfLine(GlyphEntry* first, unsigned count, GMvFormatDataEntry* data,
                                  const GMvFormatDataEntry* dataEnd);

    Line* InsertNewLine(unsigned index, unsigned glyphs, unsigned formatData, LineType type);
    void RemoveLines(unsigned index, unsigned count);
    void ClearLines() { RemoveLines(0, GetSize()); }
    // While held, removed lines keep their fonts and images until
    // ReleaseHeldLines: a pass that lays the same text out again finds its
    // fonts alive instead of closing and opening them.
    void HoldRemovedLines() { HoldRemoved = true; }
    void ReleaseHeldLines();
    unsigned GetSize() const { return unsigned(Lines.size()); }
    const Line* GetLine(unsigned i) const { return i < Lines.size() ? Lines[i] : nullptr; }
    Line* GetLine(unsigned i);

    void Scale(float factor);

    // Geometry and lookups.
    void SetFirstVisibleLine(unsigned line);
    unsigned GetFirstVisibleLineIndex() const { return Geom.FirstVisibleLinePos; }
    void SetVisibleRect(const GRect<float>& r) { Geom.VisibleRect = r; }
    const GRect<float>& GetVisibleRect() const { return Geom.VisibleRect; }
    void SetHScrollOffset(unsigned twips) { Geom.HScrollOffset = twips; }
    unsigned GetHScrollOffset() const { return Geom.HScrollOffset; }
    int GetVScrollOffsetInTwips() const;
    unsigned GetMinLineHeight() const;
    bool IsLineVisible(unsigned index, float yOffset) const;
    bool IsPartiallyVisible(float yOffset) const;
    Iterator FindLineByTextPos(uint32_t pos) const;
    Iterator FindLineAtYOffset(float y) const;
    Iterator FindLineAtOffset(const GPoint<float>& p) const;
    Iterator Begin() const { return Iterator(this, 0, 0, false); }

    // Submits the rectangle r under m to the renderer's stencil mask.
    static bool DrawMask(GRenderer* renderer, const GMatrix2D& m, const GRect<float>& r,
                         GRenderer::SubmitMaskMode mode);
    // The outline drawn for a glyph that the font lacks, in 1/1024 em.
    static constexpr int16_t EmptyCharBox[10] = {32, 32, 480, 32, 480, -656, 32, -656, 32, 32};
    static void DrawEmptyCharBox(GRenderer* renderer, const GMatrix2D& m, const GRenderer::Cxform& cx,
                                 GColor color);
    // The rectangles of one underline run starting at (x, y), snapped to the
    // screen pixels that toScreen and fromScreen convert to and from.
    static void GetUnderlineRects(float x, float y, float pixelHeight, float pixelWidth, const GRect<float>& clip,
                                  int length, GMvTextHighlightInfo::UnderlineStyle style, const GMatrix2D& toScreen,
                                  const GMatrix2D& fromScreen, std::vector<GRect<float>>* out);
    // Adds one underline run to a drawing with the drawing context's path calls.
    template <class Drawing>
    static void DrawUnderline(Drawing& drawing, float x, float y, float pixelHeight, float pixelWidth,
                              const GRect<float>& clip, int length, GMvTextHighlightInfo::UnderlineStyle style,
                              GColor color, const GMatrix2D& toScreen, const GMatrix2D& fromScreen)
    {
        std::vector<GRect<float>> rects;
        GetUnderlineRects(x, y, pixelHeight, pixelWidth, clip, length, style, toScreen, fromScreen, &rects);
        drawing.SetFill(color.Raw);
        for (const GRect<float>& r : rects) {
            drawing.MoveTo(r.Left, r.Top);
            drawing.LineTo(r.Right, r.Top);
            drawing.LineTo(r.Right, r.Bottom);
            drawing.LineTo(r.Left, r.Bottom);
            drawing.LineTo(r.Left, r.Top);
            drawing.AddPath();
        }
    }

    // Draws the visible lines: glyphs that the font cache can raster as one
    // cached batch package, the rest as vector shapes inside a stencil mask
    // when one straddles the view's edge. advanced: a movie frame was
    // advanced since the last call.
    void Display(GMvDisplayContext& context, const GMatrix2D& matrix, const GRenderer::Cxform& cxform,
                 bool advanced, const GMvTextFieldParam& param, const GMvTextHighlighter* highlighter = nullptr);
    // Lets the batch package go; the next Display rebuilds it.
    void ResetCache();
    const GMvBatchPackage* GetBatchPackage() const { return pPackage; }

    GMvLineBufferGeometry& GetGeometry() { return Geom; }
    const GMvLineBufferGeometry& GetGeometry() const { return Geom; }
    void InvalidateCache() { Geom.InvalidateCache(); }

private:
    // On the heap that holds the buffer, the movie's for a field, so that
    // its memory limit counts them.
    using LineArray = std::vector<Line*, GHolderHeapAllocator<Line*>>;
    LineArray Lines;
    LineArray HeldLines;
    bool HoldRemoved = false;
    GMvLineBufferGeometry Geom;
    TextLineAllocator LineAllocator;
    // Drawing state kept between frames.
    GMvFontCacheManagerImpl* pCacheManager = nullptr;
    GMvBatchPackage* pPackage = nullptr;
    GMvTextFieldParam Param;
    uint32_t LastHScroll = 0xFFFFFFFFu;
    // Underlines in text coordinates, built once into a drawing and redrawn
    // until the lines, matrices or horizontal scroll change.
    GPtr<GMvDrawingContext> pUnderlineDrawing;

    void buildUnderlines(const GMatrix2D& scrolled, const GMatrix2D& viewport, float yOffset,
                         const GMvTextHighlighter* highlighter);
};
