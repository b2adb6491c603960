#include <string>
#include <vector>

#include "movieplayer/textlayout/styled_text.h"
#include "movieplayer/textlayout/text_clipboard_styled.h"
#include "movieplayer/textlayout/text_fixture.h"

struct ClipFontHandle : GRefCountBaseNTS<ClipFontHandle, 326> {};

class StyledClipboardCounter : public GMvTextClipboard {
public:
    std::vector<unsigned> Lengths;
    void OnTextStore(const wchar_t*, unsigned length) override { Lengths.push_back(length); }
};

class StyledClipboardTest : public TextHeapTest {
protected:
    void SetUp() override
    {
        TextHeapTest::SetUp();
        Allocator = GPtr<GMvTextAllocator>::Adopt(new (Heap) GMvTextAllocator(Heap));
        Source = GPtr<GMvStyledText>::Adopt(new (Heap) GMvStyledText(Allocator.GetPtr()));
        Font = new ClipFontHandle;
        Source->SetText(L"bold\rplain", ~0u);
        GMvTextFormat bold;
        bold.SetBold(true);
        bold.SetFontHandle(Font);
        Source->SetTextFormat(bold, 0, 4);
        Clip = GPtr<StyledClipboardCounter>::Adopt(new StyledClipboardCounter);
    }
    void TearDown() override
    {
        Clip = nullptr;
        Source = nullptr;
        Allocator = nullptr;
        Font->Release();
        TextHeapTest::TearDown();
    }

    GPtr<GMvTextAllocator> Allocator;
    GPtr<GMvStyledText> Source;
    ClipFontHandle* Font = nullptr;
    GPtr<StyledClipboardCounter> Clip;
};

// The copy is the clipboard's alone: same text and formats by value, no
// shared format object and no font handle that would keep a movie's font alive.
TEST_F(StyledClipboardTest, StyledCopyIsDeepAndHoldsNoFont)
{
    const int fontRefs = Font->GetRefCount();
    ASSERT_TRUE(GMvTextClipboardStyle::SetTextAndStyledText(Clip.GetPtr(), L"bold\rplain", ~0u, Source.GetPtr()));
    GMvStyledText* copy = GMvTextClipboardStyle::GetStyledText(Clip.GetPtr());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(Clip->Lengths, std::vector<unsigned>{10u});
    EXPECT_EQ(copy->GetParagraphsCount(), Source->GetParagraphsCount());
    EXPECT_EQ(copy->GetLength(), Source->GetLength());
    EXPECT_EQ(Font->GetRefCount(), fontRefs);
    for (unsigned pos = 0; pos < 4; ++pos) {
        const GMvTextFormat *a = nullptr, *b = nullptr;
        ASSERT_TRUE(Source->GetTextAndParagraphFormat(&a, nullptr, pos));
        ASSERT_TRUE(copy->GetTextAndParagraphFormat(&b, nullptr, pos));
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        EXPECT_NE(a, b) << pos;
        EXPECT_TRUE(a->HasFontHandle());
        EXPECT_FALSE(b->HasFontHandle()) << pos;
        EXPECT_TRUE(b->IsBold()) << pos;
    }
    EXPECT_NE(copy->GetAllocator(), Allocator.GetPtr());

    // The source can go away; the copy stays readable.
    GMvWStringBuffer before, text;
    Source->GetText(&before);
    Source->Clear();
    copy->GetText(&text);
    EXPECT_EQ(std::wstring(text.ToWStr(), text.GetLength()), std::wstring(before.ToWStr(), before.GetLength()));
}

// Plain and styled halves change independently.
TEST_F(StyledClipboardTest, HalvesChangeIndependently)
{
    struct Case {
        const char* Name;
        void (*Then)(GMvTextClipboard*);
        bool StyledKept;
    };
    const Case cases[] = {
        {"SetText wide", [](GMvTextClipboard* c) { c->SetText(L"x", 1); }, false},
        {"SetText utf8", [](GMvTextClipboard* c) { c->SetText(GString("x")); }, false},
        {"SetPlainText", [](GMvTextClipboard* c) { c->SetPlainText(L"x", 1); }, true},
        {"Release", [](GMvTextClipboard* c) { c->ReleaseStyledText(); }, false},
        {"Styled null", [](GMvTextClipboard* c) { GMvTextClipboardStyle::SetStyledText(c, nullptr); }, false},
    };
    for (const Case& c : cases) {
        Clip->SetText(L"abc", 3);
        ASSERT_TRUE(GMvTextClipboardStyle::SetStyledText(Clip.GetPtr(), Source.GetPtr()));
        c.Then(Clip.GetPtr());
        EXPECT_EQ(GMvTextClipboardStyle::GetStyledText(Clip.GetPtr()) != nullptr, c.StyledKept) << c.Name;
    }
    // Setting only the styled half neither touches the plain text nor reports a store.
    Clip->SetText(L"keep", 4);
    const size_t reports = Clip->Lengths.size();
    ASSERT_TRUE(GMvTextClipboardStyle::SetStyledText(Clip.GetPtr(), Source.GetPtr()));
    EXPECT_EQ(Clip->Lengths.size(), reports);
    EXPECT_EQ(std::wstring(Clip->GetText().ToWStr(), Clip->GetText().GetLength()), L"keep");
}
