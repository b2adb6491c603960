#pragma once

// Links in a field's text: the zones of touching runs that share a URL, the
// "asfunction:" links that call a script function, and the escaping that
// keeps text from outside the movie from turning into links or tags.

#include <string>
#include <vector>

#include "movieplayer/kernel/refcount.h"
#include "movieplayer/kernel/gstring.h"
#include "movieplayer/textfields/as_style_sheet.h"

class GMvStyledText;
class GMvTextDocView;
class GMvTextStyleManager;
struct GRange;

// One link: a character range of the document, its URL and a copy of the
// styled text over it (kept so that link styles can restore it).
struct GMvEditTextUrlZone {
    unsigned Start = 0;
    unsigned Length = 0;
    GString Url;
    GPtr<GMvStyledText> SavedText;
    uint32_t ActiveCount = 0;  // mice pressing the link
    uint32_t HoverCount = 0;   // mice over the link
    unsigned End() const { return Start + Length; }
};

// The zones of the document in order: runs with a URL that start where the
// open zone ends and carry the same URL extend it; any other URL run starts
// a new zone. Runs without a URL are skipped but break adjacency.
// copyText: save a copy of the styled text over each zone.
void GMvEditTextCollectUrlZones(GMvStyledText* text, std::vector<GMvEditTextUrlZone>* zones, bool copyText);

// An "asfunction:" URL (prefix in any case) split into the function name
// and, after the first comma, its one string argument. Only a plain
// identifier names a function: a path, a call or an expression could reach
// beyond the field's own clip, so anything else answers Link_Rejected.
enum GMvAsFunctionLinkKind { Link_NotAsFunction = 0, Link_Rejected = 1, Link_Call = 2 };
struct GMvAsFunctionLink {
    GMvAsFunctionLinkKind Kind = Link_NotAsFunction;
    std::string Name;
    bool HasArgument = false;
    std::string Argument;
};
GMvAsFunctionLink GMvParseAsFunctionLink(const char* url);
bool GMvIsPlainScriptIdentifier(const std::string& name);

// Text that did not come with the movie (translations, loaded variables,
// names typed by players) escaped for an HTML field: the five markup
// characters become entities, so it shows as typed and never forms a tag
// or a link.
std::string GMvEditTextEscapeHtml(const char* text);

// Link styles: what the mouse does to a link.
enum GMvEditTextLinkEvent { Link_Press = 0, Link_Release = 1, Link_RollOver = 2, Link_RollOut = 3 };

// What one mouse did to the links of a field.
struct GMvEditTextLinkMouseState {
    unsigned Zone = 0;  // 1-based index of the zone this mouse styled; 0 none
    bool Hovered = false;
    bool Pressed = false;
};

// A field's style sheet and the link state of each of the four mice. The
// zones themselves (with their counters) stay with the field.
struct GMvEditTextCSSHolder {
    static constexpr unsigned MouseCount = 4;
    GPtr<GASStyleSheetObject> pStyleSheet;
    GMvEditTextLinkMouseState Mice[MouseCount];
    void ResetMice()
    {
        for (GMvEditTextLinkMouseState& m : Mice) m = GMvEditTextLinkMouseState();
    }
};

// Lays "a" then "a:link" over every zone and keeps a copy of each zone's
// styled text, restored before every later restyling. No styles: nothing.
void GMvEditTextApplyLinkStyles(GMvTextDocView* doc, const GMvTextStyleManager* styles,
                                std::vector<GMvEditTextUrlZone>* zones);

// Restyles the zone a mouse event concerns. Counters per zone make the
// first mouse to arrive and the last to leave change the style; a pressed
// zone keeps "a:active" until its last press ends. range: the characters of
// the link under the mouse (needed by Link_Press and Link_RollOver when the
// mouse styles no zone yet).
void GMvEditTextChangeLinkStyle(GMvTextDocView* doc, const GMvTextStyleManager* styles,
                                std::vector<GMvEditTextUrlZone>* zones, GMvEditTextLinkMouseState* mouse,
                                GMvEditTextLinkEvent event, const GRange* range);
