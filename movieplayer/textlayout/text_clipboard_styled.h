#pragma once

// The styled half of the loader's text clipboard. The copy always belongs to
// the clipboard alone: a deep copy over a text allocator of its own on the
// global heap whose formats hold no font handle, so it shares no format pool
// with the field it came from and keeps no movie's fonts alive.

#include "movieplayer/kernel/refcount.h"
#include "movieplayer/loader/text_clipboard.h"
#include "movieplayer/textlayout/styled_text.h"
#include "movieplayer/textlayout/text_allocator.h"

class GMvClipboardStyledText : public GMvTextClipboardStyledData {
public:
    GPtr<GMvTextAllocator> pAllocator;
    GPtr<GMvStyledText> pText;
};

namespace GMvTextClipboardStyle {
// Replaces the styled copy with a copy of all of source (null: none); the
// plain text stays and no store is reported. False when memory ran out.
bool SetStyledText(GMvTextClipboard* clipboard, const GMvStyledText* source);
// What a copy with formatting does: plain text (dropping the old styled
// copy), then the styled copy.
bool SetTextAndStyledText(GMvTextClipboard* clipboard, const wchar_t* text, unsigned length,
                          const GMvStyledText* source);
// The styled copy, or null.
GMvStyledText* GetStyledText(const GMvTextClipboard* clipboard);
}  // namespace GMvTextClipboardStyle
