#include "movieplayer/textlayout/text_clipboard_styled.h"

#include "movieplayer/textlayout/text_log.h"

bool GMvTextClipboardStyle::SetStyledText(GMvTextClipboard* clipboard, const GMvStyledText* source)
{
    if (!clipboard) return false;
    clipboard->ReleaseStyledText();
    if (!source || !GMemory::pGlobalHeap) return source == nullptr;
    GPtr<GMvClipboardStyledText> data = GPtr<GMvClipboardStyledText>::Adopt(new GMvClipboardStyledText());
    if (!data) return false;
    data->pAllocator = GPtr<GMvTextAllocator>::Adopt(
        new GMvTextAllocator(GMemory::pGlobalHeap, GMvTextAllocator::Flags_StripFontHandles));
    if (!data->pAllocator) return false;
    data->pText = GPtr<GMvStyledText>::Adopt(new GMvStyledText(data->pAllocator.GetPtr()));
    if (!data->pText) return false;
    source->CopyStyledText(data->pText.GetPtr(), 0, GMvStyledText::NoPosition);
    clipboard->SetStyledData(data.GetPtr());
    return true;
}

bool GMvTextClipboardStyle::SetTextAndStyledText(GMvTextClipboard* clipboard, const wchar_t* text, unsigned length,
                                                 const GMvStyledText* source)
{
    if (!clipboard) return false;
    clipboard->SetText(text, length);
    return SetStyledText(clipboard, source);
}

GMvStyledText* GMvTextClipboardStyle::GetStyledText(const GMvTextClipboard* clipboard)
{
    if (!clipboard) return nullptr;
    auto* data = dynamic_cast<GMvClipboardStyledText*>(clipboard->GetStyledData());
    return data ? data->pText.GetPtr() : nullptr;
}
