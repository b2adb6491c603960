#pragma once

// Character and paragraph formats of the text model. Every attribute is
// optional: a presence mask tells which ones a format sets, so formats merge
// (a partial format laid over a full one) and intersect (what a selection has
// in common). Formats are interned by GMvTextAllocator and never changed once
// handed out.

#include <cstdint>
#include <type_traits>

#include "movieplayer/kernel/gstring.h"
#include "movieplayer/kernel/matrix2d.h"
#include "movieplayer/kernel/refcount.h"

class GMvFontHandle;  // the fonts library's shared font lookup result

// Lengths inside layout are twips (1/20 pixel).
inline int PixelsToTwips(int px)
{
    return px * 20;
}
inline float PixelsToTwips(float px)
{
    return px * 20.0f;
}
inline double PixelsToTwips(double px)
{
    return px * 20.0;
}
inline int TwipsToPixels(int tw)
{
    return tw / 20;
}
inline float TwipsToPixels(float tw)
{
    return tw / 20.0f;
}
inline double TwipsToPixels(double tw)
{
    return tw / 20.0;
}

// Pixels into a 16-bit twips field: truncated toward zero, low 16 bits kept.
// Out-of-range and NaN inputs wrap through a 64-bit value instead of reaching
// an undefined conversion.
uint16_t GMvPixelsToTwips16(double px);

class GMvShapeWithStyles;

// The image an inline run stands for. Its geometry is in twips; the image and
// the shape that draws it are attached by the text fields, which own them.
class GMvTextImageDesc : public GRefCountBaseNTS<GMvTextImageDesc, 324> {
public:
    GMvTextImageDesc() = default;
    ~GMvTextImageDesc() override;
    GMvTextImageDesc(const GMvTextImageDesc&) = delete;
    GMvTextImageDesc& operator=(const GMvTextImageDesc&) = delete;

    // The shape that draws the image in its own coordinates (one rectangle
    // filled with the bitmap); the descriptor holds one reference.
    GMvShapeWithStyles* GetImageShape() const { return pImageShape; }
    void SetImageShape(GMvShapeWithStyles* shape);

    int32_t BaseLineX = 0;
    int32_t BaseLineY = 0;
    uint32_t ScreenWidth = 0;
    uint32_t ScreenHeight = 0;
    GMatrix2D Matrix;

private:
    GMvShapeWithStyles* pImageShape = nullptr;
};

// The image of an HTML IMG tag: the descriptor plus the tag's source, id,
// spacing and alignment. The HTML reader fills it.
class GMvTextHTMLImageTagDesc : public GMvTextImageDesc {
public:
    GMvTextHTMLImageTagDesc() : Url(GMemory::pGlobalHeap), Id(GMemory::pGlobalHeap) {}
    explicit GMvTextHTMLImageTagDesc(GMemoryHeap* heap) : Url(heap), Id(heap) {}

    GStringDH Url;
    GStringDH Id;
    int32_t VSpace = 0;  // twips
    int32_t HSpace = 0;  // twips
    uint32_t ParaId = 0xFFFFFFFFu;
    uint8_t Alignment = 0;  // 0 baseline, 1 right, 2 left

    uint32_t GetHash() const;
    bool Equals(const GMvTextHTMLImageTagDesc& other) const;
};

class GMvTextFormat : public GRefCountBase<GMvTextFormat, 324> {
public:
    enum PresentMaskBits : uint16_t {
        PresentMask_Color = 0x0001,
        PresentMask_LetterSpacing = 0x0002,
        PresentMask_FontList = 0x0004,
        PresentMask_FontSize = 0x0008,
        PresentMask_Bold = 0x0010,
        PresentMask_Italic = 0x0020,
        PresentMask_Underline = 0x0040,
        PresentMask_Kerning = 0x0080,
        PresentMask_Url = 0x0100,
        PresentMask_ImageDesc = 0x0200,
        PresentMask_Alpha = 0x0400,
        PresentMask_FontHandle = 0x0800,
        PresentMask_SingleFontName = 0x1000,
    };
    enum FormatFlagBits : uint8_t {
        Format_Bold = 0x01,
        Format_Italic = 0x02,
        Format_Underline = 0x04,
        Format_Kerning = 0x08,
    };

    // An empty format whose strings live on heap (the global heap when null).
    explicit GMvTextFormat(GMemoryHeap* heap = nullptr);
    GMvTextFormat(const GMvTextFormat& src);
    // A copy whose strings live on heap (src's string heap when null).
    GMvTextFormat(const GMvTextFormat& src, GMemoryHeap* heap);
    ~GMvTextFormat() override;
    GMvTextFormat& operator=(const GMvTextFormat& src);

    GMemoryHeap* GetStringHeap() const { return FontList.GetHeap(); }
    uint16_t GetPresentMask() const { return PresentMask; }
    uint8_t GetFormatFlags() const { return FormatFlags; }

    void SetBold(bool v);
    void SetItalic(bool v);
    void SetUnderline(bool v);
    void SetKerning(bool v);
    bool IsBold() const { return (FormatFlags & Format_Bold) != 0; }
    bool IsItalic() const { return (FormatFlags & Format_Italic) != 0; }
    bool IsUnderline() const { return (FormatFlags & Format_Underline) != 0; }
    bool IsKerning() const { return (FormatFlags & Format_Kerning) != 0; }
    bool IsBoldSet() const { return (PresentMask & PresentMask_Bold) != 0; }
    bool IsItalicSet() const { return (PresentMask & PresentMask_Italic) != 0; }
    bool IsUnderlineSet() const { return (PresentMask & PresentMask_Underline) != 0; }
    bool IsKerningSet() const { return (PresentMask & PresentMask_Kerning) != 0; }
    void ClearBold() { ClearFlag(Format_Bold, PresentMask_Bold); }
    void ClearItalic() { ClearFlag(Format_Italic, PresentMask_Italic); }
    void ClearUnderline() { ClearFlag(Format_Underline, PresentMask_Underline); }
    void ClearKerning() { ClearFlag(Format_Kerning, PresentMask_Kerning); }

    // Red, green and blue; the alpha byte stays.
    void SetColor(uint32_t rgb);
    uint32_t GetColor() const { return ColorV; }
    bool IsColorSet() const { return (PresentMask & PresentMask_Color) != 0; }
    void ClearColor();
    // The whole word, alpha included, as a merge takes it.
    void SetColorWord(uint32_t argb)
    {
        ColorV = argb;
        PresentMask |= PresentMask_Color;
    }
    void SetAlpha(uint8_t alpha);
    uint8_t GetAlpha() const { return uint8_t(ColorV >> 24); }
    bool IsAlphaSet() const { return (PresentMask & PresentMask_Alpha) != 0; }
    void ClearAlpha();

    // Letter spacing from pixels saturates at the 16-bit twips range: a wide
    // spacing must not come back with its sign flipped.
    void SetLetterSpacing(float pixels);
    void SetLetterSpacingInTwips(int16_t twips);
    float GetLetterSpacing() const { return TwipsToPixels(float(LetterSpacing)); }
    int16_t GetLetterSpacingInTwips() const { return LetterSpacing; }
    bool IsLetterSpacingSet() const { return (PresentMask & PresentMask_LetterSpacing) != 0; }
    void ClearLetterSpacing();

    void SetFontSize(float pixels);
    void SetFontSizeInTwips(uint16_t twips);
    float GetFontSize() const { return TwipsToPixels(float(FontSize)); }
    uint16_t GetFontSizeInTwips() const { return FontSize; }
    bool IsFontSizeSet() const { return (PresentMask & PresentMask_FontSize) != 0; }
    void ClearFontSize();

    void SetFontList(const GString& list);
    void SetFontList(const char* list, int byteLength = -1);
    void SetFontList(const wchar_t* list, int count = -1);
    void SetFontName(const GString& name) { SetFontList(name); }
    void SetFontName(const char* name, int byteLength = -1) { SetFontList(name, byteLength); }
    void SetFontName(const wchar_t* name, int count = -1) { SetFontList(name, count); }
    const GString& GetFontList() const;
    bool IsFontListSet() const { return (PresentMask & PresentMask_FontList) != 0; }
    bool IsSingleFontNameSet() const { return (PresentMask & PresentMask_SingleFontName) != 0; }
    void ClearFontList();

    // The font handle is a cache of the fonts library's lookup. H is that
    // library's handle type, complete where the caller uses it; the format
    // counts it through its plain reference count.
    template <class H>
    void SetFontHandle(H* handle)
    {
        static_assert(std::is_base_of_v<GRefCountNTSImpl, H>, "font handles count plainly");
        SetFontHandleRef(handle);
    }
    void SetFontHandle(std::nullptr_t) { SetFontHandleRef(nullptr); }
    template <class H = GMvFontHandle>
    H* GetFontHandle() const
    {
        return static_cast<H*>(pFontHandle);
    }
    bool HasFontHandle() const { return pFontHandle != nullptr; }
    bool IsFontHandleSet() const { return (PresentMask & PresentMask_FontHandle) != 0; }
    void ClearFontHandle();

    void SetUrl(const GString& url);
    void SetUrl(const char* url, int byteLength = -1);
    void SetUrl(const wchar_t* url, int count = -1);
    const GString& GetUrl() const { return Url; }
    bool IsUrlSet() const { return (PresentMask & PresentMask_Url) != 0 && !Url.IsEmpty(); }
    // Set, though perhaps empty: an empty URL is a value, no link.
    bool IsUrlPresent() const { return (PresentMask & PresentMask_Url) != 0; }
    void ClearUrl();

    void SetImageDesc(GMvTextHTMLImageTagDesc* desc);
    GMvTextHTMLImageTagDesc* GetImageDesc() const { return pImageDesc.GetPtr(); }
    bool IsImageDescSet() const { return (PresentMask & PresentMask_ImageDesc) != 0; }
    void ClearImageDesc();

    void InitByDefaultValues();
    GMvTextFormat Merge(const GMvTextFormat& fmt) const;
    // True when Merge(fmt) would equal this format, told without building the
    // merge. False for any image on either side (image formats are never
    // shared), so a true answer lets an interned format stand for the merge.
    bool MergeKeeps(const GMvTextFormat& fmt) const;
    // True when Merge(fmt) would equal fmt: fmt sets all this format sets.
    // False for any image or font handle, which the merge handles itself.
    bool MergeTakes(const GMvTextFormat& fmt) const;
    // True when Merge(fmt) would equal result, told without building the
    // merge. False for any image or font handle on the three.
    bool MergeGives(const GMvTextFormat& fmt, const GMvTextFormat& result) const;
    GMvTextFormat Intersection(const GMvTextFormat& fmt) const;
    bool IsFontSame(const GMvTextFormat& fmt) const;
    bool IsHTMLFontTagSame(const GMvTextFormat& fmt) const;

    bool operator==(const GMvTextFormat& other) const;
    bool operator!=(const GMvTextFormat& other) const { return !(*this == other); }

    struct HashFunctor {
        size_t operator()(const GMvTextFormat& f) const { return f.GetHash(); }
    };
    uint32_t GetHash() const;

private:
    void ClearFlag(uint8_t flag, uint16_t bit)
    {
        FormatFlags = uint8_t(FormatFlags & ~flag);
        PresentMask = uint16_t(PresentMask & ~bit);
    }
    void SetFontHandleRef(GRefCountNTSImpl* handle);
    void DropFontHandle();
    // Stores a new list, dropping the handle when the list really changes.
    void StoreFontList(const GString& list);
    bool SameFont(const GMvTextFormat& fmt) const;

    GStringDH FontList;
    GStringDH Url;
    GPtr<GMvTextHTMLImageTagDesc> pImageDesc;
    GRefCountNTSImpl* pFontHandle = nullptr;
    uint32_t ColorV = 0xFF000000u;
    int16_t LetterSpacing = 0;
    uint16_t FontSize = 0;
    uint8_t FormatFlags = 0;
    uint16_t PresentMask = 0;
};

class GMvTextParagraphFormat : public GRefCountBaseNTS<GMvTextParagraphFormat, 324> {
public:
    enum PresentMaskBits : uint16_t {
        PresentMask_Alignment = 0x0001,
        PresentMask_BlockIndent = 0x0002,
        PresentMask_Indent = 0x0004,
        PresentMask_Leading = 0x0008,
        PresentMask_LeftMargin = 0x0010,
        PresentMask_RightMargin = 0x0020,
        PresentMask_TabStops = 0x0040,
        PresentMask_Bullet = 0x0080,
        PresentMask_Display = 0x0100,
        Mask_Align = 0x0600,
        Shift_Align = 9,
        Mask_Display = 0x1800,
        Shift_Display = 11,
        Mask_Bullet = 0x8000,
    };
    enum AlignType { Align_Left = 0, Align_Right = 1, Align_Justify = 2, Align_Center = 3 };
    enum DisplayType { Display_Inline = 0, Display_Block = 1, Display_None = 2 };

    GMvTextParagraphFormat() = default;
    GMvTextParagraphFormat(const GMvTextParagraphFormat& src);
    ~GMvTextParagraphFormat() override { FreeTabStops(); }
    GMvTextParagraphFormat& operator=(const GMvTextParagraphFormat& src);

    uint16_t GetPresentMask() const { return PresentMask; }

    void SetAlignment(AlignType a);
    AlignType GetAlignment() const { return AlignType((PresentMask & Mask_Align) >> Shift_Align); }
    bool IsAlignmentSet() const { return (PresentMask & PresentMask_Alignment) != 0; }
    void ClearAlignment() { PresentMask = uint16_t(PresentMask & ~(PresentMask_Alignment | Mask_Align)); }

    void SetBullet(bool on);
    bool IsBullet() const { return (PresentMask & Mask_Bullet) != 0; }
    bool IsBulletSet() const { return (PresentMask & PresentMask_Bullet) != 0; }
    void ClearBullet() { PresentMask = uint16_t(PresentMask & ~(PresentMask_Bullet | Mask_Bullet)); }

    void SetDisplay(DisplayType d);
    DisplayType GetDisplay() const { return DisplayType((PresentMask & Mask_Display) >> Shift_Display); }
    bool IsDisplaySet() const { return (PresentMask & PresentMask_Display) != 0; }
    void ClearDisplay() { PresentMask = uint16_t(PresentMask & ~(PresentMask_Display | Mask_Display)); }

    void SetBlockIndent(uint16_t v) { Set(BlockIndent, v, PresentMask_BlockIndent); }
    void SetIndent(int16_t v) { Set(Indent, v, PresentMask_Indent); }
    void SetLeading(int16_t v) { Set(Leading, v, PresentMask_Leading); }
    void SetLeftMargin(uint16_t v) { Set(LeftMargin, v, PresentMask_LeftMargin); }
    void SetRightMargin(uint16_t v) { Set(RightMargin, v, PresentMask_RightMargin); }
    uint16_t GetBlockIndent() const { return BlockIndent; }
    int16_t GetIndent() const { return Indent; }
    int16_t GetLeading() const { return Leading; }
    uint16_t GetLeftMargin() const { return LeftMargin; }
    uint16_t GetRightMargin() const { return RightMargin; }
    bool IsBlockIndentSet() const { return (PresentMask & PresentMask_BlockIndent) != 0; }
    bool IsIndentSet() const { return (PresentMask & PresentMask_Indent) != 0; }
    bool IsLeadingSet() const { return (PresentMask & PresentMask_Leading) != 0; }
    bool IsLeftMarginSet() const { return (PresentMask & PresentMask_LeftMargin) != 0; }
    bool IsRightMarginSet() const { return (PresentMask & PresentMask_RightMargin) != 0; }
    void ClearBlockIndent() { Set(BlockIndent, uint16_t(0), 0, PresentMask_BlockIndent); }
    void ClearIndent() { Set(Indent, int16_t(0), 0, PresentMask_Indent); }
    void ClearLeading() { Set(Leading, int16_t(0), 0, PresentMask_Leading); }
    void ClearLeftMargin() { Set(LeftMargin, uint16_t(0), 0, PresentMask_LeftMargin); }
    void ClearRightMargin() { Set(RightMargin, uint16_t(0), 0, PresentMask_RightMargin); }

    // Tab stops: a block of count + 1 words on the global heap, the count first.
    const unsigned* GetTabStops(unsigned* count) const;
    const unsigned* GetTabStopsBlock() const { return pTabStops; }
    void SetTabStops(const unsigned* block);
    void SetTabStops(unsigned count, const unsigned* positions);
    void SetTabStopsElement(unsigned index, unsigned value);
    bool IsTabStopsSet() const { return (PresentMask & PresentMask_TabStops) != 0; }
    void ClearTabStops()
    {
        FreeTabStops();
        PresentMask = uint16_t(PresentMask & ~PresentMask_TabStops);
    }
    // Block handling that leaves the mask alone.
    unsigned* AllocTabStops(unsigned count);
    void FreeTabStops();
    void CopyTabStops(const unsigned* block);
    bool TabStopsEqual(const unsigned* block) const;

    void InitByDefaultValues();
    GMvTextParagraphFormat Merge(const GMvTextParagraphFormat& fmt) const;
    GMvTextParagraphFormat Intersection(const GMvTextParagraphFormat& fmt) const;

    bool operator==(const GMvTextParagraphFormat& other) const;
    bool operator!=(const GMvTextParagraphFormat& other) const { return !(*this == other); }

    struct HashFunctor {
        size_t operator()(const GMvTextParagraphFormat& f) const { return f.GetHash(); }
    };
    uint32_t GetHash() const;

private:
    template <class T>
    void Set(T& field, T v, uint16_t setBit, uint16_t clearBit = 0)
    {
        field = v;
        PresentMask = uint16_t((PresentMask | setBit) & ~clearBit);
    }

    unsigned* pTabStops = nullptr;
    uint16_t BlockIndent = 0;
    int16_t Indent = 0;
    int16_t Leading = 0;
    uint16_t LeftMargin = 0;
    uint16_t RightMargin = 0;
    uint16_t PresentMask = 0;
};

// The element of a format pool: one shared reference, hashed and compared by
// the pointee's value.
template <class T>
class GMvTextFormatPtrWrapper {
public:
    GMvTextFormatPtrWrapper() = default;
    explicit GMvTextFormatPtrWrapper(T* p) : pFormat(p) {}
    T* GetPtr() const { return pFormat.GetPtr(); }
    T* operator->() const { return pFormat.GetPtr(); }
    bool operator==(const GMvTextFormatPtrWrapper& other) const
    {
        return pFormat.GetPtr() == other.pFormat.GetPtr() || (pFormat && other.pFormat && *pFormat == *other.pFormat);
    }
    // Lookups may use a plain format as the key.
    struct HashFunctor {
        size_t operator()(const GMvTextFormatPtrWrapper& w) const { return w.pFormat ? w.pFormat->GetHash() : 0; }
        size_t operator()(const T& f) const { return f.GetHash(); }
    };
    struct EqualFunctor {
        bool operator()(const GMvTextFormatPtrWrapper& a, const GMvTextFormatPtrWrapper& b) const { return a == b; }
        bool operator()(const GMvTextFormatPtrWrapper& a, const T& f) const
        {
            return a.pFormat.GetPtr() == &f || (a.pFormat && *a.pFormat == f);
        }
    };

private:
    GPtr<T> pFormat;
};
