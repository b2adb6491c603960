#include "movieplayer/loader/text_clipboard.h"

#include "movieplayer/kernel/gstring.h"

void GMvTextClipboard::ReportStore()
{
    static const wchar_t empty[1] = {0};
    const wchar_t* text = PlainText.ToWStr();
    const unsigned length = text ? PlainText.GetLength() : 0;
    OnTextStore(text && length ? text : empty, length);
}

void GMvTextClipboard::SetText(const GString& utf8)
{
    ReleaseStyledText();
    PlainText.SetString(utf8.ToCStr(), utf8.GetSize());
    ReportStore();
}

void GMvTextClipboard::SetText(const wchar_t* text, unsigned length)
{
    ReleaseStyledText();
    SetPlainText(text, length);
}

void GMvTextClipboard::SetPlainText(const wchar_t* text, unsigned length)
{
    PlainText.SetString(text, text ? length : 0);
    ReportStore();
}
