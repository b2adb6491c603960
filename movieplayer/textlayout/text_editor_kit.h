#pragma once

// Makes a document view editable and selectable: the caret (position, blink,
// drawing, the remembered column for vertical moves), keys through the key
// map, mouse selection with double and triple clicks, the clipboard
// commands, scrolling the caret into view, and the input-method composition
// while one is open. Positions are character indices into the view's text;
// coordinates are twips in the view's local space.

#include <cstdint>

#include "movieplayer/kernel/matrix2d.h"
#include "movieplayer/kernel/refcount.h"
#include "movieplayer/loader/text_clipboard.h"
#include "movieplayer/loader/text_key_map.h"
#include "movieplayer/renderer/renderer.h"
#include "movieplayer/textlayout/composition_string.h"
#include "movieplayer/textlayout/text_doc_view.h"
#include "movieplayer/textlayout/text_line_buffer.h"

class GMvTextEditorKit : public GMvTextDocView::Editor {
public:
    static constexpr unsigned NoPosition = ~0u;
    static constexpr uint32_t WideCursorHighlightId = 0x7FFFFFFE;
    static constexpr uint32_t DoubleClickMs = 300;

    // Where the kit reads the time of a mouse-down, in milliseconds kept in 32
    // bits; tests give their own.
    class Clock {
    public:
        virtual ~Clock() = default;
        virtual uint32_t GetMilliseconds() const = 0;
    };

    // What drawing the caret needs from the display pass.
    struct DisplayContext {
        GRenderer* pRenderer = nullptr;
        GMatrix2D ViewportMatrix;  // the view's twips after the matrix to device pixels
    };

    enum FlagBits : uint16_t {
        Flag_ReadOnly = 0x001,
        Flag_Selectable = 0x002,
        Flag_UseRichClipboard = 0x004,
        Flag_CursorBlink = 0x008,
        Flag_HoldBlink = 0x010,
        Flag_MouseCaptured = 0x020,
        Flag_ShiftPressed = 0x040,
        Flag_Overwrite = 0x080,
        Flag_WideCursor = 0x100,
        Flag_LastDoubleClick = 0x200,
        Flag_Focused = 0x400,
    };

    // The view holds the kit once it is attached; the kit keeps a plain back
    // pointer so the two do not hold each other alive.
    explicit GMvTextEditorKit(GMvTextDocView* view);
    // The kit attached to the view, made and attached on first call; null
    // when it cannot be allocated.
    static GMvTextEditorKit* CreateFor(GMvTextDocView& view);
    // The kit attached to the view, or null.
    static GMvTextEditorKit* Of(const GMvTextDocView& view);
    ~GMvTextEditorKit() override;
    GMvTextEditorKit(const GMvTextEditorKit&) = delete;
    GMvTextEditorKit& operator=(const GMvTextEditorKit&) = delete;

    GMvTextDocView* GetDocument() const { return pView; }
    void SetClipboard(GMvTextClipboard* c) { pClipboard = c; }
    GMvTextClipboard* GetClipboard() const { return pClipboard.GetPtr(); }
    void SetKeyMap(GMvTextKeyMap* k) { pKeyMap = k; }
    GMvTextKeyMap* GetKeyMap() const { return pKeyMap.GetPtr(); }
    // Null: the system timer.
    void SetClock(const Clock* clock) { pClock = clock; }

    bool IsReadOnly() const override { return (Flags & Flag_ReadOnly) != 0; }
    void SetReadOnly(bool v) { SetFlag(Flag_ReadOnly, v); }
    bool IsSelectable() const { return (Flags & Flag_Selectable) != 0; }
    void SetSelectable(bool v) { SetFlag(Flag_Selectable, v); }
    bool DoesUseRichClipboard() const { return (Flags & Flag_UseRichClipboard) != 0; }
    void SetUseRichClipboard(bool v) { SetFlag(Flag_UseRichClipboard, v); }
    bool IsOverwriteMode() const { return (Flags & Flag_Overwrite) != 0; }
    void SetOverwriteMode(bool v) { SetFlag(Flag_Overwrite, v); }
    bool IsWideCursor() const { return (Flags & Flag_WideCursor) != 0; }
    void SetWideCursor(bool v) { SetFlag(Flag_WideCursor, v); }
    bool IsCursorOn() const { return (Flags & Flag_CursorBlink) != 0; }
    bool IsMouseCaptured() const { return (Flags & Flag_MouseCaptured) != 0; }
    bool IsShiftPressed() const { return (Flags & Flag_ShiftPressed) != 0; }
    bool IsFocused() const { return (Flags & Flag_Focused) != 0; }
    uint16_t GetFlags() const { return Flags; }
    GColor GetCursorColor() const { return CursorColor; }
    void SetCursorColor(GColor c) { CursorColor = c; }
    float GetColumn() const { return Column; }

    // Selection colours while focused and while not.
    void SetActiveSelectionColors(GColor background, GColor text)
    {
        ActiveSelectionBkColor = background;
        ActiveSelectionTextColor = text;
    }
    void SetInactiveSelectionColors(GColor background, GColor text)
    {
        InactiveSelectionBkColor = background;
        InactiveSelectionTextColor = text;
    }
    GColor GetActiveSelectionBackground() const { return ActiveSelectionBkColor; }
    GColor GetActiveSelectionText() const { return ActiveSelectionTextColor; }
    GColor GetInactiveSelectionBackground() const { return InactiveSelectionBkColor; }
    GColor GetInactiveSelectionText() const { return InactiveSelectionTextColor; }

    unsigned GetCursorPos() const { return CursorPos; }
    void SetCursorPos(unsigned pos, bool updateSelection);
    void SetSelection(unsigned start, unsigned end);
    void ResetBlink(bool caretOn, bool hold);

    // Events from the text field.
    bool OnKeyDown(int keyCode, const GMvSpecialKeysState& keys);
    bool OnKeyUp(int keyCode, const GMvSpecialKeysState& keys);
    bool OnChar(unsigned ch);
    void OnMouseDown(float x, float y, int buttons);
    void OnMouseMove(float x, float y);
    void OnMouseUp(float x, float y, int buttons);
    void OnSetFocus();
    void OnKillFocus();
    void InvalidateSelectionColors();
    void Advance(double time);
    void PreDisplay() override;
    Composition GetComposition() const override;
    void Display(const DisplayContext& context, const GMatrix2D& matrix, const GRenderer::Cxform& cx);
    virtual void OnDocumentChanged(unsigned notifyMask);

    // Clipboard commands; the range may come in either order.
    void CopyToClipboard(unsigned start, unsigned end, bool rich);
    void CutToClipboard(unsigned start, unsigned end, bool rich);
    // The new caret position, or NoPosition when nothing was pasted.
    unsigned PasteFromClipboard(unsigned start, unsigned end, bool rich);

    // Geometry; false when no formatted line holds pos.
    bool CalcCursorRectInLineBuffer(unsigned pos, GRect<float>* rect, unsigned* lineIndex = nullptr,
                                    unsigned* glyphIndex = nullptr, bool skipComposition = false,
                                    GMvTextLineBuffer::Line::Alignment* alignment = nullptr);
    // The same rectangle in the view's space, after the scrolls.
    bool CalcCursorRectOnScreen(unsigned pos, GRect<float>* rect, unsigned* lineIndex = nullptr,
                                unsigned* glyphIndex = nullptr, bool skipComposition = false,
                                GMvTextLineBuffer::Line::Alignment* alignment = nullptr);
    bool ScrollToPosition(unsigned pos, bool skipComposition, bool useGlyphWidth);
    const GMvTextLineBuffer::GlyphEntry* GetGlyphEntryAtIndex(unsigned pos, unsigned* glyphStart);

    // Composition.
    GMvTextCompositionString* CreateCompositionString();
    void ReleaseCompositionString();
    GMvTextCompositionString* GetCompositionString() const { return pComposition.GetPtr(); }
    unsigned GlyphPos2TextPos(unsigned pos) const;
    unsigned TextPos2GlyphPos(unsigned pos) const;
    unsigned TextPos2GlyphOffset(unsigned pos) const;
    void ClearWideCursor();
    // Forces the caret rectangle to be computed again at the next display.
    void InvalidateCursorCache() { --CursorStamp; }

private:
    void SetFlag(uint16_t bit, bool on) { Flags = on ? uint16_t(Flags | bit) : uint16_t(Flags & ~bit); }
    uint32_t NowMs() const;
    unsigned TextLength() const;
    // The caret's x in the space GetCursorPosInLine takes.
    float ToLineSpaceX(float viewX) const;
    // The position for a vertical move by delta lines (-1, +1) or a page.
    bool VerticalMove(int direction, bool page, unsigned* newPos, float* newColumn);
    unsigned LineEndPos(unsigned line);
    void SelectWordOrParagraph(unsigned pos, bool paragraph);
    void ApplySelectionColors(bool active);
    void NotifyChanged();

    GMvTextDocView* pView;  // the owner; not held
    GPtr<GMvTextClipboard> pClipboard;
    GPtr<GMvTextKeyMap> pKeyMap;
    GPtr<GMvTextCompositionString> pComposition;
    const Clock* pClock = nullptr;
    unsigned CursorPos = 0;
    GColor CursorColor{0xFF000000u};
    GRect<float> CursorRect{0, 0, 0, 0};
    uint16_t CursorStamp = 0;
    double BlinkTime = 0;
    double LastAdvanceTime = 0;
    float Column = -1.0f;
    float LastClickX = 0, LastClickY = 0;
    bool HasLastClick = false;
    uint32_t LastClickTime = 0;
    GColor ActiveSelectionBkColor{0xFF000000u};
    GColor ActiveSelectionTextColor{0xFFFFFFFFu};
    GColor InactiveSelectionBkColor{0xFF808080u};
    GColor InactiveSelectionTextColor{0xFFFFFFFFu};
    uint16_t Flags = 0;
};
