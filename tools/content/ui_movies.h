#pragma once

// The game's UI movies, authored in code: title, menu, loading, dialog, HUD
// and pause. make_ui_movies writes them to data/ui/; a test checks that the files
// there are exactly what this builds. Every movie is an uncompressed GMV
// file of 1280 x 720 pixels at 30 frames a second. Their text is "IDS_" keys
// for the translator, drawn in the device font "UIFont" that the manager's
// font map sends to DejaVu Sans. Fields are plain text, never HTML.
//
// Title, menu and loading fill the stage; dialog, hud and pause are overlays
// whose host draws them with a background alpha of 0.
//
// Common contract (every movie):
// - Frame 1 is labelled "show": it places the content and runs the movie's
//   set-up once, sets `active` = true and traces "<movie>: show". Frame 2 is
//   labelled "hide": it removes the content, sets `active` = false and
//   traces "<movie>: hide". Both stop. The host moves between them with
//   gotoAndStop or by invoking show() / hide(); what the host set through
//   the functions below is kept in variables and put back on "show".
// - Keys are heard through a Key listener only while `active`. Choices go to
//   the host as ExternalInterface.call("screenevent", <name>); moving a
//   selection calls ExternalInterface.call("playsound", "ui_select").
// - Key codes: Enter 13, Escape 27, Left 37, Up 38, Right 39, Down 40.
//
// title.gmv: field "title_txt" (IDS_TITLE). Enter: screenevent "title_start".
//
// menu.gmv: fields "item0" (IDS_MENU_START) and "item1" (IDS_MENU_QUIT), the
// clip "highlight" behind the selected item. `selected` (0 or 1, start 0).
// Up and Down move the selection, wrapping, with playsound "ui_select" and
// the trace "menu: select <n>"; Enter: screenevent "menu_start" or
// "menu_quit". select(n) sets the selection from the host (0 or 1; anything
// else is ignored).
//
// loading.gmv: field "loading_txt" (IDS_LOADING) and the clip "spinner",
// which turns on its own. No input.
//
// dialog.gmv: fields "title_txt" and "text_txt" (empty until set), the
// buttons "ok_btn", "yes_btn" and "no_btn" (clips with a field "label_txt":
// IDS_DIALOG_OK, IDS_DIALOG_YES, IDS_DIALOG_NO) and the clip "focus" behind
// the focused button. setText(title, text) fills the fields. setMode(mode)
// shows the buttons of a mode: 0 OK (focus on OK), 1 Yes/No (focus on Yes),
// 5 none; any other mode is traced and ignored; the mode starts at 0.
// `focus_btn` names the focused button ("ok", "yes" or "no"). Left and Right
// move the focus between Yes and No (playsound "ui_select"); Enter sends
// screenevent "dialog_<focus_btn>"; Escape in Yes/No mode sends
// "dialog_no". In mode 5 no key does anything.
//
// hud.gmv: four player panels "p0" to "p3", hidden until shown, each with
// the fields "label_txt" (IDS_HUD_HEALTH) and "health_txt" (the health in
// whole percent) and the clip "bar" whose _xscale is the health in percent.
// setPlayerVisible(slot, visible), setHealth(slot, health) with health a
// fraction 0..1 as the simulation gives it (clamped to 0..1), and
// showKillStats(player) (trace "hud: kill stats <player>") and
// resetBossSlots() (trace "hud: boss slots reset"). Slots outside 0..3 are
// ignored. Four overlays, hidden until shown: the clip "complete_card"
// (field "title_txt", IDS_LEVEL_COMPLETE) by showLevelComplete(visible), the
// clip "checkpoint_txt" (field "text_txt", IDS_CHECKPOINT_REACHED) by
// showCheckpoint(visible), the clip "defeat_txt" (field "text_txt",
// IDS_DEFEATED) by showDefeat(visible), and the clip "tutorial" (field
// "text_txt") by setTutorial(text), which shows the text, or hides the clip
// for "". Each note's text stands on a dark panel. No input.
//
// pause.gmv: like the menu over a dimmed stage, under the title "title_txt"
// (IDS_PAUSE_TITLE): fields "item0" to "item2" (IDS_PAUSE_RESUME,
// IDS_PAUSE_RESTART, IDS_PAUSE_QUIT), the clip "highlight", `selected`, the
// trace "pause: select <n>" and select(n). Enter: screenevent
// "pause_resume", "pause_restart" or "pause_quit"; Escape: "pause_resume".

#include <cstdint>
#include <string>
#include <vector>

namespace uimovies {

struct MovieFile {
    std::string name;  // file name under data/ui/
    std::vector<uint8_t> bytes;
};

// The six movies, in a fixed order: title, menu, loading, dialog, hud, pause.
std::vector<MovieFile> BuildUiMovies();

}  // namespace uimovies
