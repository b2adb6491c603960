#include <random>
#include <string>
#include <vector>

#include "movieplayer/textlayout/styled_text.h"
#include "movieplayer/textlayout/text_fixture.h"

namespace {

using Policy = GMvStyledText::NewLinePolicy;

class StyledTextTest : public TextHeapTest {
protected:
    void SetUp() override
    {
        TextHeapTest::SetUp();
        Allocator = new (Heap) GMvTextAllocator(Heap);
        Text = new (Heap) GMvStyledText(Allocator);
        ASSERT_NE(Text, nullptr);
    }
    void TearDown() override
    {
        Text->Release();
        Allocator->Release();
        TextHeapTest::TearDown();
    }

    static std::wstring Whole(const GMvStyledText& t)
    {
        GMvWStringBuffer b;
        t.GetText(&b);
        return b.ToWStr() ? std::wstring(b.ToWStr(), b.GetLength()) : std::wstring();
    }
    // Each paragraph's stored characters, the null shown as '$'.
    static std::vector<std::wstring> Paragraphs(const GMvStyledText& t)
    {
        std::vector<std::wstring> out;
        for (unsigned i = 0; i < t.GetParagraphsCount(); ++i) {
            const GMvTextParagraph* p = t.GetParagraph(i);
            std::wstring s(p->GetText() ? p->GetText() : L"", p->GetSize());
            for (wchar_t& c : s)
                if (c == 0) c = L'$';
            out.push_back(s);
        }
        return out;
    }

    // One separator per paragraph, the null last, every character in a run,
    // formats everywhere and start indices that add up.
    static void CheckInvariants(const GMvStyledText& t)
    {
        const unsigned n = t.GetParagraphsCount();
        ASSERT_GE(n, 1u);
        const wchar_t sep = t.GetSeparator();
        unsigned running = 0;
        for (unsigned k = 0; k < n; ++k) {
            const GMvTextParagraph* p = t.GetParagraph(k);
            ASSERT_EQ(p->GetStartIndex(), running) << "paragraph " << k;
            ASSERT_NE(p->GetFormat(), nullptr) << "paragraph " << k;
            ASSERT_GE(p->GetSize(), 1u) << "paragraph " << k;
            const wchar_t* s = p->GetText();
            for (unsigned i = 0; i + 1 < p->GetSize(); ++i)
                ASSERT_TRUE(s[i] != 0 && s[i] != 10 && s[i] != 13) << "paragraph " << k << " char " << i;
            ASSERT_EQ(s[p->GetSize() - 1], k + 1 < n ? sep : 0) << "paragraph " << k;
            const auto& runs = p->GetFormatRuns();
            unsigned covered = 0;
            for (unsigned r = 0; r < runs.Count(); ++r) {
                ASSERT_EQ(unsigned(runs[r].Index), covered) << "paragraph " << k << " run " << r;
                ASSERT_NE(runs[r].Data.GetPtr(), nullptr);
                covered += runs[r].Length;
            }
            ASSERT_EQ(covered, p->GetSize()) << "paragraph " << k;
            running += p->GetSize();
        }
        ASSERT_EQ(t.GetLength(), running - 1);
    }

    GMvTextAllocator* Allocator = nullptr;
    GMvStyledText* Text = nullptr;
};

TEST_F(StyledTextTest, CarriageReturnLineFeedUnderEachPolicy)
{
    struct Case {
        const char* Name;
        bool Append;
        Policy Kind;
        const wchar_t* Insert;
        std::vector<std::wstring> After;
        unsigned Stored;
    };
    const Case cases[] = {
        {"insert, policy 0", false, GMvStyledText::NLP_CompressCRLF, L"ab\r\ncd", {L"ab\n", L"cd$"}, 5},
        {"insert, policy 1", false, GMvStyledText::NLP_ReplaceCRLF, L"ab\r\ncd", {L"ab\n", L"\n", L"cd$"}, 6},
        {"append, policy 0", true, GMvStyledText::NLP_CompressCRLF, L"ab\r\ncd", {L"xyab\n", L"cd$"}, 5},
        {"append, policy 1", true, GMvStyledText::NLP_ReplaceCRLF, L"ab\r\ncd", {L"xyab\n", L"\n", L"cd$"}, 6},
        {"a lone CR ends a line", false, GMvStyledText::NLP_CompressCRLF, L"a\rb", {L"a\n", L"b$"}, 3},
        {"LF CR is two breaks", true, GMvStyledText::NLP_CompressCRLF, L"a\n\rb", {L"xya\n", L"\n", L"b$"}, 4},
        {"text ends at a zero", false, GMvStyledText::NLP_ReplaceCRLF, L"ab\0cd", {L"ab$"}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        GMvStyledText* t = new (Heap) GMvStyledText(Allocator);
        unsigned stored;
        if (c.Append) {
            t->SetText(L"xy");
            stored = t->AppendString(c.Insert, c.Name[0] == 't' ? 5 : ~0u, c.Kind);
        } else {
            stored = t->InsertString(c.Insert, 0, c.Name[0] == 't' ? 5 : ~0u, c.Kind);
        }
        EXPECT_EQ(Paragraphs(*t), c.After);
        EXPECT_EQ(stored, c.Stored);
        CheckInvariants(*t);
        t->Release();
    }

    // A text that uses CR as its separator rewrites every break to CR.
    Text->SetCRSeparator(true);
    Text->SetText("one\ntwo\r\n");
    EXPECT_EQ(Paragraphs(*Text), (std::vector<std::wstring>{L"one\r", L"two\r", L"\r", L"$"}));
    CheckInvariants(*Text);
}

TEST_F(StyledTextTest, SetTextEndingWithANewlineLeavesAnEmptyLastParagraph)
{
    GMvTextFormat def(Heap);
    def.SetFontSize(30);
    Text->SetDefaultTextFormat(def);
    Text->SetText("ab\n");
    EXPECT_EQ(Paragraphs(*Text), (std::vector<std::wstring>{L"ab\n", L"$"}));
    const GMvTextParagraph* last = Text->GetLastParagraph();
    ASSERT_EQ(last->GetFormatRuns().Count(), 1u);
    EXPECT_EQ(last->GetFormatRuns()[0].Data.GetPtr(), Text->GetDefaultTextFormat());
    EXPECT_EQ(Text->GetLength(), 3u);
    Text->SetText(L"");
    EXPECT_EQ(Paragraphs(*Text), (std::vector<std::wstring>{L"$"}));
    CheckInvariants(*Text);
}

TEST_F(StyledTextTest, SplittingAndJoiningLinesKeepFormats)
{
    GMvTextFormat bold(Heap), italic(Heap);
    bold.SetBold(true);
    italic.SetItalic(true);
    GMvTextParagraphFormat centred, right;
    centred.SetAlignment(GMvTextParagraphFormat::Align_Center);
    right.SetAlignment(GMvTextParagraphFormat::Align_Right);
    Text->SetText("abcdef\nxyz");
    Text->SetTextFormat(bold, 0, 3);
    Text->SetTextFormat(italic, 3, 6);
    Text->SetParagraphFormat(centred, 0, 0);
    Text->SetParagraphFormat(right, 7, 7);

    // A newline in the middle: the second half keeps its character formats
    // and the first half's paragraph format.
    EXPECT_EQ(Text->InsertString(L"\n", 4), 1u);
    EXPECT_EQ(Paragraphs(*Text), (std::vector<std::wstring>{L"abcd\n", L"ef\n", L"xyz$"}));
    CheckInvariants(*Text);
    const GMvTextParagraph* second = Text->GetParagraph(1);
    EXPECT_EQ(second->GetFormat(), Text->GetParagraph(0)->GetFormat());
    EXPECT_EQ(second->GetFormat()->GetAlignment(), GMvTextParagraphFormat::Align_Center);
    EXPECT_TRUE(second->GetTextFormatPtr(0)->IsItalic());
    EXPECT_TRUE(Text->GetParagraph(0)->GetTextFormatPtr(1)->IsBold());

    // Removing the newline joins the next line, which takes this one's format.
    Text->Remove(7, 1);
    EXPECT_EQ(Paragraphs(*Text), (std::vector<std::wstring>{L"abcd\n", L"efxyz$"}));
    EXPECT_EQ(Text->GetParagraph(1)->GetFormat()->GetAlignment(), GMvTextParagraphFormat::Align_Center);
    EXPECT_TRUE(Text->GetParagraph(1)->GetTextFormatPtr(1)->IsItalic());
    CheckInvariants(*Text);

    // A removal across lines joins what is left of both.
    Text->Remove(2, 5);
    EXPECT_EQ(Paragraphs(*Text), (std::vector<std::wstring>{L"abxyz$"}));
    CheckInvariants(*Text);

    Text->SetText("ab\ncd\nef");
    Text->Remove(0, ~0u);
    EXPECT_EQ(Paragraphs(*Text), (std::vector<std::wstring>{L"$"}));
    EXPECT_EQ(Text->GetLength(), 0u);
    CheckInvariants(*Text);
}

TEST_F(StyledTextTest, StretchesAcrossParagraphs)
{
    Text->SetText("abc\ndefg\nhi");
    GMvWStringBuffer b;
    Text->GetText(&b, 2, 5);
    EXPECT_EQ(std::wstring(b.ToWStr()), L"c\nd");
    Text->GetText(&b, 9, ~0u);
    EXPECT_EQ(std::wstring(b.ToWStr()), L"hi");
    EXPECT_STREQ(Text->GetText().ToCStr(), "abc\ndefg\nhi");

    // A stretch starting inside a paragraph leaves that paragraph's format.
    GMvTextParagraphFormat indent;
    indent.SetIndent(9);
    Text->SetParagraphFormat(indent, 1, 10);
    EXPECT_FALSE(Text->GetParagraph(0)->GetFormat()->IsIndentSet());
    EXPECT_EQ(Text->GetParagraph(1)->GetFormat()->GetIndent(), 9);
    EXPECT_EQ(Text->GetParagraph(2)->GetFormat()->GetIndent(), 9);

    GMvTextFormat bold(Heap), big(Heap);
    bold.SetBold(true);
    big.SetFontSize(40);
    Text->SetTextFormat(big, 0, 11);
    Text->SetTextFormat(bold, 1, 3);
    GMvTextFormat tf(Heap);
    GMvTextParagraphFormat pf;
    // Inside one paragraph into the next: formats intersect, and only the
    // second paragraph's paragraph format counts.
    Text->GetTextAndParagraphFormat(&tf, &pf, 2, 6);
    EXPECT_FALSE(tf.IsBoldSet());
    EXPECT_EQ(tf.GetFontSizeInTwips(), 800);
    EXPECT_EQ(pf.GetIndent(), 9);
    Text->GetTextAndParagraphFormat(&tf, &pf, 1, 3);
    EXPECT_TRUE(tf.IsBold());
    EXPECT_EQ(pf.GetPresentMask(), 0);

    const GMvTextFormat* at = nullptr;
    const GMvTextParagraphFormat* para = nullptr;
    EXPECT_TRUE(Text->GetTextAndParagraphFormat(&at, &para, 1));
    EXPECT_TRUE(at->IsBold());
    EXPECT_FALSE(Text->GetTextAndParagraphFormat(&at, &para, 500));
    EXPECT_EQ(at, Text->GetDefaultTextFormat());
    EXPECT_EQ(para, Text->GetDefaultParagraphFormat());
    CheckInvariants(*Text);
}

TEST_F(StyledTextTest, FormattingReachesTheNullOfAnEmptyLastParagraph)
{
    Text->SetText("ab\n");
    GMvTextFormat red(Heap);
    red.SetColor(0xFF0000);
    Text->SetTextFormat(red, 0, 2);
    const GMvTextParagraph* last = Text->GetLastParagraph();
    ASSERT_EQ(last->GetSize(), 1u);
    EXPECT_EQ(last->GetFormatRuns()[0].Data->GetColor() & 0xFFFFFF, 0xFF0000u);
    // A non-empty last paragraph beyond the stretch keeps its null's format.
    Text->SetText("ab\ncd");
    Text->SetTextFormat(red, 0, 2);
    EXPECT_FALSE(Text->GetLastParagraph()->GetFormatRuns()[0].Data->IsColorSet());
}

TEST_F(StyledTextTest, LinkFlagLastsUntilClear)
{
    GMvTextFormat link(Heap);
    link.SetUrl("http://drask");
    Text->SetText("click here");
    EXPECT_FALSE(Text->MayHaveUrl());
    Text->SetTextFormat(link, 0, 5);
    EXPECT_TRUE(Text->MayHaveUrl());
    Text->Remove(0, 5);
    EXPECT_TRUE(Text->MayHaveUrl());
    GMvStyledText* copy = Text->CopyStyledText(0, ~0u);
    EXPECT_TRUE(copy->MayHaveUrl());
    copy->Release();
    Text->Clear();
    EXPECT_FALSE(Text->MayHaveUrl());
    GMvTextFormat empty(Heap);
    empty.SetUrl("");
    Text->InsertString(L"x", 0, 1, GMvStyledText::NLP_ReplaceCRLF, &empty);
    EXPECT_FALSE(Text->MayHaveUrl());
}

TEST_F(StyledTextTest, StyledTextInsertsAndCopiesWithFormats)
{
    GMvStyledText* source = new (Heap) GMvStyledText(Allocator);
    source->SetText("bold\nplain\nend");
    GMvTextFormat bold(Heap);
    bold.SetBold(true);
    source->SetTextFormat(bold, 0, 4);
    GMvTextParagraphFormat centred;
    centred.SetAlignment(GMvTextParagraphFormat::Align_Center);
    source->SetParagraphFormat(centred, 5, 5);

    struct Case {
        unsigned Pos, Length;
        std::vector<std::wstring> After;
        unsigned Count;
    };
    const Case cases[] = {
        {2, 3, {L"XYbolZ$"}, 3},
        {0, ~0u, {L"bold\n", L"plain\n", L"endXYZ$"}, 14},
        {1, 7, {L"Xbold\n", L"plYZ$"}, 7},
        {3, 10, {L"XYZbold\n", L"plain$"}, 10},
        {3, 11, {L"XYZbold\n", L"plain\n", L"$"}, 11},
        {3, 0, {L"XYZ$"}, 0},
    };
    for (const Case& c : cases) {
        Text->SetText("XYZ");
        EXPECT_EQ(Text->InsertStyledText(*source, c.Pos, c.Length), c.Count) << c.Pos;
        EXPECT_EQ(Paragraphs(*Text), c.After) << c.Pos << " " << c.Length;
        CheckInvariants(*Text);
    }
    Text->SetText("XYZ");
    Text->InsertStyledText(*source, 0);
    EXPECT_TRUE(Text->GetParagraph(0)->GetTextFormatPtr(0)->IsBold());
    EXPECT_FALSE(Text->GetParagraph(1)->GetTextFormatPtr(0)->IsBoldSet());
    EXPECT_EQ(Text->GetParagraph(1)->GetFormat()->GetAlignment(), GMvTextParagraphFormat::Align_Center);

    // Copies of stretches, into a text of another allocator.
    GMvTextAllocator* other = new (Heap) GMvTextAllocator(Heap);
    GMvStyledText* dest = new (Heap) GMvStyledText(other);
    struct CopyCase {
        unsigned Start, End;
        std::vector<std::wstring> After;
    };
    const CopyCase copies[] = {
        {2, 8, {L"ld\n", L"pla$"}},
        {0, 5, {L"bold\n", L"$"}},
        {5, ~0u, {L"plain\n", L"end$"}},
        {7, 7, {L"$"}},
    };
    for (const CopyCase& c : copies) {
        source->CopyStyledText(dest, c.Start, c.End);
        EXPECT_EQ(Paragraphs(*dest), c.After) << c.Start << " " << c.End;
        CheckInvariants(*dest);
    }
    source->CopyStyledText(dest, 0, 6);
    EXPECT_TRUE(dest->GetParagraph(0)->GetTextFormatPtr(0)->IsBold());
    EXPECT_TRUE(other->IsPooled(dest->GetParagraph(0)->GetTextFormatPtr(0)));
    dest->Release();
    other->Release();
    source->Release();
}

TEST_F(StyledTextTest, Utf8TextDefaultsAndCharacterWalk)
{
    // Characters above U+FFFF and sequences cut short become U+FFFD.
    Text->SetText("h\xC3\xA9\xF0\x9F\x98\x80!");
    EXPECT_EQ(Whole(*Text), std::wstring(L"h\u00E9\uFFFD!"));
    EXPECT_EQ(Text->AppendString("\xE2\x82\xAC\xE2\x82", 5), 2u);
    EXPECT_EQ(Whole(*Text), std::wstring(L"h\u00E9\uFFFD!\u20AC\uFFFD"));
    EXPECT_STREQ(Text->GetText().ToCStr(), "h\xC3\xA9\xEF\xBF\xBD!\xE2\x82\xAC\xEF\xBF\xBD");
    CheckInvariants(*Text);

    // The typing format never carries an image; its presence bit stays.
    GMvTextHTMLImageTagDesc* image = new GMvTextHTMLImageTagDesc;
    GMvTextFormat withImage(Heap);
    withImage.SetImageDesc(image);
    withImage.SetBold(true);
    Text->SetDefaultTextFormat(withImage);
    EXPECT_EQ(Text->GetDefaultTextFormat()->GetImageDesc(), nullptr);
    EXPECT_TRUE(Text->GetDefaultTextFormat()->IsImageDescSet());
    EXPECT_TRUE(Text->GetDefaultTextFormat()->IsBold());
    image->Release();

    GMvTextFormat bold(Heap);
    bold.SetBold(true);
    Text->SetDefaultTextFormat(GMvTextFormat(Heap));
    Text->SetText("ab\nc");
    Text->SetTextFormat(bold, 1, 2);
    std::string walk;
    for (GMvStyledText::CharactersIterator it(Text); !it.IsFinished(); ++it) {
        const wchar_t c = it->Character;
        walk += c == 0 ? '$' : c == 10 ? '/' : char(c);
        walk += std::to_string(it->Index);
        walk += it->pFormat && it->pFormat->IsBold() ? "B" : "";
        walk += it->pParagraph == Text->GetParagraph(c == L'c' || c == 0 ? 1 : 0) ? "" : "?";
    }
    EXPECT_EQ(walk, "a0b1B/2c3$4");
    GMvStyledText::CharactersIterator from(Text, 3);
    EXPECT_EQ(from->Character, L'c');
    EXPECT_EQ(from->Index, 3u);
}

// Sees every hook with its arguments and the state the text had when it ran.
class RecordingText : public GMvStyledText {
public:
    using GMvStyledText::GMvStyledText;
    std::vector<std::string> Calls;

protected:
    void OnTextInserting(unsigned start, unsigned length, const wchar_t* text) override
    {
        Calls.push_back("insert " + std::to_string(start) + " " + std::to_string(length) + " w" +
                        std::to_string(text ? wcslen(text) : 0) + " had " + std::to_string(GetLength()));
    }
    void OnTextInserting(unsigned start, unsigned length, const char* text) override
    {
        Calls.push_back("insert " + std::to_string(start) + " " + std::to_string(length) + " \"" +
                        std::string(text ? text : "") + "\" had " + std::to_string(GetLength()));
    }
    void OnTextRemoving(unsigned start, unsigned length) override
    {
        Calls.push_back("remove " + std::to_string(start) + " " + std::to_string(length) + " had " +
                        std::to_string(GetLength()));
    }
    void OnParagraphRemoving(const GMvTextParagraph& p) override
    {
        Calls.push_back("paragraph " + std::to_string(p.GetStartIndex()) + " of " +
                        std::to_string(GetParagraphsCount()));
    }
};

TEST_F(StyledTextTest, HooksRunBeforeEachChange)
{
    RecordingText* t = new (Heap) RecordingText(Allocator);
    t->SetText(L"abc\ndef");
    t->InsertString(L"XY", 1);
    t->AppendString("gh", 2);
    t->Remove(4, 3);
    GMvStyledText* source = new (Heap) GMvStyledText(Allocator);
    source->SetText("12");
    t->InsertStyledText(*source, 0);
    source->Release();
    const std::vector<std::string> want = {
        "insert 0 7 w7 had 0", "insert 1 2 w2 had 7", "insert 6 2 \"gh\" had 9",
        "remove 4 3 had 11",   "paragraph 6 of 2",    "insert 0 2 \"\" had 8",
    };
    EXPECT_EQ(t->Calls, want);
    t->Calls.clear();
    t->Clear();
    EXPECT_TRUE(t->Calls.empty());
    t->Release();
}

TEST_F(StyledTextTest, RandomEditsKeepTheInvariantsAndMatchAPlainString)
{
    for (const bool crSeparator : {false, true}) {
        SCOPED_TRACE(crSeparator ? "CR separator" : "LF separator");
        std::mt19937 rng(crSeparator ? 104 : 103);
        std::wstring model;
        Text->Clear();
        Text->SetCRSeparator(crSeparator);
        const wchar_t sep = crSeparator ? L'\r' : L'\n';
        auto expected = [sep](const std::wstring& in, Policy policy) {
            std::wstring out;
            bool afterCR = false;
            for (wchar_t c : in) {
                if (policy == GMvStyledText::NLP_CompressCRLF && afterCR && c == L'\n') {
                    afterCR = false;
                    continue;
                }
                afterCR = c == L'\r';
                out += (c == L'\r' || c == L'\n') ? sep : c;
            }
            return out;
        };
        auto randomText = [&](unsigned n) {
            static const wchar_t alphabet[] = L"abcd\n\r";
            std::wstring s;
            for (unsigned i = 0; i < n; ++i) s += alphabet[rng() % 6];
            return s;
        };
        Text->SetText(L"");
        GMvTextFormat formats[3] = {GMvTextFormat(Heap), GMvTextFormat(Heap), GMvTextFormat(Heap)};
        formats[0].SetBold(true);
        formats[1].SetItalic(true);
        formats[2].SetUrl("http://a");
        GMvTextParagraphFormat indent;
        indent.SetIndent(5);
        for (int step = 0; step < 3000; ++step) {
            const unsigned len = Text->GetLength();
            const unsigned pos = unsigned(rng() % (len + 2));
            const unsigned op = rng() % 8;
            if (op <= 1) {
                const std::wstring s = randomText(1 + rng() % 6);
                const Policy policy = Policy(rng() % 2);
                const GMvTextFormat* tf = rng() % 2 ? &formats[rng() % 3] : nullptr;
                Text->InsertString(s.c_str(), pos, unsigned(s.size()), policy, tf);
                model.insert(std::min<size_t>(pos, model.size()), expected(s, policy));
            } else if (op == 2) {
                const std::wstring s = randomText(1 + rng() % 6);
                const Policy policy = Policy(rng() % 2);
                if (rng() % 2) {
                    Text->AppendString(s.c_str(), unsigned(s.size()), policy);
                } else {
                    const std::string narrow(s.begin(), s.end());  // ASCII only
                    Text->AppendString(narrow.c_str(), unsigned(narrow.size()), policy);
                }
                model += expected(s, policy);
            } else if (op <= 4) {
                const unsigned n = rng() % 5;
                Text->Remove(pos, n);
                if (pos < model.size()) model.erase(pos, n);
            } else if (op == 5) {
                const unsigned end = pos + rng() % 6;
                if (rng() % 3)
                    Text->SetTextFormat(formats[rng() % 3], pos, end);
                else
                    Text->SetParagraphFormat(indent, pos, end);
            } else if (op == 6) {
                GMvStyledText* piece = Text->CopyStyledText(pos, pos + rng() % 6);
                ASSERT_NE(piece, nullptr);
                const std::wstring pieceText = Whole(*piece);
                const unsigned at = unsigned(rng() % (len + 1));
                const unsigned count = rng() % 2 ? ~0u : unsigned(rng() % 4);
                const unsigned inserted = Text->InsertStyledText(*piece, at, count);
                ASSERT_EQ(inserted, std::min<unsigned>(unsigned(pieceText.size()), count)) << "step " << step;
                model.insert(std::min<size_t>(at, model.size()), pieceText.substr(0, inserted));
                piece->Release();
            } else if (rng() % 20 == 0) {
                Text->Remove(0, ~0u);
                model.clear();
            }
            ASSERT_NO_FATAL_FAILURE(CheckInvariants(*Text)) << "step " << step << " op " << op;
            ASSERT_EQ(Whole(*Text), model) << "step " << step << " op " << op;
        }
    }
}

}  // namespace
