#pragma once

// The view behind every text field and draw-text object: it owns a styled
// text, formats it lazily into a line buffer inside its view rectangle, keeps
// the scroll state and answers the geometric questions about the lines.

#include <cstdint>
#include <memory>
#include <vector>

#include "movieplayer/binding/font_manager.h"
#include "movieplayer/shape/drawing_context.h"
#include "movieplayer/textlayout/image_substitutor.h"
#include "movieplayer/textlayout/styled_text.h"
#include "movieplayer/textlayout/text_filter.h"
#include "movieplayer/textlayout/text_highlighter.h"
#include "movieplayer/textlayout/text_line_buffer.h"
#include "movieplayer/textlayout/text_log.h"

class GMvParagraphFormatter;
struct GMvDisplayContext;

// Nearest whole twip, halves away from zero; out-of-range values saturate
// and NaN gives 0.
inline int AlignTwipsToPixel(float v)
{
    const double d = v > 0 ? double(v) + 0.5 : double(v) - 0.5;
    if (!(d == d)) return 0;
    if (d >= 2147483647.0) return 2147483647;
    if (d <= -2147483648.0) return -2147483647 - 1;
    return int(d);
}
// Sums of lengths: huge text must not overflow the running positions.
inline int GMvSatTwips(int64_t v)
{
    return v > 0x3FFFFFFF ? 0x3FFFFFFF : v < -0x3FFFFFFF ? -0x3FFFFFFF : int(v);
}
inline int RoundTwips(float v)
{
    return AlignTwipsToPixel(v);
}
inline int RoundTwips(int v)
{
    return v;
}

class GMvTextDocView : public GRefCountBaseNTS<GMvTextDocView, 324> {
public:
    static constexpr unsigned NoPosition = ~0u;
    static constexpr int TextInset = 40;  // twips between the view and the text rectangle
    using ImageSubstitutor = GMvTextImageSubstitutor;

    // What a line-formatting listener sees of the line being built; twips.
    struct LineFormatDesc {
        const wchar_t* TextChars = nullptr;
        unsigned TextLength = 0;
        float* CharWidths = nullptr;
        unsigned LineStart = 0;
        unsigned LineCharCount = 0;
        float AvailableWidth = 0;
        float LineWidth = 0;
        float WidthBeforeBreak = 0;
        float HyphenWidth = 0;
        uint8_t LineAlignment = 0;  // 0 left, 1 right, 2 center, 3 justify
        unsigned BreakPoint = 0;
        bool InsertHyphen = false;
    };

    struct LineMetrics {
        uint32_t Width = 0, Height = 0, Ascent = 0, Descent = 0;
        int32_t FirstCharXOffset = 0;
        int32_t Leading = 0;
    };

    // The owner's callbacks.
    class DocumentListener : public GRefCountBaseNTS<DocumentListener, 324> {
    public:
        enum HandlerBits : uint8_t {
            Mask_OnLineFormat = 0x01,
            Mask_OnScroll = 0x02,
            Mask_OnMaxScrollChanged = 0x04,
            Mask_OnChanged = 0x08,
        };
        explicit DocumentListener(uint8_t mask = 0) : HandlersMask(mask) {}
        virtual bool View_OnLineFormat(GMvTextDocView&, LineFormatDesc&) { return false; }
        virtual void View_OnHScroll(GMvTextDocView&, unsigned) {}
        virtual void View_OnVScroll(GMvTextDocView&, unsigned) {}
        virtual void View_OnMaxScrollChanged(GMvTextDocView&) {}
        virtual void View_OnChanged(GMvTextDocView&) {}
        // A formatting pass laid out this many characters anew.
        virtual void View_OnFormatted(GMvTextDocView&, uint64_t) {}
        // From the editor attached to the view, if any.
        virtual unsigned Editor_OnKey(unsigned keyCode) { return keyCode; }
        virtual wchar_t Editor_OnCharacter(wchar_t ch) { return ch; }
        virtual void Editor_OnChanged() {}
        virtual GString GetCharacterPath() { return GString(); }

        uint8_t HandlersMask;
    };

    // What makes the view editable. The editor sits above the view and
    // attaches itself; the view asks it only these questions.
    class Editor : public GRefCountBaseNTS<Editor, 324> {
    public:
        // The characters an input method is still composing: shown at
        // Position in the paragraph that holds it, not part of the document.
        struct Composition {
            const GMvTextParagraph* Text = nullptr;
            unsigned Position = 0;
            unsigned Length() const { return Text ? Text->GetLength() : 0; }
            // Positions in the laid-out glyphs count the composed characters too.
            unsigned TextPos2GlyphPos(unsigned t) const
            {
                const unsigned len = Length();
                return len && t >= Position ? t + len : t;
            }
            unsigned TextPos2GlyphOffset(unsigned t) const
            {
                const unsigned len = Length();
                return len && t > Position ? t + len : t;
            }
            unsigned GlyphPos2TextPos(unsigned g) const
            {
                const unsigned len = Length();
                if (!len || g <= Position) return g;
                return uint64_t(g) < uint64_t(Position) + len ? Position : g - len;
            }
        };
        virtual bool IsReadOnly() const = 0;
        // Before the frame's text passes, while the field has the focus.
        virtual void PreDisplay() = 0;
        virtual Composition GetComposition() const = 0;
    };

    // The styled text; its hooks flag the view.
    class DocumentText : public GMvStyledText {
    public:
        DocumentText(GMvTextDocView* view, GMvTextAllocator* allocator) : GMvStyledText(allocator), pView(view) {}
        void DetachView() { pView = nullptr; }

    protected:
        void OnTextInserting(unsigned, unsigned, const wchar_t*) override { Notify(2); }
        void OnTextInserting(unsigned, unsigned, const char*) override { Notify(2); }
        void OnTextRemoving(unsigned, unsigned) override { Notify(2); }
        void OnParagraphRemoving(const GMvTextParagraph& p) override
        {
            if (pView) pView->OnDocumentParagraphRemoving(p);
        }

    private:
        void Notify(unsigned mask)
        {
            if (pView) pView->OnDocumentChanged(mask);
        }
        GMvTextDocView* pView;  // the owner; not held
    };

    struct HighlightDesc {
        GMvTextHighlighter Highlighter;
        // The background rectangles as shapes, made on first need.
        GPtr<GMvDrawingContext> Background;
        // What the background was built for.
        float HScroll = -1.0f, VScroll = -1.0f;
        uint16_t FormatCounter = 0;

        // Rebuilds the background when the highlights, scrolls or lines
        // changed since the last build, then draws it.
        void DrawBackground(GMvTextDocView& view, GMvDisplayContext& context, const GMatrix2D& m,
                            const GRenderer::Cxform& cx);
    };

    enum CommandType {
        Cmd_InsertChar = 0,
        Cmd_InsertPlainText = 1,
        Cmd_InsertStyledText = 2,
        Cmd_DeleteChar = 3,
        Cmd_DeleteText = 4,
        Cmd_ReplaceTextByChar = 5,
        Cmd_ReplaceTextByPlainText = 6,
        Cmd_ReplaceTextByStyledText = 7,
        Cmd_BackspaceChar = 8,
    };
    struct InsertCharCommand {
        unsigned PosAt;
        wchar_t CharCode;
    };
    struct InsertPlainTextCommand {
        unsigned PosAt;
        const wchar_t* pStr;
        unsigned Length;
    };
    struct InsertStyledTextCommand {
        unsigned PosAt;
        const GMvStyledText* pText;
    };
    struct DeleteCharCommand {
        unsigned PosAt;
    };
    struct DeleteTextCommand {
        unsigned BeginPos, EndPos;
    };
    struct ReplaceTextByCharCommand {
        unsigned BeginPos, EndPos;
        wchar_t CharCode;
    };
    struct ReplaceTextByPlainTextCommand {
        unsigned BeginPos, EndPos;
        const wchar_t* pStr;
        unsigned Length;
    };
    struct ReplaceTextByStyledTextCommand {
        unsigned BeginPos, EndPos;
        const GMvStyledText* pText;
    };

    enum UseType { UseInternally = 0, UseExternally = 1 };

    enum AlignBits : uint8_t {
        Align_Left = 0,
        Align_Right = 1,
        Align_Center = 2,
        VAlign_None = 0,
        VAlign_Top = 1,
        VAlign_Bottom = 2,
        VAlign_Center = 3,
        TextAutoSize_None = 0,
        TextAutoSize_Shrink = 1,
        TextAutoSize_Fit = 2,
    };
    enum OptionBits : uint8_t {
        Flags_AutoSizeX = 0x01,
        Flags_AutoSizeY = 0x02,
        Flags_Multiline = 0x04,
        Flags_WordWrap = 0x08,
        Flags_Password = 0x10,
        Flags_UseDeviceFont = 0x20,
        Flags_Readability = 0x40,
        Flags_AutoFit = 0x80,
    };
    enum StyleBits : uint8_t {
        Style_FauxBold = 0x01,
        Style_FauxItalic = 0x02,
    };
    enum StateBits : uint8_t {
        State_PartialReformat = 0x01,
        State_FullReformat = 0x02,
        State_FontScaleSet = 0x04,
        State_Reported = 0x10,
        State_SmallTextFont = 0x20,
    };

    // The text, lines and formats live on the allocator's heap; the font
    // manager and the log are shared (either may be null).
    GMvTextDocView(GMvTextAllocator* allocator, GMvFontManager* fontManager, GMvTextLog* log);
    ~GMvTextDocView() override;
    GMvTextDocView(const GMvTextDocView&) = delete;
    GMvTextDocView& operator=(const GMvTextDocView&) = delete;

    void Close();
    GMvStyledText* GetStyledText() const { return pDocument.GetPtr(); }
    GMvFontManager* GetFontManager() const { return pFontManager.GetPtr(); }
    GMvTextLog* GetLog() const { return pLog; }
    void SetDocumentListener(DocumentListener* l) { pDocumentListener = l; }
    DocumentListener* GetDocumentListener() const { return pDocumentListener.GetPtr(); }
    // The view holds its editor from then on; null detaches it.
    void AttachEditor(Editor* e) { pEditor = e; }
    Editor* GetEditor() const { return pEditor.GetPtr(); }
    bool IsReadOnly() const { return !pEditor || pEditor->IsReadOnly(); }
    // The heap the view and its parts live on.
    GMemoryHeap* OwnHeap() const;
    GMvTextImageSubstitutor* GetImageSubstitutor() const { return pImageSubstitutor.get(); }
    GMvTextImageSubstitutor* CreateImageSubstitutor();
    const GMvTextFilter& GetTextFilter() const { return *pFilter; }
    void SetFilters(const GMvTextFilter& f) { pFilter->CopyParams(f); }

    // Text.
    void SetText(const wchar_t* text, unsigned length = NoPosition);
    void SetText(const char* utf8, unsigned byteLength = NoPosition);
    void ParseHtml(const wchar_t* text, unsigned length = NoPosition, bool condenseWhite = false,
                   GMvStyledText::HTMLImageTagInfoArray* images = nullptr, const GMvTextStyleManager* styles = nullptr,
                   const GMvTextFormat* tf = nullptr, const GMvTextParagraphFormat* pf = nullptr);
    void AppendHtml(const wchar_t* text, unsigned length = NoPosition, bool condenseWhite = false,
                    GMvStyledText::HTMLImageTagInfoArray* images = nullptr);
    void AppendText(const wchar_t* text, unsigned length = NoPosition);
    void InsertText(const wchar_t* text, unsigned pos, unsigned length = NoPosition);
    void ReplaceText(const wchar_t* text, unsigned begin, unsigned end, unsigned length = NoPosition);
    void SetTextFormat(const GMvTextFormat& fmt, unsigned begin = 0, unsigned end = NoPosition);
    void SetParagraphFormat(const GMvTextParagraphFormat& fmt, unsigned begin = 0, unsigned end = NoPosition);
    void SetDefaultTextFormat(const GMvTextFormat& fmt) { pDocument->SetDefaultTextFormat(fmt); }
    void SetDefaultParagraphFormat(const GMvTextParagraphFormat& fmt) { pDocument->SetDefaultParagraphFormat(fmt); }
    GString GetText() const { return pDocument->GetText(); }
    GString GetHtml() const { return pDocument->GetHtml(); }
    unsigned GetLength() const { return pDocument->GetLength(); }
    void SetDefaultTextAndParaFormat(unsigned pos);
    // The number of characters inserted, or as the command states.
    unsigned EditCommand(CommandType cmd, const void* params);

    void OnDocumentChanged(unsigned notifyMask);
    void OnDocumentParagraphRemoving(const GMvTextParagraph& p);

    // Options.
    uint8_t GetOptions() const { return Flags; }
    void SetOptions(uint8_t v)
    {
        if (v != Flags) {
            Flags = v;
            SetReformatFull();
        }
    }
    bool IsAutoSizeX() const { return (Flags & Flags_AutoSizeX) != 0; }
    bool IsAutoSizeY() const { return (Flags & Flags_AutoSizeY) != 0; }
    bool IsWordWrap() const { return (Flags & Flags_WordWrap) != 0; }
    bool IsMultiline() const { return (Flags & Flags_Multiline) != 0; }
    bool IsPasswordMode() const { return (Flags & Flags_Password) != 0; }
    bool DoesUseDeviceFont() const { return (Flags & Flags_UseDeviceFont) != 0; }
    // Right- and centre-aligned lines measure without their trailing spaces
    // (the text width of movies from version 8 on).
    bool DoAlignedLinesSkipTrailingSpaces() const { return AlignedSkipTrailing; }
    void SetAlignedLinesSkipTrailingSpaces(bool v) { AlignedSkipTrailing = v; }
    void SetAutoSizeX() { SetOption(Flags_AutoSizeX, true); }
    void SetAutoSizeY() { SetOption(Flags_AutoSizeY, true); }
    void SetWordWrap() { SetOption(Flags_WordWrap, true); }
    void ClearWordWrap() { SetOption(Flags_WordWrap, false); }
    void SetMultiline(bool v) { SetOption(Flags_Multiline, v); }
    void SetPasswordMode(bool v) { SetOption(Flags_Password, v); }
    void SetUseDeviceFont(bool v) { SetOption(Flags_UseDeviceFont, v); }
    void SetAutoSizeAlignment(uint8_t a) { SetMode(0, a); }
    uint8_t GetAutoSizeAlignment() const { return uint8_t(AlignProps & 3); }
    void SetVAlignment(uint8_t a) { SetMode(2, a); }
    uint8_t GetVAlignment() const { return uint8_t((AlignProps >> 2) & 3); }
    void SetTextAutoSize(uint8_t a) { SetMode(4, a); }
    uint8_t GetTextAutoSize() const { return uint8_t((AlignProps >> 4) & 3); }
    void SetFontScaleFactor(float f);
    unsigned GetFontScaleTwips() const { return FontScale; }
    bool IsFontScaleSet() const { return (RTFlags & State_FontScaleSet) != 0; }
    uint8_t GetStyleOptions() const { return StyleFlags; }
    void SetStyleOptions(uint8_t v) { StyleFlags = v; }
    void SetMaxLength(unsigned n) { MaxLength = n; }
    unsigned GetMaxLength() const { return MaxLength; }
    bool HasReported() const { return (RTFlags & State_Reported) != 0; }
    void SetReported() { RTFlags |= State_Reported; }
    bool IsReformatPending() const { return (RTFlags & (State_PartialReformat | State_FullReformat)) != 0; }
    // Asks for the text to be laid out again at the next format; full: every
    // paragraph, not only those changed.
    void RequestReformat(bool full)
    {
        RTFlags |= full ? State_FullReformat : State_PartialReformat;
    }

    // Layout and scrolling.
    void Format();
    bool ForceReformat();
    void SetViewRect(const GRect<float>& r, UseType use = UseExternally);
    const GRect<float>& GetViewRect()
    {
        ForceReformat();
        return ViewRect;
    }
    const GRect<float>& GetTextRect() const { return LineBuffer.GetVisibleRect(); }
    float GetTextWidth()
    {
        ForceReformat();
        return float(TextWidth);
    }
    float GetTextHeight()
    {
        ForceReformat();
        return float(TextHeight);
    }
    unsigned GetLinesCount()
    {
        ForceReformat();
        return LineBuffer.GetSize();
    }
    unsigned GetHScrollOffset() const { return LineBuffer.GetHScrollOffset(); }
    unsigned GetVScrollOffset() const { return LineBuffer.GetFirstVisibleLineIndex(); }
    bool SetHScrollOffset(unsigned twips);
    bool SetVScrollOffset(unsigned line);
    unsigned GetMaxHScroll();
    unsigned GetMaxHScrollValue() const;
    unsigned GetMaxVScroll();
    unsigned GetMaxVScrollValue() const { return MaxVScroll; }
    unsigned GetBottomVScroll();
    void SetBottomVScroll(unsigned line);
    uint16_t GetFormatCounter() const { return FormatCounter; }
    const GMvTextLineBuffer& GetLineBuffer() const { return LineBuffer; }
    GMvTextLineBuffer& GetLineBuffer() { return LineBuffer; }

    // Highlights.
    void SetSelection(unsigned begin, unsigned end);
    unsigned GetBeginSelection() const { return BeginSelection; }
    unsigned GetEndSelection() const { return EndSelection; }
    const GMvTextHighlightDesc* GetSelectionHighlighterDesc() const;
    GColor GetSelectionTextColor() const;
    GColor GetSelectionBackgroundColor() const;
    void SetSelectionTextColor(GColor c);
    void SetSelectionBackgroundColor(GColor c);
    bool AddHighlight(GMvTextHighlightDesc* desc);
    bool RemoveHighlight(uint32_t id);
    void UpdateHighlight();
    GMvTextHighlighter* CreateHighlighterManager();

    // Display. PreDisplay and PostDisplay bracket the frame's text passes;
    // Display may run once per pass (shadow passes, then the text).
    // advanced: a movie frame was advanced since the last display.
    void PreDisplay(GMvDisplayContext& context, const GMatrix2D& m, const GRenderer::Cxform& cx, bool focused);
    void Display(GMvDisplayContext& context, const GMatrix2D& m, const GRenderer::Cxform& cx, bool advanced);
    void PostDisplay(GMvDisplayContext& context, const GMatrix2D& m, const GRenderer::Cxform& cx, bool focused);
    // The glyph parameters the next Display hands to the line buffer.
    GMvTextFieldParam GetFieldParam() const;
    const HighlightDesc* GetHighlightDesc() const { return pHighlight.get(); }

    // Queries: points are in view coordinates (twips), positions count
    // characters of the document.
    unsigned GetCharIndexAtPoint(float x, float y);
    unsigned GetLineIndexAtPoint(float x, float y);
    unsigned GetCursorPosAtPoint(float x, float y);
    unsigned GetCursorPosInLine(unsigned line, float x);
    unsigned GetCursorPosInLineByOffset(unsigned line, float x) const;
    unsigned GetLineIndexOfChar(unsigned pos);
    bool GetCharBoundaries(GRect<float>* out, unsigned pos);
    bool GetExactCharBoundaries(GRect<float>* out, unsigned pos);
    bool GetLineMetrics(unsigned line, LineMetrics* out);
    const wchar_t* GetLineText(unsigned line, unsigned* length);
    unsigned GetLineLength(unsigned line, bool* endsWithNewLine);
    unsigned GetLineOffset(unsigned line);
    unsigned GetFirstCharInParagraph(unsigned pos);
    bool IsUrlAtPoint(float x, float y, GRange* range = nullptr);
    // The paragraph that holds the character at pos, or null.
    GMvTextParagraph* GetParagraphAt(unsigned pos) const;
    Editor::Composition GetComposition() const { return pEditor ? pEditor->GetComposition() : Editor::Composition(); }
    unsigned GlyphPos2TextPos(unsigned pos) const { return GetComposition().GlyphPos2TextPos(pos); }
    unsigned TextPos2GlyphPos(unsigned pos) const { return GetComposition().TextPos2GlyphPos(pos); }
    unsigned TextPos2GlyphOffset(unsigned pos) const { return GetComposition().TextPos2GlyphOffset(pos); }

private:
    friend class GMvParagraphFormatter;

    void SetReformatFull() { RTFlags |= State_FullReformat; }
    void SetReformatPartial() { RTFlags |= State_PartialReformat; }
    void SetOption(uint8_t bit, bool on)
    {
        const uint8_t v = on ? uint8_t(Flags | bit) : uint8_t(Flags & ~bit);
        if (v != Flags) {
            Flags = v;
            SetReformatFull();
        }
    }
    void SetMode(unsigned shift, uint8_t value)
    {
        const uint8_t v = uint8_t((AlignProps & ~(3u << shift)) | ((value & 3u) << shift));
        if (v != AlignProps) {
            AlignProps = v;
            SetReformatFull();
        }
    }
    HighlightDesc* CreateHighlightDesc();
    GMvTextHighlightDesc* GetSelectionDesc();
    void RealignLines();
    // Moves a view point into the text rectangle's space, with the scrolls.
    GPoint<float> ToTextSpace(float x, float y) const;

    GPtr<DocumentText> pDocument;
    GPtr<GMvFontManager> pFontManager;
    GPtr<DocumentListener> pDocumentListener;
    std::unique_ptr<HighlightDesc> pHighlight;
    std::unique_ptr<GMvTextImageSubstitutor> pImageSubstitutor;
    unsigned BeginSelection = NoPosition, EndSelection = NoPosition;
    GMvTextLineBuffer LineBuffer;
    GRect<float> ViewRect;
    unsigned TextWidth = 0, TextHeight = 0;
    unsigned MaxLength = 0;
    unsigned MaxVScroll = 0;
    uint16_t MaxVScrollStamp = 0;
    GPtr<Editor> pEditor;
    GPtr<GMvTextFilter> pFilter;
    GMvTextLog* pLog;  // not held: the owner keeps it alive
    // The formatter's line scratch, kept between passes so that reformatting
    // a short text neither allocates nor clears it; one pass holds it at a time.
    struct FormatScratch {
        GMvTextLineBuffer::GlyphArray Glyphs;
        GMvTextLineBuffer::FormatDataArray Data;
        bool InUse = false;
    };
    FormatScratch Scratch;
    uint16_t FormatCounter = 1;
    uint16_t FontScale = 20;
    uint8_t AlignProps = 0;
    uint8_t Flags = Flags_AutoFit;
    uint8_t StyleFlags = 0;
    uint8_t RTFlags = 0;
    bool AlignedSkipTrailing = false;
};
