#pragma once

#include <string>
#include <vector>

#include "movieplayer/textlayout/css.h"
#include "movieplayer/textlayout/styled_text.h"
#include "movieplayer/textlayout/text_fixture.h"

// A styled text on a movie heap with its allocator, and views of what the
// HTML reader made of it.
class HtmlTest : public TextHeapTest {
protected:
    void SetUp() override
    {
        TextHeapTest::SetUp();
        Allocator = new (Heap) GMvTextAllocator(Heap);
        Text = New();
    }
    void TearDown() override
    {
        for (GMvStyledText* t : Made) t->Release();
        Allocator->Release();
        TextHeapTest::TearDown();
    }
    GMvStyledText* New()
    {
        GMvStyledText* t = new (Heap) GMvStyledText(Allocator);
        Made.push_back(t);
        // As a text field starts: every character attribute set.
        GMvTextFormat f(Heap);
        f.InitByDefaultValues();
        t->SetDefaultTextFormat(f);
        return t;
    }

    class RecordingLog : public GMvTextLog {
    public:
        void LogWarning(const char* message) override { Messages.push_back(message); }
        std::vector<std::string> Messages;
    };

    // Each paragraph's stored characters, the terminating null shown as '$'.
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
    static std::wstring Whole(const GMvStyledText& t)
    {
        GMvWStringBuffer b;
        t.GetText(&b);
        return b.ToWStr() ? std::wstring(b.ToWStr(), b.GetLength()) : std::wstring();
    }
    static const GMvTextFormat* FormatAt(const GMvStyledText& t, unsigned pos)
    {
        const GMvTextFormat* f = nullptr;
        t.GetTextAndParagraphFormat(&f, nullptr, pos);
        return f;
    }
    static const GMvTextParagraphFormat* ParagraphFormatAt(const GMvStyledText& t, unsigned pos)
    {
        const GMvTextParagraphFormat* f = nullptr;
        t.GetTextAndParagraphFormat(nullptr, &f, pos);
        return f;
    }
    // One letter per character of the text: 'b' bold, 'n' not bold.
    static std::string BoldMap(const GMvStyledText& t)
    {
        std::string out;
        for (unsigned i = 0; i < t.GetLength(); ++i) out += FormatAt(t, i)->IsBold() ? 'b' : 'n';
        return out;
    }

    GMvTextAllocator* Allocator = nullptr;
    GMvStyledText* Text = nullptr;
    std::vector<GMvStyledText*> Made;
    RecordingLog Log;
};
