#include "ui/hud_movie_output.h"

#include "foundation/log.h"
#include "ui/localization.h"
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

void HUDMovieOutput::ShowCheckpointReached(bool shown)
{
    const GMvValue args[] = {GMvValue(shown)};
    Call(mView.GetPtr(), "showCheckpoint", args, 1);
}

void HUDMovieOutput::ShowDefeat(bool shown)
{
    const GMvValue args[] = {GMvValue(shown)};
    Call(mView.GetPtr(), "showDefeat", args, 1);
}

void HUDMovieOutput::ShowLevelComplete(bool shown)
{
    const GMvValue args[] = {GMvValue(shown)};
    Call(mView.GetPtr(), "showLevelComplete", args, 1);
}

void HUDMovieOutput::SetTutorialPrompt(const std::string& helpText)
{
    mTutorialHelp = helpText;
    SendTutorial();
}

void HUDMovieOutput::SetPadControls(bool pad)
{
    if (pad == mPadControls) return;
    mPadControls = pad;
    if (!mTutorialHelp.empty()) SendTutorial();
}

std::string HUDMovieOutput::PromptText(const std::string& helpText, bool pad)
{
    if (helpText.empty()) return std::string();
    Util::LocalizationManager* strings = Util::LocalizationManager::GetInstance();
    std::string text = strings ? strings->Localize(helpText.c_str()) : helpText;
    // The default bindings of each kind of controller.
    static const struct {
        const char* token;
        const char* keyboard;
        const char* pad;
    } kControls[] = {
        {"{move}", "Left / Right", "the left stick"},
        {"{jump}", "Space", "A"},
        {"{attack}", "Left Ctrl", "X"},
        {"{grab}", "Right Ctrl", "the right trigger"},
    };
    for (const auto& control : kControls) {
        const std::string token = control.token;
        const std::string name = pad ? control.pad : control.keyboard;
        for (size_t at = text.find(token); at != std::string::npos; at = text.find(token, at + name.size()))
            text.replace(at, token.size(), name);
    }
    return text;
}

void HUDMovieOutput::SendTutorial()
{
    const std::string text = PromptText(mTutorialHelp, mPadControls);
    const GMvValue args[] = {GMvValue(text.c_str())};
    Call(mView.GetPtr(), "setTutorial", args, 1);
}

}  // namespace UI
