#pragma once

// The text an input method is still composing: shown inside the field at
// its position, laid out with the paragraph that holds that position, but
// not part of the document until the field commits it. Holds a caret offset
// inside it and up to ten clause highlights in five style categories.

#include <cstdint>
#include <memory>

#include "movieplayer/kernel/refcount.h"
#include "movieplayer/textlayout/text_highlighter.h"
#include "movieplayer/textlayout/text_paragraph.h"

class GMvTextEditorKit;
class GMvTextAllocator;
class GMvTextFormat;

// One highlight style per input-method category, with a presence bit each.
struct GMvTextIMEStyle {
    enum Category : unsigned {
        SC_CompositionSegment = 0,
        SC_ClauseSegment = 1,
        SC_ConvertedSegment = 2,
        SC_PhraseLengthAdj = 3,
        SC_LowConfSegment = 4,
        SC_MaxNum = 5,
    };

    GMvTextHighlightInfo HighlightStyles[SC_MaxNum];
    uint8_t PresenceMask = 0;

    void SetElement(Category c, const GMvTextHighlightInfo& style)
    {
        if (c >= SC_MaxNum) return;
        HighlightStyles[c] = style;
        PresenceMask = uint8_t(PresenceMask | (1u << c));
    }
    bool HasElement(Category c) const { return c < SC_MaxNum && (PresenceMask & (1u << c)) != 0; }
    const GMvTextHighlightInfo& GetElement(Category c) const { return HighlightStyles[c < SC_MaxNum ? unsigned(c) : 0u]; }
};

class GMvTextCompositionString : public GRefCountBaseNTS<GMvTextCompositionString, 324> {
public:
    static constexpr unsigned MaxClauses = 10;

    // Made by the editor kit, which keeps it; the kit pointer is not counted.
    explicit GMvTextCompositionString(GMvTextEditorKit* kit);
    ~GMvTextCompositionString() override;
    GMvTextCompositionString(const GMvTextCompositionString&) = delete;
    GMvTextCompositionString& operator=(const GMvTextCompositionString&) = delete;

    static GMvTextIMEStyle GetDefaultStyles();
    // Takes the categories whose presence bits are set in styles.
    void UseStyles(const GMvTextIMEStyle& styles);
    const GMvTextIMEStyle& GetStyles() const { return Styles; }

    // A length of all ones means up to the terminating zero.
    void SetText(const wchar_t* text, unsigned length = ~0u);
    const wchar_t* GetText() const { return pParagraph ? pParagraph->GetText() : nullptr; }
    unsigned GetLength() const { return pParagraph ? pParagraph->GetLength() : 0; }
    const GMvTextParagraph* GetParagraph() const { return pParagraph.get(); }
    const GMvTextFormat* GetDefaultFormat() const { return pDefaultFormat.GetPtr(); }

    unsigned GetPosition() const { return Position; }
    void SetPosition(unsigned pos);
    unsigned GetCursorPosition() const { return CursorPos; }
    void SetCursorPosition(unsigned offset);

    // Ignored once all ten clause highlights are in use.
    void HighlightText(unsigned offset, unsigned length, GMvTextIMEStyle::Category category);
    void ClearHighlighting();
    bool HasHighlighting() const { return Highlighted; }
    unsigned GetHighlightCount() const { return HighlightsUsed; }
    uint32_t GetHighlightId(unsigned i) const { return i < MaxClauses ? HighlightIds[i] : 0; }

    // The document paragraph that holds the position, or null.
    GMvTextParagraph* GetSourceParagraph() const;
    // Has the view lay the source paragraph out again.
    void Reformat();

    // The kit went away or dropped this string.
    void DetachKit();

private:
    GMvTextHighlighter* Highlighter() const;

    GPtr<GMvTextFormat> pDefaultFormat;
    GMvTextEditorKit* pKit;
    GPtr<GMvTextAllocator> pAllocator;
    std::unique_ptr<GMvTextParagraph> pParagraph;
    unsigned Position = 0;
    unsigned CursorPos = 0;
    bool Highlighted = false;
    GMvTextIMEStyle Styles;
    uint32_t HighlightIds[MaxClauses] = {};
    unsigned HighlightsUsed = 0;
};
