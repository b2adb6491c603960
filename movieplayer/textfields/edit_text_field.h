#pragma once

// What a text field takes from its definition when it is made, the rule
// that keeps it in the movie's advance list, and its own drawing passes
// (culling, background and border). The field character applies these to
// its document view and movie root.

#include <cstdint>
#include <vector>

#include "movieplayer/kernel/matrix2d.h"
#include "movieplayer/loader/edit_text_def.h"
#include "movieplayer/renderer/renderer.h"
#include "movieplayer/textfields/shadow_style.h"
#include "movieplayer/textlayout/text_format.h"

class GMvLog;
class GMvResource;

// Bits of the field's text flag word.
enum GMvEditTextFlags : uint16_t {
    GMvEditText_AutoSizeByScript = 0x0001,
    GMvEditText_Html = 0x0002,
    GMvEditText_Password = 0x0004,
    GMvEditText_NoTranslate = 0x0008,
    GMvEditText_CondenseWhite = 0x0010,
    GMvEditText_MouseOverLink = 0x0020,
    GMvEditText_FrameAdvanced = 0x0040,
    GMvEditText_MouseWheelEnabled = 0x0080,
    GMvEditText_RichTextClipboard = 0x0100,
    GMvEditText_AlwaysShowSelection = 0x0200,
    GMvEditText_NoAutoSelection = 0x0400,
    GMvEditText_DisableIME = 0x0800,
    GMvEditText_AssignedHtml = 0x1000,
    GMvEditText_GeomDataStale = 0x2000,
    GMvEditText_AdvanceRecheck = 0x4000,
};

// A field's state as its definition sets it up.
struct GMvEditTextSetup {
    uint16_t TextFlags = 0;
    uint32_t BackgroundColor = 0x00FFFFFFu;  // alpha in the top byte; shown when not 0
    uint32_t BorderColor = 0x00000000u;
    int32_t MaxLength = 0;  // 0: the document keeps its own
    bool DeviceFont = false;
    bool ReadabilityAntiAliasing = false;
    bool Multiline = false;
    bool AutoSizeX = false, AutoSizeY = false;
    bool WordWrap = false;
    bool PasswordView = false;
    bool EditorKit = false;  // editable or selectable: the document gets a kit
    bool KitReadOnly = false, KitSelectable = false;
};

GMvEditTextSetup GMvEditTextSetupFromDef(const GMvEditTextCharacterDef& def);

// The default formats of a field: every value set, so that scripts read
// each one back.
void GMvEditTextInitFormats(GMvTextFormat* tf, GMvTextParagraphFormat* pf);

// The alignment that the definition's layout gives.
GMvTextParagraphFormat::AlignType GMvEditTextDefAlignment(const GMvEditTextCharacterDef& def);

// The field's first character and paragraph formats from its definition.
// font is what the definition's font handle resolves to (null when nothing
// is bound under the id); a missing or non-font resource is logged with the
// field's id and leaves the default font. Answers true when the field should
// draw the definition's own glyphs (an embedded font on a field that uses no
// device font), which takes a font handle the caller makes.
bool GMvEditTextGetInitialFormats(const GMvEditTextCharacterDef& def, uint32_t characterId, GMvResource* font,
                                  GMvLog* log, GMvTextFormat* tf, GMvTextParagraphFormat* pf);

// What decides whether a field is advanced every frame.
struct GMvEditTextAdvanceState {
    bool NoAdvance = false;        // its own or an inherited no-advance flag
    bool BeingRemoved = false;     // scheduled for removal from its display list
    bool Recheck = false;          // the field's recheck flag
    bool Bound = false;            // a variable name is set
    bool Visible = true;
    bool HasEditorKit = false;
    bool Editable = false;
    bool Focused = false;          // holds the keyboard focus
    bool DragSelecting = false;    // the kit is selecting with the mouse
};

bool GMvEditTextNeedsAdvance(const GMvEditTextAdvanceState& s);
// 1: join the advance list, -1: leave it, 0: stay as it is.
int GMvEditTextCheckAdvanceStatus(const GMvEditTextAdvanceState& s, bool inList);

// Where scripts see the field: the view rectangle's top-left corner under
// the field's matrix, each coordinate rounded half away from zero to whole
// twips.
GPoint<float> GMvEditTextCorner(const GMatrix2D& matrix, const GRect<float>& viewRect);

// True when the matrix keeps text upright: not flipped, sheared or turned
// by more than a hair. Device fonts draw only upright text.
bool GMvEditTextIsUpright(const GMatrix2D& world);

// True when the colour transform leaves nothing to see.
bool GMvEditTextIsInvisible(const GRenderer::Cxform& cx);
// True when the field's view rectangle under world lies off the frame and
// the render flags do not ask to draw such fields anyway (RF_NoViewCull).
bool GMvEditTextIsCulled(const GMatrix2D& world, const GRect<float>& viewRect, const GRect<float>& frameRect,
                         uint32_t renderFlags);

// One drawing of the document: its matrix and colour transform.
struct GMvEditTextPass {
    GMatrix2D Matrix;
    GRenderer::Cxform Cxform;
};
// The text passes under world and cx: without a shadow style one plain pass;
// with one, a pass per shadow offset in the shadow colour (alpha kept), then
// one per text offset, or one plain pass when there are none.
std::vector<GMvEditTextPass> GMvEditTextPasses(const GMatrix2D& world, const GRenderer::Cxform& cx,
                                               const GMvShadowStyleDesc* style);

// Draws the background fill and the border of the view rectangle when
// either colour is shown; both passes run, an alpha of 0 hides one. The
// border is one screen pixel thick under viewportMatrix (twips to pixels).
void GMvEditTextDrawBackground(GRenderer* renderer, const GMatrix2D& world, const GRenderer::Cxform& cx,
                               const GRect<float>& viewRect, uint32_t backgroundColor, uint32_t borderColor,
                               const GMatrix2D& viewportMatrix);
