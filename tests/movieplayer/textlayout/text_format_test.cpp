#include <cstring>
#include <random>
#include <vector>

#include "movieplayer/textlayout/text_allocator.h"
#include "movieplayer/textlayout/text_fixture.h"
#include "movieplayer/textlayout/text_format.h"

namespace {

// Stands for the fonts library's handle: plainly counted.
struct FakeFontHandle : GRefCountBaseNTS<FakeFontHandle, 326> {};

using Fmt = GMvTextFormat;
using PFmt = GMvTextParagraphFormat;

class TextFormatTest : public TextHeapTest {};

// ---- an independent hash, written from its description ----

uint32_t WalkBackward(const std::vector<uint8_t>& bytes, uint32_t h)
{
    for (size_t i = bytes.size(); i-- > 0;) h = h * 65599u + bytes[i];
    return h;
}

void PushWord(std::vector<uint8_t>& bytes, uint32_t w)
{
    for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(w >> (8 * i)));
}

uint32_t StringHashNoCase(const char* s)
{
    return GString::BernsteinHashFunctionCIS(s, std::strlen(s), 5381);
}

uint32_t ReferenceHash(const Fmt& f)
{
    const uint16_t mask = f.GetPresentMask();
    uint32_t w0 = 0, w1 = 0, w2 = 0, w3 = 0;
    if (mask & 0x0401) w0 = f.GetColor();
    if (mask & 0x0002) w1 |= uint32_t(int32_t(f.GetLetterSpacingInTwips()));
    if (mask & 0x0008) w1 |= uint32_t(f.GetFontSizeInTwips()) << 16;
    w0 |= uint32_t(f.GetFormatFlags()) << 24;
    w1 |= uint32_t(mask) << 24;
    if (f.HasFontHandle()) w2 |= 1;
    if ((mask & 0x0200) && f.GetImageDesc()) {
        const GMvTextHTMLImageTagDesc* d = f.GetImageDesc();
        std::vector<uint8_t> b;
        PushWord(b, uint32_t(d->VSpace));
        PushWord(b, uint32_t(d->HSpace));
        PushWord(b, d->ParaId);
        PushWord(b, d->Alignment);
        w3 = WalkBackward(b, 5381) ^ StringHashNoCase(d->Url.ToCStr()) ^ StringHashNoCase(d->Id.ToCStr());
    }
    std::vector<uint8_t> b;
    PushWord(b, w0);
    PushWord(b, w1);
    PushWord(b, w2);
    PushWord(b, w3);
    uint32_t h = WalkBackward(b, 5381);
    if (mask & 0x0004) h ^= StringHashNoCase(f.GetFontList().ToCStr());
    if ((mask & 0x0100) && !f.GetUrl().IsEmpty()) h ^= StringHashNoCase(f.GetUrl().ToCStr());
    return h;
}

uint32_t ReferenceHash(const PFmt& f)
{
    const uint32_t m = f.GetPresentMask();
    uint32_t h = 0;
    unsigned n = 0;
    const unsigned* stops = f.GetTabStops(&n);
    if ((m & 0x40) && stops) {
        std::vector<uint8_t> b;
        PushWord(b, n);
        for (unsigned i = 0; i < n; ++i) PushWord(b, stops[i]);
        h = WalkBackward(b, 5381);
    }
    if (m & 0x02) h ^= f.GetBlockIndent();
    if (m & 0x04) h ^= uint32_t(int32_t(f.GetIndent())) << 8;
    if (m & 0x08) h ^= uint32_t(int32_t(f.GetLeading())) << 12;
    if (m & 0x10) h ^= uint32_t(f.GetLeftMargin()) << 16;
    if (m & 0x20) h ^= uint32_t(f.GetRightMargin()) << 18;
    const uint32_t bullet = ((m & 0x80) && (m & 0x8000)) ? 1 : 0;
    h ^= (m & 0x1800) >> 1;
    h ^= ((m & 0x0600) >> 8) | (m << 9) | bullet;
    return h;
}

// A format with every attribute chosen at random from a few values. Variant 1
// writes the same choices with font lists and URLs in other letter case, so
// that it must come out equal to variant 0.
Fmt RandomFormat(uint32_t seed, int variant, FakeFontHandle* handles[2], GMvTextHTMLImageTagDesc* images[2])
{
    std::mt19937 rng(seed);
    auto pick = [&](unsigned n) { return unsigned(rng() % n); };
    Fmt f;
    if (pick(2)) f.SetBold(pick(2));
    if (pick(2)) f.SetItalic(pick(2));
    if (pick(2)) f.SetUnderline(pick(2));
    if (pick(2)) f.SetKerning(pick(2));
    if (pick(2)) f.SetColor(pick(2) ? 0x102030 : 0xFFFFFF);
    if (pick(2)) f.SetAlpha(pick(2) ? 0x7F : 0xFF);
    if (pick(2)) f.SetLetterSpacingInTwips(int16_t(pick(2) ? -40 : 20));
    if (pick(2)) f.SetFontSizeInTwips(uint16_t(pick(2) ? 240 : 0xFFFF));
    static const char* lists[][2] = {{"Quillon", "QUILLON"}, {"Quillon,Serif", "quillon,serif"}};
    if (pick(2)) f.SetFontList(lists[pick(2)][variant]);
    if (pick(3) == 0) f.SetFontHandle(handles[pick(2)]);
    static const char* urls[][2] = {{"", ""}, {"http://a", "HTTP://A"}};
    if (pick(2)) f.SetUrl(urls[pick(2)][variant]);
    if (pick(4) == 0) f.SetImageDesc(images[pick(2)]);
    return f;
}

TEST_F(TextFormatTest, SizesAndSpacingAreStoredInTwips)
{
    struct Case {
        float Pixels;
        uint16_t Twips;
    };
    // 3276.8 px is the first size that no longer fits and is kept at the top.
    const Case sizes[] = {{12.0f, 240},     {4000.0f, 0xFFFF}, {10.57f, 211}, {3276.8f, 0xFFFF},
                          {3276.5f, 65530}, {0.0f, 0},         {-1.0f, 65516}};
    for (const Case& c : sizes) {
        Fmt f;
        f.SetFontSize(c.Pixels);
        EXPECT_EQ(f.GetFontSizeInTwips(), c.Twips) << c.Pixels;
        EXPECT_TRUE(f.IsFontSizeSet());
    }
    struct SpacingCase {
        float Pixels;
        int16_t Twips;
    };
    // Wide spacings saturate instead of coming back with the other sign.
    const SpacingCase spacings[] = {{1.5f, 30},       {-0.06f, -1},   {1700.0f, 32767}, {-1700.0f, -32768},
                                    {1638.3f, 32766}, {1e30f, 32767}, {-1e30f, -32768}};
    for (const SpacingCase& c : spacings) {
        Fmt f;
        f.SetLetterSpacing(c.Pixels);
        EXPECT_EQ(f.GetLetterSpacingInTwips(), c.Twips) << c.Pixels;
        EXPECT_TRUE(f.IsLetterSpacingSet());
    }
}

TEST_F(TextFormatTest, DefaultValuesSetTheirPresenceBits)
{
    Fmt f;
    EXPECT_EQ(f.GetPresentMask(), 0);
    EXPECT_EQ(f.GetColor(), 0xFF000000u);
    f.SetAlpha(0x20);
    f.SetLetterSpacingInTwips(40);
    f.SetUrl("x");
    f.InitByDefaultValues();
    // colour, font list, single name, size, bold, italic, underline, kerning
    EXPECT_EQ(f.GetPresentMask(), 0x0001 | 0x0004 | 0x1000 | 0x0008 | 0x0010 | 0x0020 | 0x0040 | 0x0080);
    EXPECT_EQ(f.GetColor(), 0xFF000000u);
    EXPECT_STREQ(f.GetFontList().ToCStr(), "Times New Roman");
    EXPECT_EQ(f.GetFontSizeInTwips(), 240);
    EXPECT_EQ(f.GetFormatFlags(), 0);
    EXPECT_EQ(f.GetLetterSpacingInTwips(), 0);
    EXPECT_TRUE(f.GetUrl().IsEmpty());

    PFmt p;
    p.SetDisplay(PFmt::Display_None);
    p.SetIndent(-5);
    p.SetBullet(true);
    const unsigned stops[] = {2, 10, 20};
    p.SetTabStops(stops);
    p.InitByDefaultValues();
    EXPECT_EQ(p.GetPresentMask(), 0x0001 | 0x0100 | (2u << 11));
    EXPECT_EQ(p.GetTabStops(nullptr), nullptr);
    EXPECT_EQ(p.GetIndent(), 0);
}

TEST_F(TextFormatTest, FontListAndStyleSettersKeepOrDropTheHandle)
{
    FakeFontHandle* handle = new FakeFontHandle;
    struct Case {
        const char* Name;
        void (*Change)(Fmt&);
        bool KeepsHandle;
    };
    const Case cases[] = {
        {"same list in other case", [](Fmt& f) { f.SetFontList("QUILLON"); }, true},
        {"other list", [](Fmt& f) { f.SetFontList("Quillon,Serif"); }, false},
        {"bold again", [](Fmt& f) { f.SetBold(true); }, true},
        {"not bold", [](Fmt& f) { f.SetBold(false); }, false},
        {"italic", [](Fmt& f) { f.SetItalic(true); }, false},
        {"underline", [](Fmt& f) { f.SetUnderline(true); }, true},
    };
    for (const Case& c : cases) {
        Fmt f;
        f.SetFontList("Quillon");
        f.SetBold(true);
        f.SetFontHandle(handle);
        ASSERT_EQ(handle->GetRefCount(), 2);
        c.Change(f);
        EXPECT_EQ(f.GetFontHandle<FakeFontHandle>() == handle, c.KeepsHandle) << c.Name;
        EXPECT_EQ(f.IsFontHandleSet(), c.KeepsHandle) << c.Name;
        EXPECT_EQ(handle->GetRefCount(), c.KeepsHandle ? 2 : 1) << c.Name;
    }
    Fmt f;
    f.SetFontList("Quillon");
    EXPECT_EQ(f.GetPresentMask() & 0x1004, 0x1004);
    f.SetFontList(L"Quillon, Serif");
    EXPECT_EQ(f.GetPresentMask() & 0x1004, 0x0004);
    EXPECT_STREQ(f.GetFontList().ToCStr(), "Quillon, Serif");
    handle->Release();
}

TEST_F(TextFormatTest, MergeLaysTheSetAttributesOver)
{
    Fmt base;
    base.InitByDefaultValues();
    base.SetUrl("http://x");

    struct Case {
        const char* Name;
        void (*Over)(Fmt&);
        void (*Check)(const Fmt&);
    };
    const Case cases[] = {
        {"colour word with alpha 0x7F is taken whole", [](Fmt& o) { o.SetColorWord(0x7F112233); },
         [](const Fmt& r) {
             EXPECT_EQ(r.GetColor(), 0x7F112233u);
             EXPECT_FALSE(r.IsAlphaSet());
         }},
        {"alpha alone replaces the top byte",
         [](Fmt& o) {
             o.SetColorWord(0x00445566);
             o.ClearColor();
             o.SetAlpha(0x40);
         },
         [](const Fmt& r) {
             EXPECT_EQ(r.GetColor(), 0x40000000u);
             EXPECT_TRUE(r.IsAlphaSet());
         }},
        {"empty URL removes the link", [](Fmt& o) { o.SetUrl(""); },
         [](const Fmt& r) {
             EXPECT_FALSE(r.IsUrlSet());
             EXPECT_TRUE(r.IsUrlPresent());
             EXPECT_TRUE(r.GetUrl().IsEmpty());
         }},
        {"other URL replaces it", [](Fmt& o) { o.SetUrl("b"); },
         [](const Fmt& r) { EXPECT_STREQ(r.GetUrl().ToCStr(), "b"); }},
        {"size, spacing and bold",
         [](Fmt& o) {
             o.SetFontSize(20);
             o.SetLetterSpacingInTwips(-10);
             o.SetBold(true);
         },
         [](const Fmt& r) {
             EXPECT_EQ(r.GetFontSizeInTwips(), 400);
             EXPECT_EQ(r.GetLetterSpacingInTwips(), -10);
             EXPECT_TRUE(r.IsBold());
             EXPECT_STREQ(r.GetFontList().ToCStr(), "Times New Roman");
         }},
        {"nothing set changes nothing", [](Fmt&) {},
         [](const Fmt& r) { EXPECT_STREQ(r.GetUrl().ToCStr(), "http://x"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Fmt over;
        c.Over(over);
        c.Check(base.Merge(over));
    }

    PFmt p;
    const unsigned stops[] = {1, 40};
    p.SetTabStops(stops);
    p.SetIndent(3);
    const unsigned empty[] = {0};
    // The tab-stop bit set over an empty block: the merge sets an empty list.
    PFmt marker;
    marker.SetTabStops(stops);
    marker.CopyTabStops(empty);
    ASSERT_TRUE(marker.IsTabStopsSet());
    const PFmt merged = p.Merge(marker);
    unsigned count = 99;
    EXPECT_NE(merged.GetTabStops(&count), nullptr);
    EXPECT_EQ(count, 0u);
    EXPECT_TRUE(merged.IsTabStopsSet());
    EXPECT_EQ(merged.GetIndent(), 3);
}

TEST_F(TextFormatTest, IntersectionKeepsOnlyAgreeingAttributes)
{
    FakeFontHandle* handle = new FakeFontHandle;
    struct Case {
        const char* Name;
        void (*A)(Fmt&);
        void (*B)(Fmt&);
        uint16_t Mask;
    };
    const Case cases[] = {
        {"bold against regular", [](Fmt& f) { f.SetBold(true); }, [](Fmt& f) { f.SetBold(false); }, 0},
        {"bold against bold", [](Fmt& f) { f.SetBold(true); }, [](Fmt& f) { f.SetBold(true); }, 0x0010},
        {"colours differing only in alpha", [](Fmt& f) { f.SetColorWord(0xFF000000); },
         [](Fmt& f) { f.SetColorWord(0x80000000); }, 0},
        {"equal colours", [](Fmt& f) { f.SetColor(0x123456); }, [](Fmt& f) { f.SetColor(0x123456); }, 0x0001},
        {"font lists in other case", [](Fmt& f) { f.SetFontList("Quillon"); }, [](Fmt& f) { f.SetFontList("quillon"); },
         0x1004},
        {"URLs in other case", [](Fmt& f) { f.SetUrl("http://A"); }, [](Fmt& f) { f.SetUrl("http://a"); }, 0x0100},
        {"empty URLs", [](Fmt& f) { f.SetUrl(""); }, [](Fmt& f) { f.SetUrl(""); }, 0x0100},
        {"size only in one", [](Fmt& f) { f.SetFontSize(12); }, [](Fmt&) {}, 0},
        {"equal spacing", [](Fmt& f) { f.SetLetterSpacing(2); }, [](Fmt& f) { f.SetLetterSpacing(2); }, 0x0002},
    };
    for (const Case& c : cases) {
        Fmt a, b;
        c.A(a);
        c.B(b);
        EXPECT_EQ(a.Intersection(b).GetPresentMask(), c.Mask) << c.Name;
    }
    Fmt a, b;
    a.SetFontHandle(handle);
    b.SetFontHandle(handle);
    const Fmt both = a.Intersection(b);
    EXPECT_EQ(both.GetFontHandle<FakeFontHandle>(), handle);
    b.SetFontHandle(nullptr);
    EXPECT_FALSE(a.Intersection(b).IsFontHandleSet());

    PFmt p, q;
    p.SetAlignment(PFmt::Align_Center);
    q.SetAlignment(PFmt::Align_Center);
    p.SetLeading(4);
    q.SetLeading(5);
    const PFmt r = p.Intersection(q);
    EXPECT_TRUE(r.IsAlignmentSet());
    EXPECT_EQ(r.GetAlignment(), PFmt::Align_Center);
    EXPECT_FALSE(r.IsLeadingSet());
    handle->Release();
}

TEST_F(TextFormatTest, EqualityIgnoresCaseWhereTheFormatsDo)
{
    struct Case {
        const char* Name;
        void (*A)(Fmt&);
        void (*B)(Fmt&);
        bool Equal;
    };
    const Case cases[] = {
        {"font list case", [](Fmt& f) { f.SetFontList("Quillon"); }, [](Fmt& f) { f.SetFontList("QUILLON"); }, true},
        {"URL case", [](Fmt& f) { f.SetUrl("http://X"); }, [](Fmt& f) { f.SetUrl("http://x"); }, true},
        {"absent spacing values differ", [](Fmt& f) { f.SetLetterSpacingInTwips(20), f.ClearLetterSpacing(); },
         [](Fmt& f) {
             f.SetLetterSpacingInTwips(20);
             f.SetBold(false);
             f.ClearBold();
         },
         false},
        {"alpha outside the mask", [](Fmt& f) { f.SetColorWord(0x80000000); }, [](Fmt& f) { f.SetColor(0); }, false},
        {"empty URL against none with the bit", [](Fmt& f) { f.SetUrl(""); }, [](Fmt& f) { f.SetUrl(""); }, true},
    };
    for (const Case& c : cases) {
        Fmt a, b;
        c.A(a);
        c.B(b);
        EXPECT_EQ(a == b, c.Equal) << c.Name;
        if (c.Equal) {
            EXPECT_EQ(a.GetHash(), b.GetHash()) << c.Name;
        }
    }
}

TEST_F(TextFormatTest, HashesMatchAnIndependentReimplementation)
{
    std::mt19937 rng(114);
    FakeFontHandle* handles[2] = {new FakeFontHandle, new FakeFontHandle};
    GMvTextHTMLImageTagDesc* images[2] = {new GMvTextHTMLImageTagDesc, new GMvTextHTMLImageTagDesc};
    images[0]->Url = "img://Logo";
    images[0]->Id = "a";
    images[0]->VSpace = -40;
    images[0]->Alignment = 2;
    images[1]->Url = "IMG://logo";
    images[1]->Id = "a";
    images[1]->VSpace = -40;
    images[1]->Alignment = 2;  // another object, another URL case: hashes agree, objects differ
    std::vector<Fmt> formats;
    for (uint32_t i = 0; i < 200; ++i) {
        const uint32_t seed = uint32_t(rng());
        formats.push_back(RandomFormat(seed, 0, handles, images));
        formats.push_back(RandomFormat(seed, 1, handles, images));
        ASSERT_TRUE(formats[formats.size() - 2] == formats.back()) << i;
    }
    unsigned equalPairs = 0;
    for (size_t i = 0; i < formats.size(); ++i) {
        ASSERT_EQ(formats[i].GetHash(), ReferenceHash(formats[i])) << i;
        for (size_t j = i + 1; j < formats.size(); ++j) {
            if (formats[i] == formats[j]) {
                ++equalPairs;
                ASSERT_EQ(formats[i].GetHash(), formats[j].GetHash()) << i << " " << j;
                ASSERT_TRUE(formats[j] == formats[i]);
            }
        }
    }
    EXPECT_GE(equalPairs, 200u);

    for (int i = 0; i < 200; ++i) {
        PFmt p;
        if (rng() % 2) p.SetAlignment(PFmt::AlignType(rng() % 4));
        if (rng() % 2) p.SetBullet(rng() % 2);
        if (rng() % 2) p.SetDisplay(PFmt::DisplayType(rng() % 3));
        if (rng() % 2) p.SetIndent(int16_t(int(rng() % 7) - 3));
        if (rng() % 2) p.SetLeading(int16_t(-2));
        if (rng() % 2) p.SetBlockIndent(uint16_t(rng() % 3));
        if (rng() % 2) p.SetLeftMargin(uint16_t(rng() % 300));
        if (rng() % 2) p.SetRightMargin(uint16_t(rng() % 300));
        const unsigned stops[] = {2, 36, unsigned(rng() % 2 ? 72 : 80)};
        if (rng() % 2) p.SetTabStops(stops);
        ASSERT_EQ(p.GetHash(), ReferenceHash(p)) << i;
        const PFmt copy(p);
        ASSERT_TRUE(copy == p);
        ASSERT_EQ(copy.GetHash(), p.GetHash());
    }
    for (auto* h : handles) h->Release();
    for (auto* d : images) d->Release();
}

// MergeKeeps, MergeTakes and MergeGives are shortcuts for "the merge equals
// the format", "the merge equals the one laid over" and "the merge equals
// this one": over random pairs they must agree with building the merge,
// images aside (never shortcut).
TEST_F(TextFormatTest, MergeShortcutsAgreeWithTheMerge)
{
    std::mt19937 rng(115);
    FakeFontHandle* handles[2] = {new FakeFontHandle, new FakeFontHandle};
    GMvTextHTMLImageTagDesc* images[2] = {new GMvTextHTMLImageTagDesc, new GMvTextHTMLImageTagDesc};
    std::vector<Fmt> formats;
    for (int i = 0; i < 150; ++i) formats.push_back(RandomFormat(uint32_t(rng()), int(rng() % 2), handles, images));
    // Pairs that do keep: a format over itself, over its own parts, over nothing.
    for (int i = 0; i < 150; ++i) {
        Fmt part(formats[size_t(i)]);
        part.ClearFontHandle();
        if (rng() % 2) part.ClearBold();
        if (rng() % 2) part.ClearFontList();
        formats.push_back(part);
    }
    formats.push_back(Fmt());
    unsigned kept = 0, taken = 0, given = 0;
    for (size_t i = 0; i < formats.size(); ++i) {
        for (size_t j = 0; j < formats.size(); ++j) {
            const Fmt& a = formats[i];
            const Fmt& b = formats[j];
            const bool image = a.IsImageDescSet() || b.IsImageDescSet();
            const Fmt merged = a.Merge(b);
            const bool expected = !image && merged == a;
            ASSERT_EQ(a.MergeKeeps(b), expected) << i << " over " << j;
            kept += expected ? 1 : 0;
            // MergeTakes leaves handles to the merge; elsewhere it is exact.
            const bool handle = a.IsFontHandleSet() || b.IsFontHandleSet();
            const bool takes = !image && !handle && merged == b;
            ASSERT_EQ(a.MergeTakes(b), takes) << i << " takes " << j;
            taken += takes ? 1 : 0;
            // MergeGives leaves images and handles to the merge, on any of the three.
            const Fmt& other = formats[(i * 7 + j) % formats.size()];
            for (const Fmt* r : {&merged, &a, &b, &other}) {
                const bool special = image || handle || r->IsImageDescSet() || r->IsFontHandleSet();
                const bool gives = !special && merged == *r;
                ASSERT_EQ(a.MergeGives(b, *r), gives) << i << " over " << j << " gives " << (r - &formats[0]);
                given += gives ? 1 : 0;
            }
        }
    }
    EXPECT_GE(kept, 300u);
    EXPECT_GE(taken, 300u);
    EXPECT_GE(given, 20000u);
    for (auto* h : handles) h->Release();
    for (auto* d : images) d->Release();
}

// ---- pools ----

class TextAllocatorTest : public TextHeapTest {
protected:
    void SetUp() override
    {
        TextHeapTest::SetUp();
        Allocator = new (Heap) GMvTextAllocator(Heap);
        ASSERT_NE(Allocator, nullptr);
    }
    void TearDown() override
    {
        Allocator->Release();
        TextHeapTest::TearDown();
    }
    GMvTextAllocator* Allocator = nullptr;
};

TEST_F(TextAllocatorTest, EqualFormatsInternToOneObject)
{
    struct Case {
        const char* Name;
        void (*A)(Fmt&);
        void (*B)(Fmt&);
        bool Same;
    };
    const Case cases[] = {
        {"font name case", [](Fmt& f) { f.SetFontName("Marrow"); }, [](Fmt& f) { f.SetFontName(L"MARROW"); }, true},
        {"URL case", [](Fmt& f) { f.SetUrl("http://Game"); }, [](Fmt& f) { f.SetUrl("HTTP://game"); }, true},
        {"absent spacing 0 against 20",
         [](Fmt& f) {
             f.SetLetterSpacingInTwips(0);
             f.ClearLetterSpacing();
         },
         [](Fmt& f) {
             f.SetLetterSpacingInTwips(20);
             f.ClearLetterSpacing();
             f.SetLetterSpacingInTwips(20);
             f.SetBold(true);
             f.ClearBold();
         },
         false},
    };
    for (const Case& c : cases) {
        Fmt a(Heap), b(Heap);
        c.A(a);
        c.B(b);
        GMvTextFormat* fa = Allocator->AllocateTextFormat(a);
        GMvTextFormat* fb = Allocator->AllocateTextFormat(b);
        ASSERT_TRUE(fa && fb);
        EXPECT_EQ(fa == fb, c.Same) << c.Name;
        EXPECT_TRUE(Allocator->IsPooled(fa) && Allocator->IsPooled(fb)) << c.Name;
        EXPECT_EQ(GMemoryHeap::GetAllocHeap(fa), Heap);
        fa->Release();
        fb->Release();
    }

    // Image formats are never pooled: each image run has its own.
    GMvTextHTMLImageTagDesc* image = new GMvTextHTMLImageTagDesc;
    Fmt withImage(Heap);
    withImage.SetImageDesc(image);
    const unsigned before = Allocator->GetTextFormatPoolSize();
    GMvTextFormat* i1 = Allocator->AllocateTextFormat(withImage);
    GMvTextFormat* i2 = Allocator->AllocateTextFormat(withImage);
    EXPECT_NE(i1, i2);
    EXPECT_EQ(i1->GetImageDesc(), image);
    EXPECT_FALSE(Allocator->IsPooled(i1));
    EXPECT_EQ(Allocator->GetTextFormatPoolSize(), before);
    EXPECT_EQ(i1->GetRefCount(), 1);
    i1->Release();
    i2->Release();
    image->Release();

    PFmt p;
    p.SetIndent(4);
    const unsigned stops[] = {1, 8};
    p.SetTabStops(stops);
    GMvTextParagraphFormat* p1 = Allocator->AllocateParagraphFormat(p);
    GMvTextParagraphFormat* p2 = Allocator->AllocateParagraphFormat(PFmt(p));
    EXPECT_EQ(p1, p2);
    EXPECT_NE(p1->GetTabStopsBlock(), p.GetTabStopsBlock());  // the copy has its own block
    p1->Release();
    p2->Release();
}

TEST_F(TextAllocatorTest, StripFlagDropsFontHandles)
{
    FakeFontHandle* handle = new FakeFontHandle;
    Fmt f(Heap);
    f.SetFontList("Quillon");
    f.SetFontHandle(handle);
    GMvTextFormat* kept = Allocator->AllocateTextFormat(f);
    EXPECT_EQ(kept->GetFontHandle<FakeFontHandle>(), handle);
    GMvTextAllocator* clip = new (Heap) GMvTextAllocator(Heap, GMvTextAllocator::Flags_StripFontHandles);
    GMvTextFormat* stripped = clip->AllocateTextFormat(f);
    EXPECT_FALSE(stripped->HasFontHandle());
    EXPECT_FALSE(stripped->IsFontHandleSet());
    EXPECT_EQ(handle->GetRefCount(), 3);  // f and kept
    stripped->Release();
    clip->Release();
    kept->Release();
    Allocator->FlushTextFormatCache(false);
    EXPECT_EQ(handle->GetRefCount(), 2);
    handle->Release();
}

TEST_F(TextAllocatorTest, FullPoolGrowsItsCapAndFallsBackAfterAFlush)
{
    std::vector<GMvTextFormat*> held;
    for (int i = 0; i < 100; ++i) {
        Fmt f(Heap);
        f.SetFontSizeInTwips(uint16_t(i + 1));
        held.push_back(Allocator->AllocateTextFormat(f));
    }
    EXPECT_EQ(Allocator->GetTextFormatPoolSize(), 100u);
    EXPECT_EQ(Allocator->GetTextFormatPoolCap(), 100u);
    // The next new format flushes a pool that is all in use: the cap doubles,
    // so formats made one at a time rebuild the pool a few times only.
    Fmt f(Heap);
    f.SetFontSizeInTwips(1000);
    held.push_back(Allocator->AllocateTextFormat(f));
    EXPECT_EQ(Allocator->GetTextFormatPoolCap(), 200u);
    EXPECT_EQ(Allocator->GetTextFormatPoolSize(), 101u);
    // Nothing to drop: the flush reports so.
    EXPECT_FALSE(Allocator->FlushTextFormatCache(true));
    for (GMvTextFormat* p : held) p->Release();
    const unsigned table = Allocator->GetTextFormatPoolTableSize();
    EXPECT_TRUE(Allocator->FlushTextFormatCache(true));
    EXPECT_EQ(Allocator->GetTextFormatPoolSize(), 0u);
    EXPECT_EQ(Allocator->GetTextFormatPoolCap(), 100u);
    // Keeping the capacity leaves the table as it was.
    EXPECT_EQ(Allocator->GetTextFormatPoolTableSize(), table);
    EXPECT_GE(table, 128u);

    // A format still referenced elsewhere survives the flush that drops the rest.
    Fmt a(Heap), b(Heap);
    a.SetBold(true);
    b.SetItalic(true);
    GMvTextFormat* fa = Allocator->AllocateTextFormat(a);
    Allocator->AllocateTextFormat(b)->Release();
    EXPECT_TRUE(Allocator->FlushTextFormatCache(false));
    EXPECT_EQ(Allocator->GetTextFormatPoolSize(), 1u);
    EXPECT_EQ(Allocator->GetTextFormatPoolTableSize(), 8u);  // rebuilt to fit what is left
    EXPECT_TRUE(Allocator->IsPooled(fa));
    GMvTextFormat* again = Allocator->AllocateTextFormat(a);
    EXPECT_EQ(again, fa);
    again->Release();
    fa->Release();

    GMvTextParagraphFormat* pf = Allocator->AllocateParagraphFormat(PFmt());
    EXPECT_FALSE(Allocator->FlushParagraphFormatCache(true));
    pf->Release();
    EXPECT_TRUE(Allocator->FlushParagraphFormatCache(true));
    EXPECT_EQ(Allocator->GetParagraphFormatPoolSize(), 0u);
}

// A merge through the allocator is the interned merge, whether it was
// remembered or not; formats that differ anywhere never share an answer,
// even where the allocator's hash does not look (string contents).
TEST_F(TextAllocatorTest, MergedFormatsAreTheInternedMerge)
{
    Fmt b(Heap);
    b.SetFontList("Quillon");
    b.SetColor(0x102030);
    b.SetFontSizeInTwips(240);
    b.SetUrl("");
    GMvTextFormat* base = Allocator->AllocateTextFormat(b);
    using Set = void (*)(Fmt&);
    const Set overs[] = {
        [](Fmt& f) { f.SetBold(true); },
        [](Fmt& f) { f.SetItalic(true); },
        [](Fmt& f) { f.SetUrl("http://x/a"); },
        [](Fmt& f) { f.SetUrl("http://x/b"); },
        [](Fmt& f) { f.SetUrl("HTTP://X/A"); },
        [](Fmt& f) { f.SetUrl(""); },
        [](Fmt& f) { f.SetFontList("Marrows"); },
        [](Fmt& f) { f.SetFontList("QUILLON"); },
        [](Fmt& f) { f.SetFontList("Quillon,Serif"); },
        [](Fmt& f) { f.SetAlpha(0x7F); },
        [](Fmt& f) { f.SetColor(0x102031); },
        [](Fmt& f) { f.SetLetterSpacingInTwips(-20); },
        [](Fmt&) {},
    };
    std::vector<GMvTextFormat*> held;
    for (int round = 0; round < 3; ++round) {
        for (size_t i = 0; i < std::size(overs); ++i) {
            Fmt over(Heap);
            over.SetFontList("Quillon");
            over.SetColor(0x102030);
            over.SetFontSizeInTwips(240);
            overs[i](over);
            GMvTextFormat* expected = Allocator->AllocateTextFormat(base->Merge(over));
            GMvTextFormat* merged = Allocator->AllocateMergedTextFormat(*base, over);
            EXPECT_EQ(merged, expected) << round << " " << i;
            EXPECT_TRUE(*merged == base->Merge(over)) << round << " " << i;
            held.push_back(expected);
            held.push_back(merged);
        }
    }
    // "http://x/a" and its upper-case form are one format; "b" is another.
    EXPECT_EQ(held[4], held[8]);
    EXPECT_NE(held[4], held[6]);
    for (GMvTextFormat* f : held) f->Release();
    base->Release();
}

// Remembered merges and interned formats name pooled formats without
// holding them: once a flush or a replacement takes a format from the pool,
// it must not be handed out again (the test build's checker sees a freed
// one), even when a new format takes its address.
TEST_F(TextAllocatorTest, RememberedFormatsGoWithThePool)
{
    Fmt b(Heap), over(Heap), other(Heap);
    b.SetBold(true);
    over.SetColor(0x405060);
    other.SetItalic(true);
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        GMvTextFormat* base = Allocator->AllocateTextFormat(round % 2 ? other : b);
        GMvTextFormat* merged = Allocator->AllocateMergedTextFormat(*base, over);
        merged->Release();
        // Only the pool holds the merge now: a flush drops it.
        EXPECT_TRUE(Allocator->FlushTextFormatCache(false));
        GMvTextFormat* again = Allocator->AllocateMergedTextFormat(*base, over);
        EXPECT_TRUE(*again == base->Merge(over));
        EXPECT_TRUE(Allocator->IsPooled(again));
        EXPECT_EQ(again->GetRefCount(), 2);
        again->Release();
        GMvTextFormat* plain = Allocator->AllocateTextFormat(over);
        plain->Release();
        // The base goes too; the next round's base may take its address.
        base->Release();
        EXPECT_TRUE(Allocator->FlushTextFormatCache(false));
        EXPECT_EQ(Allocator->GetTextFormatPoolSize(), 0u);
        GMvTextFormat* fresh = Allocator->AllocateTextFormat(over);
        EXPECT_TRUE(Allocator->IsPooled(fresh));
        EXPECT_EQ(fresh->GetRefCount(), 2);
        fresh->Release();
        EXPECT_TRUE(Allocator->FlushTextFormatCache(false));
    }

    // A stripped copy takes the place of an equal pooled format, which goes.
    FakeFontHandle* handle = new FakeFontHandle;
    GMvTextAllocator* clip = new (Heap) GMvTextAllocator(Heap, GMvTextAllocator::Flags_StripFontHandles);
    GMvTextFormat* base = clip->AllocateTextFormat(b);
    clip->AllocateMergedTextFormat(*base, over)->Release();
    clip->AllocateTextFormat(over)->Release();
    Fmt withHandle(base->Merge(over));
    withHandle.SetFontHandle(handle);
    GMvTextFormat* replacement = clip->AllocateTextFormat(withHandle);
    EXPECT_FALSE(replacement->IsFontHandleSet());
    Fmt overWithHandle(over);
    overWithHandle.SetFontHandle(handle);
    GMvTextFormat* overReplacement = clip->AllocateTextFormat(overWithHandle);
    GMvTextFormat* merged = clip->AllocateMergedTextFormat(*base, over);
    EXPECT_EQ(merged, replacement);
    GMvTextFormat* plain = clip->AllocateTextFormat(over);
    EXPECT_EQ(plain, overReplacement);
    for (GMvTextFormat* f : {merged, replacement, plain, overReplacement, base}) f->Release();
    clip->Release();
    handle->Release();
}

TEST_F(TextAllocatorTest, FormatsOutliveTheirAllocator)
{
    Fmt f(Heap);
    f.SetUrl("http://kept");
    GMvTextFormat* kept = Allocator->AllocateTextFormat(f);
    Allocator->Release();
    Allocator = new (Heap) GMvTextAllocator(Heap);
    EXPECT_EQ(kept->GetRefCount(), 1);
    EXPECT_STREQ(kept->GetUrl().ToCStr(), "http://kept");
    kept->Release();
}

}  // namespace
