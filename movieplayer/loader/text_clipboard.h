#pragma once

// The clipboard shared by every text field a loader makes: plain text, plus
// an optional styled copy so formatting survives copy and paste between
// fields. The styled copy is built by the text layer, which sits above the
// loader, so the clipboard only keeps it alive through this base.

#include "movieplayer/kernel/refcount.h"
#include "movieplayer/kernel/utf8_util.h"

class GString;

class GMvTextClipboardStyledData : public GRefCountBase<GMvTextClipboardStyledData, 2> {
public:
    ~GMvTextClipboardStyledData() override = default;
};

class GMvTextClipboard : public GMvState {
public:
    static constexpr GMvState::StateType StateTypeNumber = GMvState_TextClipboard;

    GMvTextClipboard() : GMvState(StateTypeNumber) {}
    ~GMvTextClipboard() override = default;

    // Both SetText forms drop the styled copy.
    void SetText(const GString& utf8);
    void SetText(const wchar_t* text, unsigned length);
    // Keeps the styled copy; a length of all ones means up to the terminating zero.
    void SetPlainText(const wchar_t* text, unsigned length);

    const GMvWStringBuffer& GetText() const { return PlainText; }

    // Keeps the plain text and does not report a store.
    void SetStyledData(GMvTextClipboardStyledData* data) { pStyled = data; }
    GMvTextClipboardStyledData* GetStyledData() const { return pStyled.GetPtr(); }
    void ReleaseStyledText() { pStyled = nullptr; }

    // Called after every change of the plain text with its characters (never
    // null) and count; a host may mirror them to a system clipboard.
    virtual void OnTextStore(const wchar_t* /*text*/, unsigned /*length*/) {}

private:
    void ReportStore();

    GMvWStringBuffer PlainText;
    GPtr<GMvTextClipboardStyledData> pStyled;
};
