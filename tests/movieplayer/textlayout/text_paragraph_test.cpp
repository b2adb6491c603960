#include <algorithm>
#include <string>
#include <vector>

#include "movieplayer/textlayout/text_allocator.h"
#include "movieplayer/textlayout/text_fixture.h"
#include "movieplayer/textlayout/text_paragraph.h"

namespace {

class TextParagraphTest : public TextHeapTest {
protected:
    void SetUp() override
    {
        TextHeapTest::SetUp();
        Allocator = new (Heap) GMvTextAllocator(Heap);
        ASSERT_NE(Allocator, nullptr);
    }
    void TearDown() override
    {
        for (GMvTextParagraph* p : Made) {
            p->GetTextBuffer().Free(Allocator);
            delete p;
        }
        Allocator->Release();
        TextHeapTest::TearDown();
    }
    GMvTextParagraph* Make(const wchar_t* text, GMvTextAllocator* allocator = nullptr)
    {
        GMvTextAllocator* a = allocator ? allocator : Allocator;
        GMvTextParagraph* p = a->AllocateParagraph();
        p->SetText(a, text, unsigned(wcslen(text)));
        Made.push_back(p);
        return p;
    }
    // What appending piece with format at the end comes to through the
    // general edits, which the shortcuts must match.
    void AppendByGeneralEdits(GMvTextParagraph* p, const wchar_t* piece, unsigned length, const GMvTextFormat& format,
                              bool endsLine)
    {
        const uint16_t counter = p->GetModCounter();
        p->RemoveTermNull();
        const unsigned end = p->GetLength();
        wchar_t* room = p->CreatePosition(Allocator, end, length);
        ASSERT_NE(room, nullptr);
        std::copy(piece, piece + length, room);
        p->SetTextFormat(Allocator, format, end, end + length);
        if (!endsLine) p->AppendTermNull(Allocator, &format);
        ASSERT_NE(p->GetModCounter(), counter);
    }
    // The same text and runs; the same interned formats (image formats,
    // each their own, only equal).
    static void ExpectSameRuns(const GMvTextParagraph& a, const GMvTextParagraph& b)
    {
        EXPECT_EQ(Text(a), Text(b));
        EXPECT_EQ(Runs(a), Runs(b));
        ASSERT_EQ(a.GetFormatRuns().Count(), b.GetFormatRuns().Count());
        for (unsigned k = 0; k < a.GetFormatRuns().Count(); ++k) {
            const GMvTextFormat* x = a.GetFormatRuns()[k].Data.GetPtr();
            const GMvTextFormat* y = b.GetFormatRuns()[k].Data.GetPtr();
            if (x && x->IsImageDescSet())
                EXPECT_TRUE(y && *x == *y) << k;
            else
                EXPECT_EQ(x, y) << k;
        }
    }
    GPtr<GMvTextFormat> Intern(void (*set)(GMvTextFormat&))
    {
        GMvTextFormat f(Heap);
        set(f);
        return GPtr<GMvTextFormat>::Adopt(Allocator->AllocateTextFormat(f));
    }
    static std::string Runs(const GMvTextParagraph& p)
    {
        std::string s;
        for (unsigned i = 0; i < p.GetFormatRuns().Count(); ++i) {
            const auto& r = p.GetFormatRuns()[i];
            s += "[" + std::to_string(r.Index) + "," + std::to_string(r.NextIndex()) + ")";
            s += r.Data && r.Data->IsBold() ? "B" : "";
            s += r.Data && r.Data->IsItalic() ? "I" : "";
        }
        return s;
    }
    static std::wstring Text(const GMvTextParagraph& p)
    {
        return std::wstring(p.GetText() ? p.GetText() : L"", p.GetSize());
    }

    GMvTextAllocator* Allocator = nullptr;
    std::vector<GMvTextParagraph*> Made;
};

TEST_F(TextParagraphTest, LengthCountsNewlinesButNotTheNull)
{
    GMvTextParagraph* line = Make(L"ab\n");
    EXPECT_EQ(line->GetLength(), 3u);
    EXPECT_TRUE(line->HasNewLine());
    EXPECT_FALSE(line->HasTermNull());
    GMvTextParagraph* last = Allocator->AllocateParagraph();
    Made.push_back(last);
    last->SetText(Allocator, L"ab\0", 3);  // cut at the stored 0
    EXPECT_EQ(last->GetSize(), 2u);
    last->AppendTermNull(Allocator, nullptr);
    EXPECT_EQ(last->GetSize(), 3u);
    EXPECT_EQ(last->GetLength(), 2u);
    EXPECT_TRUE(last->HasTermNull());
    EXPECT_NE(line->GetId(), last->GetId());

    GMvTextParagraph* cut = Make(L"");
    cut->SetText(Allocator, L"abc\0e", 5);
    EXPECT_EQ(Text(*cut), L"abc");
}

TEST_F(TextParagraphTest, TextBufferEdges)
{
    GMvTextParagraph::TextBuffer b;
    EXPECT_EQ(b.GetCharPtrAt(0), nullptr);
    ASSERT_TRUE(b.SetString(Allocator, "a\xC3\xA9\xF0\x9F\x98\x80", ~0u));
    ASSERT_EQ(b.GetSize(), 3u);
    EXPECT_EQ(*b.GetCharPtrAt(1), wchar_t(0xE9));
    EXPECT_EQ(*b.GetCharPtrAt(2), wchar_t(0xFFFD));
    EXPECT_EQ(b.GetCharPtrAt(3), nullptr);
    ASSERT_TRUE(b.SetString(Allocator, L"ab\r\n\n", ~0u));
    EXPECT_EQ(b.GetCapacity(), 5u);  // grown to exactly what is needed
    b.AppendTrailingNull(Allocator);
    EXPECT_EQ(b.GetSize(), 6u);
    b.StripTrailingNewLines();
    EXPECT_EQ(b.GetSize(), 3u);
    EXPECT_EQ(std::wstring(b.ToWStr(), 3), std::wstring(L"ab\0", 3));
    EXPECT_EQ(b.GetLength(), 2u);
    b.StripTrailingNull();
    EXPECT_EQ(b.GetSize(), 2u);
    b.Remove(5, 1);
    EXPECT_EQ(b.GetSize(), 2u);
    EXPECT_EQ(GMvTextParagraph::TextBuffer::StrChr(b.ToWStr(), 2, L'b'), 1);
    EXPECT_EQ(GMvTextParagraph::TextBuffer::StrChr(b.ToWStr(), 2, L'z'), -1);
    GMvTextParagraph::TextBuffer copy(b, Allocator);
    EXPECT_EQ(copy.GetCapacity(), 2u);
    EXPECT_EQ(GMemoryHeap::GetAllocHeap(copy.ToWStr()), Heap);
    copy.Free(Allocator);
    EXPECT_EQ(copy.ToWStr(), nullptr);
    b.Free(Allocator);
}

TEST_F(TextParagraphTest, RemoveAndShrink)
{
    struct Case {
        const wchar_t* Text;
        unsigned Start, End;
        const wchar_t* After;
    };
    const Case cases[] = {{L"abcdef", 2, 2, L"abcdef"},
                          {L"abcdef", 2, ~0u, L"ab"},
                          {L"abcdef", 1, 3, L"adef"},
                          {L"abc", 5, 9, L"abc"},
                          {L"abcdef", 4, 99, L"abcd"}};
    for (const Case& c : cases) {
        GMvTextParagraph* p = Make(c.Text);
        p->Remove(c.Start, c.End);
        EXPECT_EQ(Text(*p), c.After) << c.Start << " " << c.End;
    }
    GMvTextParagraph* p = Make(L"abcde");
    p->Shrink(100);
    EXPECT_EQ(p->GetSize(), 0u);
    // The null goes with the rest and leaves with a removal to the end.
    GMvTextParagraph* q = Make(L"abcd");
    q->AppendTermNull(Allocator, nullptr);
    q->Remove(2, ~0u);
    EXPECT_EQ(q->GetSize(), 2u);
    EXPECT_FALSE(q->HasTermNull());
}

TEST_F(TextParagraphTest, StretchFormatsMergeOverTheRuns)
{
    GPtr<GMvTextFormat> italic = Intern([](GMvTextFormat& f) { f.SetItalic(true); });
    GMvTextParagraph* p = Make(L"");
    p->InsertString(Allocator, L"0123456789", 0, 10, italic.GetPtr());
    ASSERT_EQ(Runs(*p), "[0,10)I");
    GMvTextFormat bold(Heap);
    bold.SetBold(true);
    const uint16_t before = p->GetModCounter();
    p->SetTextFormat(Allocator, bold, 2, 4);
    EXPECT_EQ(Runs(*p), "[0,2)I[2,4)BI[4,10)I");
    EXPECT_NE(p->GetModCounter(), before);
    GMvTextFormat* middle = p->GetFormatRuns()[1].Data.GetPtr();
    EXPECT_TRUE(Allocator->IsPooled(middle));
    EXPECT_NE(middle, italic.GetPtr());
    // The same again changes nothing; clearing it back joins the runs.
    p->SetTextFormat(Allocator, bold, 2, 4);
    EXPECT_EQ(Runs(*p), "[0,2)I[2,4)BI[4,10)I");
    GMvTextFormat notBold(Heap);
    notBold.SetBold(false);
    p->SetTextFormat(Allocator, notBold, 0, ~0u);
    EXPECT_EQ(Runs(*p), "[0,10)I");
    EXPECT_EQ(p->GetFormatRuns()[0].Data->GetPresentMask(), 0x0030);

    p->ClearTextFormat(3, 5);
    EXPECT_EQ(Runs(*p), "[0,3)I[5,10)I");
    EXPECT_EQ(p->GetTextFormatPtr(4), nullptr);
    EXPECT_EQ(p->GetTextFormatPtr(5), p->GetFormatRuns()[1].Data.GetPtr());
    // A gap gets exactly the format applied over it.
    p->SetTextFormat(Allocator, bold, 2, 6);
    EXPECT_EQ(Runs(*p), "[0,2)I[2,3)BI[3,5)B[5,6)BI[6,10)I");
}

TEST_F(TextParagraphTest, CommonFormatOfAStretch)
{
    GPtr<GMvTextFormat> bold = Intern([](GMvTextFormat& f) {
        f.SetBold(true);
        f.SetFontSize(12);
    });
    GPtr<GMvTextFormat> regular = Intern([](GMvTextFormat& f) {
        f.SetBold(false);
        f.SetFontSize(12);
    });
    GMvTextParagraph* p = Make(L"");
    p->InsertString(Allocator, L"0123456789", 0, 10, bold.GetPtr());
    p->InsertString(Allocator, L"0123456789", 10, 10, regular.GetPtr());
    struct Case {
        unsigned Start, End;
        uint16_t Mask;
    };
    const Case cases[] = {{8, 12, 0x0008}, {0, 10, 0x0018}, {12, 20, 0x0018}, {5, 3, 0}, {9, 10, 0x0018}};
    for (const Case& c : cases) EXPECT_EQ(p->GetTextFormat(c.Start, c.End).GetPresentMask(), c.Mask) << c.Start;
    EXPECT_TRUE(p->GetTextFormat(0, 10).IsBold());
}

TEST_F(TextParagraphTest, IteratorsWalkRunsAndGaps)
{
    GPtr<GMvTextFormat> bold = Intern([](GMvTextFormat& f) { f.SetBold(true); });
    GMvTextParagraph* p = Make(L"abcdefghij");
    p->GetFormatRuns().SetRange(2, 3, bold);
    p->GetFormatRuns().SetRange(7, 2, bold);
    std::string pieces;
    for (auto it = p->GetIterator(); !it.IsFinished(); ++it)
        pieces += "[" + std::to_string(it->Index) + "," + std::to_string(it->End()) + (it->pFormat ? ")B" : ")");
    EXPECT_EQ(pieces, "[0,2)[2,5)B[5,7)[7,9)B[9,10)");
    auto at = p->GetIteratorAt(6);
    EXPECT_EQ(at->Index, 5u);
    at.SetTextPos(8);
    EXPECT_EQ(at->Index, 9u);

    std::string formats;
    for (GMvTextParagraph::CharactersIterator it(p, 1); !it.IsFinished(); ++it) formats += it->pFormat ? 'B' : '.';
    EXPECT_EQ(formats, ".BBB..BB.");
    GMvTextParagraph::CharactersIterator end(p, 3);
    end += 20;
    EXPECT_TRUE(end.IsFinished());
    EXPECT_EQ(end->Character, 0);
    unsigned count = 1;
    EXPECT_EQ(end.GetRemainingTextPtr(&count), nullptr);
    EXPECT_EQ(count, 0u);
    GMvTextParagraph::CharactersIterator mid(p, 8);
    EXPECT_EQ(*mid.GetRemainingTextPtr(&count), L'i');
    EXPECT_EQ(count, 2u);
}

TEST_F(TextParagraphTest, CopiesCarryTheirFormatsIntoTheOtherAllocator)
{
    GPtr<GMvTextFormat> bold = Intern([](GMvTextFormat& f) { f.SetBold(true); });
    GPtr<GMvTextFormat> italic = Intern([](GMvTextFormat& f) { f.SetItalic(true); });
    GMvTextParagraph* src = Make(L"");
    src->InsertString(Allocator, L"abcd", 0, 4, bold.GetPtr());
    src->InsertString(Allocator, L"efgh", 4, 4, italic.GetPtr());
    GMvTextParagraphFormat pf;
    pf.SetIndent(7);
    src->SetFormat(Allocator, pf);

    GMvTextAllocator* other = new (Heap) GMvTextAllocator(Heap);
    Make(L"taken", other);  // ids of the two allocators now differ too
    const uint32_t id = other->GetNextParagraphId();
    GMvTextParagraph* copy = other->AllocateParagraph(*src);
    EXPECT_EQ(copy->GetId(), id);
    EXPECT_NE(copy->GetId(), src->GetId());
    EXPECT_EQ(copy->GetModCounter(), 0);
    EXPECT_EQ(Text(*copy), L"abcdefgh");
    EXPECT_EQ(Runs(*copy), "[0,4)B[4,8)I");
    EXPECT_NE(copy->GetFormatRuns()[0].Data.GetPtr(), bold.GetPtr());
    EXPECT_TRUE(other->IsPooled(copy->GetFormatRuns()[0].Data.GetPtr()));
    EXPECT_TRUE(other->IsPooled(copy->GetFormat()));
    EXPECT_EQ(copy->GetFormat()->GetIndent(), 7);

    // A stretch copied into the middle of a plain paragraph keeps its formats.
    GMvTextParagraph* dest = Make(L"XYZ", other);
    dest->Copy(other, *src, 2, 1, 4);
    EXPECT_EQ(Text(*dest), L"XcdefYZ");
    const auto& runs = dest->GetFormatRuns();
    ASSERT_EQ(runs.Count(), 2u);
    EXPECT_EQ(runs[0].Index, 1);
    EXPECT_EQ(runs[0].Length, 2u);
    EXPECT_TRUE(runs[0].Data->IsBold());
    EXPECT_EQ(runs[1].Length, 2u);
    EXPECT_TRUE(runs[1].Data->IsItalic());
    copy->GetTextBuffer().Free(other);
    delete copy;
    Made.pop_back();
    dest->GetTextBuffer().Free(other);
    delete dest;
    Made.back()->GetTextBuffer().Free(other);  // the paragraph "taken"
    delete Made.back();
    Made.pop_back();
    other->Release();
}

TEST_F(TextParagraphTest, TerminatingNullTakesTheLastRunsFormat)
{
    GPtr<GMvTextFormat> bold = Intern([](GMvTextFormat& f) { f.SetBold(true); });
    GMvTextFormat italic(Heap);
    italic.SetItalic(true);
    GMvTextParagraph* empty = Make(L"");
    empty->AppendTermNull(Allocator, &italic);
    EXPECT_EQ(Runs(*empty), "[0,1)I");
    empty->InsertString(Allocator, L"ab", 0, 2, bold.GetPtr());
    EXPECT_EQ(Text(*empty), std::wstring(L"ab\0", 3));
    EXPECT_EQ(Runs(*empty), "[0,3)B");
    empty->RemoveTermNull();
    EXPECT_EQ(Runs(*empty), "[0,2)B");
    EXPECT_FALSE(empty->HasTermNull());
}

// The shortcut for appending inside the last run must leave exactly what the
// general edits leave (text, runs and the interned format objects), and
// change nothing when it declines.
TEST_F(TextParagraphTest, AppendInLastRunMatchesTheGeneralEdits)
{
    GMvTextFormat bold(Heap), italic(Heap), none(Heap);
    bold.SetBold(true);
    italic.SetItalic(true);
    struct Case {
        const char* Name;
        void (*Build)(GMvTextParagraph*, GMvTextAllocator*, const GMvTextFormat&, const GMvTextFormat&);
        bool UseItalic;  // append with italic, else with bold
        bool Taken;
    };
    using A = GMvTextAllocator;
    using F = GMvTextFormat;
    const Case cases[] = {
        {"one run over text and terminator, same format",
         [](GMvTextParagraph* p, A* a, const F& b, const F&) {
             p->SetTextFormat(a, b, 0, 2);
             p->AppendTermNull(a, nullptr);
         },
         false, true},
        {"one run, a format that changes it",
         [](GMvTextParagraph* p, A* a, const F& b, const F&) {
             p->SetTextFormat(a, b, 0, 2);
             p->AppendTermNull(a, nullptr);
         },
         true, false},
        {"terminator in a gap",
         [](GMvTextParagraph* p, A* a, const F& b, const F&) {
             p->AppendTermNull(a, nullptr);
             p->SetTextFormat(a, b, 0, 2);
         },
         false, false},
        {"terminator in a run of its own",
         [](GMvTextParagraph* p, A* a, const F& b, const F& i) {
             p->AppendTermNull(a, nullptr);
             p->SetTextFormat(a, b, 0, 2);
             p->SetTextFormat(a, i, 2, 3);
         },
         true, false},
        {"no terminator", [](GMvTextParagraph* p, A* a, const F& b, const F&) { p->SetTextFormat(a, b, 0, 2); }, false,
         false},
        {"two runs, the last one goes on",
         [](GMvTextParagraph* p, A* a, const F& b, const F& i) {
             p->SetTextFormat(a, b, 0, 1);
             p->SetTextFormat(a, i, 1, 2);
             p->AppendTermNull(a, nullptr);
         },
         true, true},
    };
    for (const Case& c : cases)
        for (const bool endsLine : {false, true}) {
            SCOPED_TRACE(c.Name);
            SCOPED_TRACE(endsLine ? "ending the line" : "within the line");
            const wchar_t* piece = endsLine ? L"xy\n" : L"xyz";
            GMvTextParagraph* fast = Make(L"ab");
            GMvTextParagraph* general = Make(L"ab");
            c.Build(fast, Allocator, bold, italic);
            c.Build(general, Allocator, bold, italic);
            const GMvTextFormat& format = c.UseItalic ? italic : bold;
            const std::string runsBefore = Runs(*fast);
            const std::wstring textBefore = Text(*fast);
            const bool taken = fast->AppendInLastRun(Allocator, piece, 3, format, endsLine);
            EXPECT_EQ(taken, c.Taken);
            if (!taken) {
                EXPECT_EQ(Runs(*fast), runsBefore);
                EXPECT_EQ(Text(*fast), textBefore);
                continue;
            }
            AppendByGeneralEdits(general, piece, 3, format, endsLine);
            ExpectSameRuns(*fast, *general);
            EXPECT_EQ(fast->HasNewLine(), endsLine);
        }
    // The shortcut never applies with an empty format over an empty paragraph.
    GMvTextParagraph* empty = Make(L"");
    empty->AppendTermNull(Allocator, &none);
    EXPECT_FALSE(empty->AppendInLastRun(Allocator, L"xyz", 3, none));
}

// Starting a run at the end must leave what the general edits leave (the
// same formats, interned alike), and nothing changed when it declines.
TEST_F(TextParagraphTest, AppendNewRunMatchesTheGeneralEdits)
{
    GMvTextHTMLImageTagDesc* image = new GMvTextHTMLImageTagDesc;
    GMvTextFormat bold(Heap), italic(Heap), plainItalic(Heap), pictured(Heap);
    bold.SetBold(true);
    italic.SetItalic(true);
    plainItalic.SetBold(false);
    plainItalic.SetItalic(true);
    pictured.SetImageDesc(image);
    using A = GMvTextAllocator;
    using F = GMvTextFormat;
    struct Case {
        const char* Name;
        void (*Build)(GMvTextParagraph*, A*, const F& first, const F& second);
        const F* First;
        const F* Second;
        const F* Appended;
        bool Taken;
    };
    auto oneRun = [](GMvTextParagraph* p, A* a, const F& b, const F&) {
        p->SetTextFormat(a, b, 0, 2);
        p->AppendTermNull(a, nullptr);
    };
    auto twoRuns = [](GMvTextParagraph* p, A* a, const F& b, const F& i) {
        p->SetTextFormat(a, b, 0, 1);
        p->SetTextFormat(a, i, 1, 2);
        p->AppendTermNull(a, nullptr);
    };
    const Case cases[] = {
        {"one run, a format merged over it", oneRun, &bold, nullptr, &italic, true},
        {"one run, a format that sets all it sets", oneRun, &bold, nullptr, &plainItalic, true},
        {"one run, the same format", oneRun, &bold, nullptr, &bold, false},
        {"an image run", oneRun, &pictured, nullptr, &bold, true},
        {"an image over a run", oneRun, &bold, nullptr, &pictured, true},
        {"two runs, back to the first format", twoRuns, &bold, &italic, &bold, true},
        {"terminator in a gap",
         [](GMvTextParagraph* p, A* a, const F& b, const F&) {
             p->AppendTermNull(a, nullptr);
             p->SetTextFormat(a, b, 0, 2);
         },
         &bold, nullptr, &italic, false},
        {"terminator in a run of its own",
         [](GMvTextParagraph* p, A* a, const F& b, const F& i) {
             p->AppendTermNull(a, nullptr);
             p->SetTextFormat(a, b, 0, 2);
             p->SetTextFormat(a, i, 2, 3);
         },
         &bold, &italic, &bold, false},
        {"no terminator", [](GMvTextParagraph* p, A* a, const F& b, const F&) { p->SetTextFormat(a, b, 0, 2); }, &bold,
         nullptr, &italic, false},
    };
    for (const Case& c : cases)
        for (const bool endsLine : {false, true})
            for (const unsigned length : {1u, 3u}) {
                SCOPED_TRACE(c.Name);
                SCOPED_TRACE(endsLine ? "ending the line" : "within the line");
                SCOPED_TRACE(length);
                const wchar_t* piece = endsLine ? (length == 1 ? L"\n" : L"xy\n") : (length == 1 ? L"x" : L"xyz");
                GMvTextParagraph* fast = Make(L"ab");
                GMvTextParagraph* general = Make(L"ab");
                const F& second = c.Second ? *c.Second : *c.First;
                c.Build(fast, Allocator, *c.First, second);
                c.Build(general, Allocator, *c.First, second);
                const std::string runsBefore = Runs(*fast);
                const std::wstring textBefore = Text(*fast);
                const bool taken = fast->AppendNewRun(Allocator, piece, length, *c.Appended, endsLine);
                EXPECT_EQ(taken, c.Taken);
                if (!taken) {
                    EXPECT_EQ(Runs(*fast), runsBefore);
                    EXPECT_EQ(Text(*fast), textBefore);
                    continue;
                }
                AppendByGeneralEdits(general, piece, length, *c.Appended, endsLine);
                ExpectSameRuns(*fast, *general);
                EXPECT_EQ(fast->HasNewLine(), endsLine);
            }
    image->Release();
}

// Filling a line that holds only its terminator must leave what the general
// edits leave, and nothing changed when it declines.
TEST_F(TextParagraphTest, FillEmptyLineMatchesTheGeneralEdits)
{
    GMvTextFormat bold(Heap), italic(Heap);
    bold.SetBold(true);
    italic.SetItalic(true);
    struct Case {
        const char* Name;
        const wchar_t* Start;
        bool TerminatorFormat;  // the terminator gets bold, else lies in a gap
        bool UseItalic;         // fill with italic, else with bold
        bool Taken;
    };
    const Case cases[] = {
        {"terminator in the format asked for", L"", true, false, true},
        {"terminator in another format", L"", true, true, true},
        {"terminator in a gap", L"", false, false, false},
        {"a line with text", L"ab", true, false, false},
    };
    for (const Case& c : cases)
        for (const bool endsLine : {false, true}) {
            SCOPED_TRACE(c.Name);
            SCOPED_TRACE(endsLine ? "ending the line" : "within the line");
            const wchar_t* piece = endsLine ? L"xy\n" : L"xyz";
            GMvTextParagraph* fast = Make(c.Start);
            GMvTextParagraph* general = Make(c.Start);
            for (GMvTextParagraph* p : {fast, general})
                p->AppendTermNull(Allocator, c.TerminatorFormat ? &bold : nullptr);
            const GMvTextFormat& format = c.UseItalic ? italic : bold;
            const std::string runsBefore = Runs(*fast);
            const bool taken = fast->FillEmptyLine(Allocator, piece, 3, format, endsLine);
            EXPECT_EQ(taken, c.Taken);
            if (!taken) {
                EXPECT_EQ(Runs(*fast), runsBefore);
                EXPECT_EQ(Text(*fast), Text(*general));
                continue;
            }
            general->RemoveTermNull();
            wchar_t* room = general->CreatePosition(Allocator, 0, 3);
            ASSERT_NE(room, nullptr);
            std::copy(piece, piece + 3, room);
            general->SetTextFormat(Allocator, format, 0, 3);
            if (!endsLine) general->AppendTermNull(Allocator, &format);
            EXPECT_EQ(Text(*fast), Text(*general));
            EXPECT_EQ(Runs(*fast), Runs(*general));
            ASSERT_EQ(fast->GetFormatRuns().Count(), 1u);
            ASSERT_EQ(general->GetFormatRuns().Count(), 1u);
            EXPECT_EQ(fast->GetFormatRuns()[0].Data.GetPtr(), general->GetFormatRuns()[0].Data.GetPtr());
        }
}

// Appending piece by piece leaves slack, so the text is not copied for
// every piece; a text set at once fits exactly.
TEST_F(TextParagraphTest, PiecewiseGrowthLeavesRoom)
{
    GMvTextParagraph::TextBuffer b;
    ASSERT_TRUE(b.SetString(Allocator, L"abcd", ~0u));
    EXPECT_EQ(b.GetCapacity(), 4u);
    std::wstring expected = L"abcd";
    unsigned reallocations = 0;
    for (int i = 0; i < 200; ++i) {
        const unsigned before = b.GetCapacity();
        wchar_t* room = b.CreatePosition(Allocator, b.GetSize(), 3);
        ASSERT_NE(room, nullptr);
        room[0] = L'x';
        room[1] = wchar_t(L'0' + i % 10);
        room[2] = L'y';
        expected += room[0];
        expected += room[1];
        expected += room[2];
        if (b.GetCapacity() != before) ++reallocations;
        ASSERT_GE(b.GetCapacity(), b.GetSize());
    }
    EXPECT_EQ(std::wstring(b.ToWStr(), b.GetSize()), expected);
    EXPECT_LE(reallocations, 12u);
    b.Free(Allocator);
}

}  // namespace
