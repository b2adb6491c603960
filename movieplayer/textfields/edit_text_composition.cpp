// What the input-method manager and the host ask of a field: the inline
// composition, replacing text as typing would, the field's font, the caret
// rectangle and the selection colours.
#include <cwchar>
#include <string>

#include "movieplayer/fonts/font_resource.h"
#include "movieplayer/loader/binding.h"
#include "movieplayer/loader/log.h"
#include "movieplayer/movie/movie_root.h"
#include "movieplayer/textfields/as_text_field.h"
#include "movieplayer/textfields/edit_text_character.h"
#include "movieplayer/textlayout/text_editor_kit.h"

namespace {

GMvTextCompositionString* FieldComposition(GMvTextDocView* doc)
{
    GMvTextEditorKit* kit = GMvTextEditorKit::Of(*doc);
    return kit ? kit->GetCompositionString() : nullptr;
}

}  // namespace

void GMvEditTextCharacter::CreateCompositionString()
{
    GMvTextEditorKit* kit = GMvTextEditorKit::Of(*pDocument);
    if (!kit) return;
    GMvTextCompositionString* cs = kit->CreateCompositionString();
    if (!cs) return;
    // A field without a script object keeps the composition's own defaults.
    if (auto* object = dynamic_cast<GASTextFieldObject*>(pASObject.GetPtr()))
        if (const GMvTextIMEStyle* styles = object->GetIMECompositionStringStyles()) cs->UseStyles(*styles);
    cs->SetText(L"", 0);
    cs->SetPosition(kit->GetCursorPos());
    SetDirtyFlag();
}

void GMvEditTextCharacter::ClearCompositionString()
{
    if (!GMvTextEditorKit::Of(*pDocument)) return;
    if (GMvTextCompositionString* cs = FieldComposition(pDocument.GetPtr())) {
        cs->SetText(L"", 0);
        cs->SetPosition(0);
    }
    SetDirtyFlag();
}

void GMvEditTextCharacter::ReleaseCompositionString()
{
    GMvTextEditorKit* kit = GMvTextEditorKit::Of(*pDocument);
    if (!kit) return;
    kit->ReleaseCompositionString();
    SetDirtyFlag();
}

void GMvEditTextCharacter::CommitCompositionString(const wchar_t* text, unsigned length)
{
    GMvTextEditorKit* kit = GMvTextEditorKit::Of(*pDocument);
    GMvTextCompositionString* cs = FieldComposition(pDocument.GetPtr());
    if (!kit || !cs) return;
    // The composition's own text is about to be emptied: keep a copy.
    std::wstring own;
    if (!text) {
        if (cs->GetText()) own.assign(cs->GetText(), cs->GetLength());
        text = own.c_str();
        length = unsigned(own.size());
    } else if (length == ~0u) {
        length = unsigned(std::wcslen(text));
    }
    const unsigned docLength = pDocument->GetLength();
    if (const unsigned max = pDocument->GetMaxLength()) {
        if (docLength >= max)
            length = 0;
        else if (length > max - docLength)
            length = max - docLength;
    }
    if (cs->GetPosition() != kit->GetCursorPos()) cs->SetPosition(kit->GetCursorPos());
    const unsigned pos = cs->GetPosition();
    if (length > 0)
        pDocument->GetStyledText()->InsertString(text, pos, length, GMvStyledText::NLP_ReplaceCRLF,
                                                 cs->GetDefaultFormat(),
                                                 pDocument->GetStyledText()->GetDefaultParagraphFormat());
    cs->SetText(L"", 0);
    cs->SetPosition(pos + length);
    kit->SetCursorPos(pos + length, false);
    OnEditorChanged();
}

void GMvEditTextCharacter::SetCompositionStringText(const wchar_t* text, unsigned length)
{
    GMvTextCompositionString* cs = FieldComposition(pDocument.GetPtr());
    if (!cs) return;
    cs->SetText(text ? text : L"", text ? length : 0);
    SetDirtyFlag();
}

void GMvEditTextCharacter::SetCompositionStringPosition(unsigned pos)
{
    GMvTextCompositionString* cs = FieldComposition(pDocument.GetPtr());
    if (!cs) return;
    cs->SetPosition(pos);
    SetDirtyFlag();
}

unsigned GMvEditTextCharacter::GetCompositionStringPosition() const
{
    const GMvTextCompositionString* cs = FieldComposition(pDocument.GetPtr());
    return cs ? cs->GetPosition() : ~0u;
}

unsigned GMvEditTextCharacter::GetCompositionStringLength() const
{
    const GMvTextCompositionString* cs = FieldComposition(pDocument.GetPtr());
    return cs ? cs->GetLength() : 0u;
}

void GMvEditTextCharacter::SetCursorInCompositionString(unsigned offset)
{
    GMvTextCompositionString* cs = FieldComposition(pDocument.GetPtr());
    if (!cs) return;
    cs->SetCursorPosition(offset);
    SetDirtyFlag();
}

void GMvEditTextCharacter::HighlightCompositionStringText(unsigned offset, unsigned length,
                                                          GMvTextIMEStyle::Category category)
{
    GMvTextCompositionString* cs = FieldComposition(pDocument.GetPtr());
    if (!cs) return;
    cs->HighlightText(offset, length, category);
    SetDirtyFlag();
}

void GMvEditTextCharacter::ReplaceText(const wchar_t* text, unsigned begin, unsigned end, unsigned length)
{
    GMvTextEditorKit* kit = GMvTextEditorKit::Of(*pDocument);
    if (!kit) return;
    pDocument->ReplaceText(text ? text : L"", begin, end, text ? length : 0);
    const unsigned newLength = pDocument->GetLength();
    if (kit->GetCursorPos() > newLength) kit->SetCursorPos(newLength, false);
    OnEditorChanged();
}

GMvFontResource* GMvEditTextCharacter::GetFontResource()
{
    if (!pDef || pDef->FontId == 0) return nullptr;
    GMvResource* res = ResolveFont();
    const unsigned code = res ? res->GetResourceTypeCode() : 0;
    if (res && code >= 0x0200 && code <= 0x02FF) return static_cast<GMvFontResource*>(res);
    GMvLog* log = pMovieRoot ? pMovieRoot->GetSpriteLog() : nullptr;
    if (log) {
        if (res)
            log->LogError("Error: Font id = %d is referring to non-font resource in text field id = %d, def text = '%s'\n",
                          int(pDef->FontId), int(GetId()), pDef->DefaultText.ToCStr());
        else
            log->LogError("Error: Resource for font id = %d is not found in text field id = %d, def text = '%s'\n",
                          int(pDef->FontId), int(GetId()), pDef->DefaultText.ToCStr());
    }
    return nullptr;
}

GRect<float> GMvEditTextCharacter::GetCursorBounds(unsigned pos, float* hScroll, float* vScroll)
{
    GRect<float> rect(0, 0, 0, 0);
    GMvTextEditorKit* kit = GMvTextEditorKit::Of(*pDocument);
    if (kit && kit->CalcCursorRectOnScreen(pos, &rect)) {
        if (hScroll) *hScroll = float(pDocument->GetHScrollOffset());
        if (vScroll) *vScroll = float(pDocument->GetVScrollOffset());
        return rect;
    }
    if (hScroll) *hScroll = 0;
    if (vScroll) *vScroll = 0;
    return GRect<float>(0, 0, 0, 0);
}

uint32_t GMvEditTextCharacter::GetSelectedTextColor() const
{
    GMvTextEditorKit* kit = GMvTextEditorKit::Of(*pDocument);
    return kit ? kit->GetActiveSelectionText().Raw : 0xFFFFFFFFu;
}

uint32_t GMvEditTextCharacter::GetSelectedBackgroundColor() const
{
    GMvTextEditorKit* kit = GMvTextEditorKit::Of(*pDocument);
    return kit ? kit->GetActiveSelectionBackground().Raw : 0xFF000000u;
}
