#include "movieplayer/textlayout/composition_string.h"

#include "movieplayer/textlayout/styled_text.h"
#include "movieplayer/textlayout/text_allocator.h"
#include "movieplayer/textlayout/text_doc_view.h"
#include "movieplayer/textlayout/text_editor_kit.h"

GMvTextCompositionString::GMvTextCompositionString(GMvTextEditorKit* kit) : pKit(kit)
{
    Styles = GetDefaultStyles();
    GMvTextDocView* view = kit ? kit->GetDocument() : nullptr;
    GMvStyledText* doc = view ? view->GetStyledText() : nullptr;
    if (doc) pAllocator = doc->GetAllocator();
    if (!pAllocator) return;
    const GMvTextFormat* def = doc->GetDefaultTextFormat();
    pDefaultFormat = GPtr<GMvTextFormat>::Adopt(
        pAllocator->AllocateTextFormat(def ? *def : pAllocator->GetEmptyTextFormat()));
    pParagraph.reset(new GMvTextParagraph(pAllocator.GetPtr()));
    if (pParagraph) pParagraph->AppendTermNull(pAllocator.GetPtr(), pDefaultFormat.GetPtr());
    if (GMvTextHighlighter* h = Highlighter()) {
        for (unsigned i = 0; i < MaxClauses; ++i) {
            GMvTextHighlightDesc d(0, 0);
            d.Offset = 0;
            HighlightIds[i] = h->CreateNewHighlighter(&d) ? d.Id : 0;
        }
    }
}

GMvTextCompositionString::~GMvTextCompositionString()
{
    DetachKit();
    if (pParagraph && pAllocator) pParagraph->GetTextBuffer().Free(pAllocator.GetPtr());
    pParagraph.reset();
    pDefaultFormat = nullptr;
    pAllocator = nullptr;
}

void GMvTextCompositionString::DetachKit()
{
    if (GMvTextHighlighter* h = Highlighter()) {
        for (uint32_t& id : HighlightIds) {
            if (id) h->FreeHighlighter(id);
            id = 0;
        }
        pKit->GetDocument()->UpdateHighlight();
    }
    HighlightsUsed = 0;
    pKit = nullptr;
}

GMvTextHighlighter* GMvTextCompositionString::Highlighter() const
{
    GMvTextDocView* view = pKit ? pKit->GetDocument() : nullptr;
    return view ? view->CreateHighlighterManager() : nullptr;
}

GMvTextIMEStyle GMvTextCompositionString::GetDefaultStyles()
{
    GMvTextIMEStyle s;
    GMvTextHighlightInfo info;
    info.SetUnderlineStyle(GMvTextHighlightInfo::Underline_Dotted);
    s.SetElement(GMvTextIMEStyle::SC_CompositionSegment, info);
    info = GMvTextHighlightInfo();
    info.SetUnderlineStyle(GMvTextHighlightInfo::Underline_Thick);
    s.SetElement(GMvTextIMEStyle::SC_ClauseSegment, info);
    info = GMvTextHighlightInfo();
    info.SetUnderlineStyle(GMvTextHighlightInfo::Underline_Single);
    s.SetElement(GMvTextIMEStyle::SC_ConvertedSegment, info);
    info = GMvTextHighlightInfo();
    info.SetBackgroundColor(GColor(0xFF000000u));
    info.SetTextColor(GColor(0xFFFFFFFFu));
    s.SetElement(GMvTextIMEStyle::SC_PhraseLengthAdj, info);
    info = GMvTextHighlightInfo();
    info.SetUnderlineStyle(GMvTextHighlightInfo::Underline_Single);
    info.SetUnderlineColor(GColor(0x0000FF00u));
    s.SetElement(GMvTextIMEStyle::SC_LowConfSegment, info);
    return s;
}

void GMvTextCompositionString::UseStyles(const GMvTextIMEStyle& styles)
{
    for (unsigned c = 0; c < GMvTextIMEStyle::SC_MaxNum; ++c) {
        const auto cat = GMvTextIMEStyle::Category(c);
        if (styles.HasElement(cat)) Styles.SetElement(cat, styles.GetElement(cat));
    }
}

void GMvTextCompositionString::SetText(const wchar_t* text, unsigned length)
{
    ClearHighlighting();
    if (!pParagraph || !pAllocator) return;
    if (!text) length = 0;
    if (length == ~0u) length = GMvTextParagraph::TextBuffer::StrLen(text);
    pParagraph->Clear();
    if (length) {
        pParagraph->SetText(pAllocator.GetPtr(), text, length);
        if (pDefaultFormat) pParagraph->SetTextFormat(pAllocator.GetPtr(), *pDefaultFormat, 0, length);
    }
    pParagraph->AppendTermNull(pAllocator.GetPtr(), pDefaultFormat.GetPtr());
    Reformat();
}

void GMvTextCompositionString::SetPosition(unsigned pos)
{
    // The paragraph it leaves is laid out again too, or it would keep
    // showing the composed characters.
    if (pos != Position) Reformat();
    Position = pos;
    Reformat();
}

void GMvTextCompositionString::SetCursorPosition(unsigned offset)
{
    CursorPos = offset;
    if (!pKit) return;
    pKit->InvalidateCursorCache();
    pKit->ResetBlink(true, false);
    pKit->ScrollToPosition(Position + offset, false, pKit->IsWideCursor());
}

void GMvTextCompositionString::HighlightText(unsigned offset, unsigned length, GMvTextIMEStyle::Category category)
{
    Highlighted = true;
    if (HighlightsUsed >= MaxClauses) return;
    GMvTextHighlighter* h = Highlighter();
    if (!h) return;
    GMvTextHighlightDesc* d = h->GetHighlighterPtr(HighlightIds[HighlightsUsed]);
    ++HighlightsUsed;
    if (!d) return;
    d->StartPos = Position;
    d->Offset = int32_t(offset);
    d->Length = length;
    d->Info = Styles.GetElement(category);
    pKit->GetDocument()->UpdateHighlight();
    if (length != 0) {
        // The clause's start wins when both ends do not fit.
        pKit->ScrollToPosition(Position + offset + length, false, pKit->IsWideCursor());
        pKit->ScrollToPosition(Position + offset, false, pKit->IsWideCursor());
    }
}

void GMvTextCompositionString::ClearHighlighting()
{
    Highlighted = false;
    if (GMvTextHighlighter* h = Highlighter()) {
        for (unsigned i = 0; i < HighlightsUsed; ++i) {
            if (GMvTextHighlightDesc* d = h->GetHighlighterPtr(HighlightIds[i])) {
                d->StartPos = 0;
                d->Length = 0;
            }
        }
        if (HighlightsUsed) pKit->GetDocument()->UpdateHighlight();
    }
    HighlightsUsed = 0;
}

GMvTextParagraph* GMvTextCompositionString::GetSourceParagraph() const
{
    GMvTextDocView* view = pKit ? pKit->GetDocument() : nullptr;
    return view ? view->GetParagraphAt(Position) : nullptr;
}

void GMvTextCompositionString::Reformat()
{
    GMvTextParagraph* p = GetSourceParagraph();
    if (!p) return;
    p->MarkChanged();
    pKit->GetDocument()->OnDocumentChanged(0);
}
