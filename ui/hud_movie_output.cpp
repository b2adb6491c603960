#include "ui/hud_movie_output.h"

#include "foundation/log.h"
#include "movieplayer/movie/gmv_value.h"
#include "movieplayer/movie/movie_view.h"

namespace UI {
namespace {

// The movie defines every function it is sent; a refusal means the wrong
// movie is behind the output, so it is logged rather than silently lost.
void Call(GMvMovieView* view, const char* function, const GMvValue* args, unsigned count)
{
    if (!view) return;
    GMvValue result;
    if (!view->Invoke(function, &result, args, count))
        db::Log(db::_UI__ID, "HUD: the HUD movie has no function '%s'", function);
}

}  // namespace

HUDMovieOutput::HUDMovieOutput(GMvMovieView* view) : mView(view) {}

HUDMovieOutput::~HUDMovieOutput() = default;

void HUDMovieOutput::SetPlayerVisible(int slot, bool visible)
{
    const GMvValue args[] = {GMvValue(double(slot)), GMvValue(visible)};
    Call(mView.GetPtr(), "setPlayerVisible", args, 2);
}

void HUDMovieOutput::SetPlayerHealth(int slot, float health)
{
    const GMvValue args[] = {GMvValue(double(slot)), GMvValue(double(health))};
    Call(mView.GetPtr(), "setHealth", args, 2);
}

void HUDMovieOutput::ShowKillStats(int playerID)
{
    const GMvValue args[] = {GMvValue(double(playerID))};
    Call(mView.GetPtr(), "showKillStats", args, 1);
}

void HUDMovieOutput::ResetBossSlots() { Call(mView.GetPtr(), "resetBossSlots", nullptr, 0); }

}  // namespace UI
