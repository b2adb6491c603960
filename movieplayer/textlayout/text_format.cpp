#include "movieplayer/textlayout/text_format.h"

#include <cmath>
#include <cstring>

#include "movieplayer/shape/shape.h"

namespace {

// h = h * 65599 + byte over little-endian words, from the last byte back to the first.
uint32_t HashWordsBackward(const uint32_t* words, unsigned count, uint32_t h)
{
    for (unsigned w = count; w-- > 0;)
        for (int b = 3; b >= 0; --b) h = h * 65599u + ((words[w] >> (8 * b)) & 0xFFu);
    return h;
}

uint32_t HashCIS(const GString& s)
{
    return GString::BernsteinHashFunctionCIS(s.ToCStr(), s.GetSize(), 5381);
}

bool EqualNoCase(const GString& a, const GString& b)
{
    // Copies of a format share their strings, so most equal pairs are one.
    if (a.ToCStr() == b.ToCStr()) return true;
    if (a.GetSize() != b.GetSize()) return false;
    // Names read from markup are mostly spelt as the interned one: bytes
    // compare first, case only when they differ.
    return std::memcmp(a.ToCStr(), b.ToCStr(), a.GetSize()) == 0 ||
           GString::CompareNoCase(a.ToCStr(), b.ToCStr()) == 0;
}

GMemoryHeap* OrGlobal(GMemoryHeap* heap)
{
    return heap ? heap : GMemory::pGlobalHeap;
}

const GString& EmptyString()
{
    static const GString empty;
    return empty;
}

}  // namespace

uint16_t GMvPixelsToTwips16(double px)
{
    const double tw = px * 20.0;
    if (!(tw > -9.0e18 && tw < 9.0e18)) return 0;
    return uint16_t(uint64_t(int64_t(tw)) & 0xFFFFu);
}

// ---- image tag descriptor ----

GMvTextImageDesc::~GMvTextImageDesc()
{
    if (pImageShape) pImageShape->Release();
}

void GMvTextImageDesc::SetImageShape(GMvShapeWithStyles* shape)
{
    if (shape) shape->AddRef();
    if (pImageShape) pImageShape->Release();
    pImageShape = shape;
}

uint32_t GMvTextHTMLImageTagDesc::GetHash() const
{
    const uint32_t words[4] = {uint32_t(VSpace), uint32_t(HSpace), ParaId, uint32_t(Alignment)};
    uint32_t h = HashWordsBackward(words, 4, 5381);
    h ^= HashCIS(Url);
    h ^= HashCIS(Id);
    return h;
}

bool GMvTextHTMLImageTagDesc::Equals(const GMvTextHTMLImageTagDesc& o) const
{
    return Url.GetSize() == o.Url.GetSize() && std::strcmp(Url.ToCStr(), o.Url.ToCStr()) == 0 &&
           Id.GetSize() == o.Id.GetSize() && std::strcmp(Id.ToCStr(), o.Id.ToCStr()) == 0 && VSpace == o.VSpace &&
           HSpace == o.HSpace && ParaId == o.ParaId && Alignment == o.Alignment;
}

// ---- character format ----

GMvTextFormat::GMvTextFormat(GMemoryHeap* heap) : FontList(OrGlobal(heap)), Url(OrGlobal(heap)) {}

GMvTextFormat::GMvTextFormat(const GMvTextFormat& src) : GMvTextFormat(src, nullptr) {}

GMvTextFormat::GMvTextFormat(const GMvTextFormat& src, GMemoryHeap* heap)
    : GRefCountBase<GMvTextFormat, 324>(),
      FontList(src.FontList, heap ? heap : src.GetStringHeap()),
      Url(src.Url, heap ? heap : src.GetStringHeap()),
      pImageDesc(src.pImageDesc),
      pFontHandle(src.pFontHandle),
      ColorV(src.ColorV),
      LetterSpacing(src.LetterSpacing),
      FontSize(src.FontSize),
      FormatFlags(src.FormatFlags),
      PresentMask(src.PresentMask)
{
    if (pFontHandle) pFontHandle->AddRef();
}

GMvTextFormat::~GMvTextFormat()
{
    DropFontHandle();
    pImageDesc = nullptr;
}

GMvTextFormat& GMvTextFormat::operator=(const GMvTextFormat& src)
{
    if (this == &src) return *this;
    SetFontHandleRef(src.pFontHandle);
    pImageDesc = src.pImageDesc;
    // Strings already shared need no new reference.
    if (FontList.ToCStr() != src.FontList.ToCStr()) FontList = src.FontList;
    if (Url.ToCStr() != src.Url.ToCStr()) Url = src.Url;
    ColorV = src.ColorV;
    LetterSpacing = src.LetterSpacing;
    FontSize = src.FontSize;
    FormatFlags = src.FormatFlags;
    PresentMask = src.PresentMask;
    return *this;
}

void GMvTextFormat::DropFontHandle()
{
    if (pFontHandle) pFontHandle->Release();
    pFontHandle = nullptr;
}

void GMvTextFormat::SetFontHandleRef(GRefCountNTSImpl* handle)
{
    if (handle) handle->AddRef();
    DropFontHandle();
    pFontHandle = handle;
    PresentMask |= PresentMask_FontHandle;
}

void GMvTextFormat::ClearFontHandle()
{
    DropFontHandle();
    PresentMask = uint16_t(PresentMask & ~PresentMask_FontHandle);
}

void GMvTextFormat::SetBold(bool v)
{
    // A handle resolved for the other weight no longer fits.
    if (IsFontHandleSet() && v != IsBold()) ClearFontHandle();
    FormatFlags = uint8_t(v ? (FormatFlags | Format_Bold) : (FormatFlags & ~Format_Bold));
    PresentMask |= PresentMask_Bold;
}

void GMvTextFormat::SetItalic(bool v)
{
    if (IsFontHandleSet() && v != IsItalic()) ClearFontHandle();
    FormatFlags = uint8_t(v ? (FormatFlags | Format_Italic) : (FormatFlags & ~Format_Italic));
    PresentMask |= PresentMask_Italic;
}

void GMvTextFormat::SetUnderline(bool v)
{
    FormatFlags = uint8_t(v ? (FormatFlags | Format_Underline) : (FormatFlags & ~Format_Underline));
    PresentMask |= PresentMask_Underline;
}

void GMvTextFormat::SetKerning(bool v)
{
    FormatFlags = uint8_t(v ? (FormatFlags | Format_Kerning) : (FormatFlags & ~Format_Kerning));
    PresentMask |= PresentMask_Kerning;
}

void GMvTextFormat::SetColor(uint32_t rgb)
{
    ColorV = (ColorV & 0xFF000000u) | (rgb & 0x00FFFFFFu);
    PresentMask |= PresentMask_Color;
}

void GMvTextFormat::ClearColor()
{
    ColorV &= 0xFF000000u;
    PresentMask = uint16_t(PresentMask & ~PresentMask_Color);
}

void GMvTextFormat::SetAlpha(uint8_t alpha)
{
    ColorV = (ColorV & 0x00FFFFFFu) | (uint32_t(alpha) << 24);
    PresentMask |= PresentMask_Alpha;
}

void GMvTextFormat::ClearAlpha()
{
    ColorV |= 0xFF000000u;
    PresentMask = uint16_t(PresentMask & ~PresentMask_Alpha);
}

void GMvTextFormat::SetLetterSpacing(float pixels)
{
    const double tw = PixelsToTwips(double(pixels));
    int16_t v = 0;
    if (tw >= 32767.0)
        v = 32767;
    else if (tw <= -32768.0)
        v = -32768;
    else if (tw == tw)
        v = int16_t(tw);
    SetLetterSpacingInTwips(v);
}

void GMvTextFormat::SetLetterSpacingInTwips(int16_t twips)
{
    LetterSpacing = twips;
    PresentMask |= PresentMask_LetterSpacing;
}

void GMvTextFormat::ClearLetterSpacing()
{
    LetterSpacing = 0;
    PresentMask = uint16_t(PresentMask & ~PresentMask_LetterSpacing);
}

void GMvTextFormat::SetFontSize(float pixels)
{
    // Sizes of 65536 twips or more keep the largest value rather than wrapping.
    FontSize = TwipsToPixels(65536.0) > double(pixels) ? GMvPixelsToTwips16(double(pixels)) : uint16_t(0xFFFF);
    PresentMask |= PresentMask_FontSize;
}

void GMvTextFormat::SetFontSizeInTwips(uint16_t twips)
{
    FontSize = twips;
    PresentMask |= PresentMask_FontSize;
}

void GMvTextFormat::ClearFontSize()
{
    FontSize = 0;
    PresentMask = uint16_t(PresentMask & ~PresentMask_FontSize);
}

void GMvTextFormat::StoreFontList(const GString& list)
{
    if (IsFontHandleSet() && !EqualNoCase(list, FontList)) ClearFontHandle();
    FontList = list;
    PresentMask |= PresentMask_FontList;
    if (std::memchr(FontList.ToCStr(), ',', FontList.GetSize()))
        PresentMask = uint16_t(PresentMask & ~PresentMask_SingleFontName);
    else
        PresentMask |= PresentMask_SingleFontName;
}

void GMvTextFormat::SetFontList(const GString& list)
{
    StoreFontList(list);
}

void GMvTextFormat::SetFontList(const char* list, int byteLength)
{
    if (!list) list = "";
    const unsigned n = byteLength < 0 ? unsigned(std::strlen(list)) : unsigned(byteLength);
    StoreFontList(GStringDH(GetStringHeap(), list, n));
}

void GMvTextFormat::SetFontList(const wchar_t* list, int count)
{
    GStringDH s(GetStringHeap());
    if (list) s.AppendString(list, count);
    StoreFontList(s);
}

const GString& GMvTextFormat::GetFontList() const
{
    return IsFontListSet() ? FontList : EmptyString();
}

void GMvTextFormat::ClearFontList()
{
    FontList.Clear();
    PresentMask = uint16_t(PresentMask & ~(PresentMask_FontList | PresentMask_SingleFontName));
}

void GMvTextFormat::SetUrl(const GString& url)
{
    Url = url;
    PresentMask |= PresentMask_Url;
}

void GMvTextFormat::SetUrl(const char* url, int byteLength)
{
    if (!url) url = "";
    const unsigned n = byteLength < 0 ? unsigned(std::strlen(url)) : unsigned(byteLength);
    Url.AssignString(url, n);
    PresentMask |= PresentMask_Url;
}

void GMvTextFormat::SetUrl(const wchar_t* url, int count)
{
    Url.Clear();
    if (url) Url.AppendString(url, count);
    PresentMask |= PresentMask_Url;
}

void GMvTextFormat::ClearUrl()
{
    Url.Clear();
    PresentMask = uint16_t(PresentMask & ~PresentMask_Url);
}

void GMvTextFormat::SetImageDesc(GMvTextHTMLImageTagDesc* desc)
{
    pImageDesc = desc;
    PresentMask |= PresentMask_ImageDesc;
}

void GMvTextFormat::ClearImageDesc()
{
    pImageDesc = nullptr;
    PresentMask = uint16_t(PresentMask & ~PresentMask_ImageDesc);
}

void GMvTextFormat::InitByDefaultValues()
{
    ColorV &= 0xFF000000u;
    PresentMask |= PresentMask_Color;
    SetFontList("Times New Roman");
    SetFontSize(12.0f);
    SetBold(false);
    SetItalic(false);
    SetUnderline(false);
    SetKerning(false);
    ColorV |= 0xFF000000u;
    LetterSpacing = 0;
    PresentMask = uint16_t(PresentMask & ~(PresentMask_Alpha | PresentMask_LetterSpacing));
    ClearUrl();
}

GMvTextFormat GMvTextFormat::Merge(const GMvTextFormat& fmt) const
{
    GMvTextFormat r(*this);
    if (fmt.IsBoldSet()) r.SetBold(fmt.IsBold());
    if (fmt.IsItalicSet()) r.SetItalic(fmt.IsItalic());
    if (fmt.IsUnderlineSet()) r.SetUnderline(fmt.IsUnderline());
    if (fmt.IsKerningSet()) r.SetKerning(fmt.IsKerning());
    if (fmt.IsColorSet()) r.SetColorWord(fmt.ColorV);
    if (fmt.IsAlphaSet()) r.SetAlpha(fmt.GetAlpha());
    if (fmt.IsLetterSpacingSet()) r.SetLetterSpacingInTwips(fmt.LetterSpacing);
    if (fmt.IsFontSizeSet()) r.SetFontSizeInTwips(fmt.FontSize);
    if (fmt.IsFontListSet()) r.SetFontList(fmt.GetFontList());
    if (fmt.IsFontHandleSet()) r.SetFontHandleRef(fmt.pFontHandle);
    // An empty URL removes the link; the attribute stays set, empty.
    if (fmt.PresentMask & PresentMask_Url) r.SetUrl(fmt.Url);
    if (fmt.IsImageDescSet()) r.SetImageDesc(fmt.pImageDesc.GetPtr());
    return r;
}

bool GMvTextFormat::MergeKeeps(const GMvTextFormat& fmt) const
{
    const uint16_t m = fmt.PresentMask;
    if (((m | PresentMask) & PresentMask_ImageDesc) != 0) return false;
    // Every attribute fmt sets must already be set here to the same value.
    const uint16_t flagBits = PresentMask_Bold | PresentMask_Italic | PresentMask_Underline | PresentMask_Kerning;
    const uint16_t plain = flagBits | PresentMask_Color | PresentMask_Alpha | PresentMask_LetterSpacing |
                           PresentMask_FontSize | PresentMask_FontList | PresentMask_FontHandle;
    if ((m & plain & ~PresentMask) != 0) return false;
    uint8_t flags = 0;
    if (m & PresentMask_Bold) flags |= Format_Bold;
    if (m & PresentMask_Italic) flags |= Format_Italic;
    if (m & PresentMask_Underline) flags |= Format_Underline;
    if (m & PresentMask_Kerning) flags |= Format_Kerning;
    if (((FormatFlags ^ fmt.FormatFlags) & flags) != 0) return false;
    if ((m & PresentMask_Color) && ColorV != fmt.ColorV) return false;
    if ((m & PresentMask_Alpha) && GetAlpha() != fmt.GetAlpha()) return false;
    if ((m & PresentMask_LetterSpacing) && LetterSpacing != fmt.LetterSpacing) return false;
    if ((m & PresentMask_FontSize) && FontSize != fmt.FontSize) return false;
    if ((m & PresentMask_FontList) && !EqualNoCase(FontList, fmt.FontList)) return false;
    if ((m & PresentMask_FontHandle) && pFontHandle != fmt.pFontHandle) return false;
    if ((m & PresentMask_Url) && !((PresentMask & PresentMask_Url) && EqualNoCase(Url, fmt.Url))) return false;
    return true;
}

bool GMvTextFormat::MergeTakes(const GMvTextFormat& fmt) const
{
    const uint16_t m = fmt.PresentMask;
    if (((m | PresentMask) & (PresentMask_ImageDesc | PresentMask_FontHandle)) != 0) return false;
    // The merge takes the single-name bit from fmt's list.
    uint16_t kept = uint16_t(PresentMask & ~m);
    if (m & PresentMask_FontList) kept = uint16_t(kept & ~PresentMask_SingleFontName);
    if (kept != 0) return false;
    // Values of unset attributes compare too: they must agree as merged.
    uint32_t color = (m & PresentMask_Color) ? fmt.ColorV : ColorV;
    if (m & PresentMask_Alpha) color = (color & 0x00FFFFFFu) | (fmt.ColorV & 0xFF000000u);
    if (color != fmt.ColorV) return false;
    if (!(m & PresentMask_LetterSpacing) && LetterSpacing != fmt.LetterSpacing) return false;
    if (!(m & PresentMask_FontSize) && FontSize != fmt.FontSize) return false;
    uint8_t taken = 0;
    if (m & PresentMask_Bold) taken |= Format_Bold;
    if (m & PresentMask_Italic) taken |= Format_Italic;
    if (m & PresentMask_Underline) taken |= Format_Underline;
    if (m & PresentMask_Kerning) taken |= Format_Kerning;
    return ((FormatFlags & ~taken) | (fmt.FormatFlags & taken)) == fmt.FormatFlags;
}

bool GMvTextFormat::MergeGives(const GMvTextFormat& fmt, const GMvTextFormat& result) const
{
    const uint16_t special = PresentMask_ImageDesc | PresentMask_FontHandle;
    if (((PresentMask | fmt.PresentMask | result.PresentMask) & special) != 0) return false;
    if (pImageDesc || fmt.pImageDesc || result.pImageDesc || pFontHandle || fmt.pFontHandle || result.pFontHandle)
        return false;
    // The merge's fields, as Merge sets them.
    const uint16_t m = fmt.PresentMask;
    uint8_t taken = 0;
    if (m & PresentMask_Bold) taken |= Format_Bold;
    if (m & PresentMask_Italic) taken |= Format_Italic;
    if (m & PresentMask_Underline) taken |= Format_Underline;
    if (m & PresentMask_Kerning) taken |= Format_Kerning;
    const uint8_t flags = uint8_t((FormatFlags & ~taken) | (fmt.FormatFlags & taken));
    const uint16_t plain = PresentMask_Bold | PresentMask_Italic | PresentMask_Underline | PresentMask_Kerning |
                           PresentMask_Color | PresentMask_Alpha | PresentMask_LetterSpacing | PresentMask_FontSize |
                           PresentMask_FontList;
    uint16_t mask = uint16_t(PresentMask | (m & plain));
    uint32_t color = (m & PresentMask_Color) ? fmt.ColorV : ColorV;
    if (m & PresentMask_Alpha) color = (color & 0x00FFFFFFu) | (fmt.ColorV & 0xFF000000u);
    const int16_t spacing = (m & PresentMask_LetterSpacing) ? fmt.LetterSpacing : LetterSpacing;
    const uint16_t size = (m & PresentMask_FontSize) ? fmt.FontSize : FontSize;
    const GString* url = &Url;
    if (m & PresentMask_Url) {
        mask |= PresentMask_Url;
        url = &fmt.Url;
    }
    // A list the merge takes brings its single-name bit: every list is
    // stored with the bit that tells whether it has a comma.
    const GString& list = (m & PresentMask_FontList) ? fmt.FontList : FontList;
    if (m & PresentMask_FontList)
        mask = uint16_t((mask & ~PresentMask_SingleFontName) | (m & PresentMask_SingleFontName));
    // Compared as operator== compares.
    if (flags != result.FormatFlags || mask != result.PresentMask) return false;
    if (color != result.ColorV || size != result.FontSize || spacing != result.LetterSpacing) return false;
    if ((mask & PresentMask_FontList) && !EqualNoCase(list, result.FontList)) return false;
    const bool urlSet = (mask & PresentMask_Url) != 0 && !url->IsEmpty();
    if (urlSet != result.IsUrlSet()) return false;
    return !urlSet || EqualNoCase(*url, result.Url);
}

GMvTextFormat GMvTextFormat::Intersection(const GMvTextFormat& fmt) const
{
    GMvTextFormat r(fmt.GetStringHeap());
    if (IsBoldSet() && fmt.IsBoldSet() && IsBold() == fmt.IsBold()) r.SetBold(IsBold());
    if (IsItalicSet() && fmt.IsItalicSet() && IsItalic() == fmt.IsItalic()) r.SetItalic(IsItalic());
    if (IsUnderlineSet() && fmt.IsUnderlineSet() && IsUnderline() == fmt.IsUnderline()) r.SetUnderline(IsUnderline());
    if (IsKerningSet() && fmt.IsKerningSet() && IsKerning() == fmt.IsKerning()) r.SetKerning(IsKerning());
    if (IsColorSet() && fmt.IsColorSet() && ColorV == fmt.ColorV) r.SetColorWord(ColorV);
    if (IsAlphaSet() && fmt.IsAlphaSet() && GetAlpha() == fmt.GetAlpha()) r.SetAlpha(GetAlpha());
    if (IsLetterSpacingSet() && fmt.IsLetterSpacingSet() && GetLetterSpacing() == fmt.GetLetterSpacing())
        r.SetLetterSpacingInTwips(LetterSpacing);
    if (IsFontSizeSet() && fmt.IsFontSizeSet() && FontSize == fmt.FontSize) r.SetFontSizeInTwips(FontSize);
    if (IsFontListSet() && fmt.IsFontListSet() && EqualNoCase(FontList, fmt.FontList)) r.SetFontList(FontList);
    if (IsFontHandleSet() && fmt.IsFontHandleSet() && pFontHandle == fmt.pFontHandle) r.SetFontHandleRef(pFontHandle);
    if ((PresentMask & fmt.PresentMask & PresentMask_Url) && EqualNoCase(Url, fmt.Url)) r.SetUrl(Url);
    if (IsImageDescSet() && fmt.IsImageDescSet() && pImageDesc.GetPtr() == fmt.pImageDesc.GetPtr())
        r.SetImageDesc(pImageDesc.GetPtr());
    return r;
}

bool GMvTextFormat::SameFont(const GMvTextFormat& fmt) const
{
    return (IsFontListSet() && fmt.IsFontListSet() && EqualNoCase(FontList, fmt.FontList)) ||
           (IsFontHandleSet() && fmt.IsFontHandleSet() && pFontHandle == fmt.pFontHandle);
}

bool GMvTextFormat::IsFontSame(const GMvTextFormat& fmt) const
{
    return SameFont(fmt) && IsBold() == fmt.IsBold() && IsItalic() == fmt.IsItalic();
}

bool GMvTextFormat::IsHTMLFontTagSame(const GMvTextFormat& fmt) const
{
    return SameFont(fmt) && ColorV == fmt.ColorV && FontSize == fmt.FontSize && IsKerning() == fmt.IsKerning() &&
           LetterSpacing == fmt.LetterSpacing;
}

bool GMvTextFormat::operator==(const GMvTextFormat& o) const
{
    if (FormatFlags != o.FormatFlags || PresentMask != o.PresentMask) return false;
    if (ColorV != o.ColorV || FontSize != o.FontSize || LetterSpacing != o.LetterSpacing) return false;
    if (IsFontListSet() && !EqualNoCase(FontList, o.FontList)) return false;
    // Handles compare by identity: a field-by-field comparison of two distinct
    // handles needs the fonts library, which this library does not use.
    if (IsFontHandleSet() && pFontHandle != o.pFontHandle) return false;
    if (IsUrlSet() != o.IsUrlSet()) return false;
    if (IsUrlSet() && !EqualNoCase(Url, o.Url)) return false;
    const GMvTextHTMLImageTagDesc* a = pImageDesc.GetPtr();
    const GMvTextHTMLImageTagDesc* b = o.pImageDesc.GetPtr();
    return a == b || (a && b && a->Equals(*b));
}

uint32_t GMvTextFormat::GetHash() const
{
    uint32_t w[4] = {0, 0, 0, 0};
    if (PresentMask & (PresentMask_Color | PresentMask_Alpha)) w[0] = ColorV;
    if (IsLetterSpacingSet()) w[1] |= uint32_t(int32_t(LetterSpacing));
    if (IsFontSizeSet()) w[1] |= uint32_t(FontSize) << 16;
    w[0] |= uint32_t(FormatFlags) << 24;
    w[1] |= uint32_t(PresentMask) << 24;
    w[2] |= pFontHandle ? 1u : 0u;
    if (IsImageDescSet() && pImageDesc) w[3] = pImageDesc->GetHash();
    uint32_t h = HashWordsBackward(w, 4, 5381);
    if (IsFontListSet()) h ^= HashCIS(FontList);
    if ((PresentMask & PresentMask_Url) && !Url.IsEmpty()) h ^= HashCIS(Url);
    return h;
}

// ---- paragraph format ----

GMvTextParagraphFormat::GMvTextParagraphFormat(const GMvTextParagraphFormat& src)
    : GRefCountBaseNTS<GMvTextParagraphFormat, 324>(),
      BlockIndent(src.BlockIndent),
      Indent(src.Indent),
      Leading(src.Leading),
      LeftMargin(src.LeftMargin),
      RightMargin(src.RightMargin),
      PresentMask(src.PresentMask)
{
    CopyTabStops(src.pTabStops);
}

GMvTextParagraphFormat& GMvTextParagraphFormat::operator=(const GMvTextParagraphFormat& src)
{
    if (this == &src) return *this;
    CopyTabStops(src.pTabStops);
    BlockIndent = src.BlockIndent;
    Indent = src.Indent;
    Leading = src.Leading;
    LeftMargin = src.LeftMargin;
    RightMargin = src.RightMargin;
    PresentMask = src.PresentMask;
    return *this;
}

void GMvTextParagraphFormat::SetAlignment(AlignType a)
{
    PresentMask = uint16_t((PresentMask & ~Mask_Align) | ((unsigned(a) & 3u) << Shift_Align) | PresentMask_Alignment);
}

void GMvTextParagraphFormat::SetBullet(bool on)
{
    PresentMask = uint16_t((on ? (PresentMask | Mask_Bullet) : (PresentMask & ~Mask_Bullet)) | PresentMask_Bullet);
}

void GMvTextParagraphFormat::SetDisplay(DisplayType d)
{
    PresentMask = uint16_t((PresentMask & ~Mask_Display) | ((unsigned(d) & 3u) << Shift_Display) | PresentMask_Display);
}

const unsigned* GMvTextParagraphFormat::GetTabStops(unsigned* count) const
{
    if (!pTabStops) return nullptr;
    if (count) *count = pTabStops[0];
    return pTabStops + 1;
}

unsigned* GMvTextParagraphFormat::AllocTabStops(unsigned count)
{
    FreeTabStops();
    if (count >= 0x3FFFFFFFu || !GMemory::pGlobalHeap) return nullptr;
    GAllocDebugInfo info{324};
    pTabStops = static_cast<unsigned*>(GMemory::pGlobalHeap->Alloc((count + 1) * unsigned(sizeof(unsigned)), &info));
    if (pTabStops) pTabStops[0] = count;
    return pTabStops;
}

void GMvTextParagraphFormat::FreeTabStops()
{
    GMemoryHeap::Free(pTabStops);
    pTabStops = nullptr;
}

void GMvTextParagraphFormat::CopyTabStops(const unsigned* block)
{
    if (!block) {
        FreeTabStops();
        return;
    }
    if (block == pTabStops) return;
    if (!pTabStops || pTabStops[0] != block[0]) {
        if (!AllocTabStops(block[0])) return;
    }
    std::memcpy(pTabStops + 1, block + 1, size_t(block[0]) * sizeof(unsigned));
}

void GMvTextParagraphFormat::SetTabStops(const unsigned* block)
{
    // A block of no stops is a set, empty list.
    if (block) {
        CopyTabStops(block);
        if (pTabStops) PresentMask |= PresentMask_TabStops;
    } else {
        ClearTabStops();
    }
}

void GMvTextParagraphFormat::SetTabStops(unsigned count, const unsigned* positions)
{
    if (count > 0 && !positions) {
        ClearTabStops();
        return;
    }
    if (!pTabStops || pTabStops[0] != count) {
        if (!AllocTabStops(count)) return;
    }
    if (count > 0) std::memcpy(pTabStops + 1, positions, size_t(count) * sizeof(unsigned));
    PresentMask |= PresentMask_TabStops;
}

void GMvTextParagraphFormat::SetTabStopsElement(unsigned index, unsigned value)
{
    if (pTabStops && index < pTabStops[0]) pTabStops[index + 1] = value;
}

bool GMvTextParagraphFormat::TabStopsEqual(const unsigned* block) const
{
    if (pTabStops == block) return true;
    if (!pTabStops || !block) return false;
    return pTabStops[0] == block[0] && std::memcmp(pTabStops + 1, block + 1, size_t(block[0]) * sizeof(unsigned)) == 0;
}

void GMvTextParagraphFormat::InitByDefaultValues()
{
    BlockIndent = 0;
    Indent = 0;
    Leading = 0;
    LeftMargin = 0;
    RightMargin = 0;
    PresentMask =
        uint16_t((PresentMask & (PresentMask_TabStops | PresentMask_Display | Mask_Display)) | PresentMask_Alignment);
    FreeTabStops();
    PresentMask = uint16_t(PresentMask & ~PresentMask_TabStops);
}

GMvTextParagraphFormat GMvTextParagraphFormat::Merge(const GMvTextParagraphFormat& fmt) const
{
    GMvTextParagraphFormat r(*this);
    if (fmt.IsAlignmentSet()) r.SetAlignment(fmt.GetAlignment());
    if (fmt.IsBulletSet()) r.SetBullet(fmt.IsBullet());
    if (fmt.IsBlockIndentSet()) r.SetBlockIndent(fmt.BlockIndent);
    if (fmt.IsIndentSet()) r.SetIndent(fmt.Indent);
    if (fmt.IsLeadingSet()) r.SetLeading(fmt.Leading);
    if (fmt.IsLeftMarginSet()) r.SetLeftMargin(fmt.LeftMargin);
    if (fmt.IsRightMarginSet()) r.SetRightMargin(fmt.RightMargin);
    if (fmt.IsTabStopsSet()) r.SetTabStops(fmt.pTabStops);
    if (fmt.IsDisplaySet()) r.SetDisplay(fmt.GetDisplay());
    return r;
}

GMvTextParagraphFormat GMvTextParagraphFormat::Intersection(const GMvTextParagraphFormat& fmt) const
{
    GMvTextParagraphFormat r;
    if (IsAlignmentSet() && fmt.IsAlignmentSet() && GetAlignment() == fmt.GetAlignment())
        r.SetAlignment(GetAlignment());
    if (IsBulletSet() && fmt.IsBulletSet() && IsBullet() == fmt.IsBullet()) r.SetBullet(IsBullet());
    if (IsBlockIndentSet() && fmt.IsBlockIndentSet() && BlockIndent == fmt.BlockIndent) r.SetBlockIndent(BlockIndent);
    if (IsIndentSet() && fmt.IsIndentSet() && Indent == fmt.Indent) r.SetIndent(Indent);
    if (IsLeadingSet() && fmt.IsLeadingSet() && Leading == fmt.Leading) r.SetLeading(Leading);
    if (IsLeftMarginSet() && fmt.IsLeftMarginSet() && LeftMargin == fmt.LeftMargin) r.SetLeftMargin(LeftMargin);
    if (IsRightMarginSet() && fmt.IsRightMarginSet() && RightMargin == fmt.RightMargin) r.SetRightMargin(RightMargin);
    if (IsTabStopsSet() && fmt.IsTabStopsSet() && TabStopsEqual(fmt.pTabStops)) r.SetTabStops(fmt.pTabStops);
    if (IsDisplaySet() && fmt.IsDisplaySet() && GetDisplay() == fmt.GetDisplay()) r.SetDisplay(GetDisplay());
    return r;
}

bool GMvTextParagraphFormat::operator==(const GMvTextParagraphFormat& o) const
{
    return PresentMask == o.PresentMask && BlockIndent == o.BlockIndent && Indent == o.Indent && Leading == o.Leading &&
           LeftMargin == o.LeftMargin && RightMargin == o.RightMargin && TabStopsEqual(o.pTabStops);
}

uint32_t GMvTextParagraphFormat::GetHash() const
{
    uint32_t h = 0;
    if (IsTabStopsSet() && pTabStops) h = HashWordsBackward(pTabStops, pTabStops[0] + 1, 5381);
    if (IsBlockIndentSet()) h ^= BlockIndent;
    if (IsIndentSet()) h ^= uint32_t(int32_t(Indent)) << 8;
    if (IsLeadingSet()) h ^= uint32_t(int32_t(Leading)) << 12;
    if (IsLeftMarginSet()) h ^= uint32_t(LeftMargin) << 16;
    if (IsRightMarginSet()) h ^= uint32_t(RightMargin) << 18;
    const uint32_t m = PresentMask;
    const uint32_t b = (IsBulletSet() && IsBullet()) ? 1u : 0u;
    h ^= (m & 0x1800u) >> 1;
    h ^= ((m & 0x0600u) >> 8) | (m << 9) | b;
    return h;
}
