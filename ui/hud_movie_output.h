#pragma once

// Carries the HUD model's changes into the HUD movie (data/ui/hud.gmv)
// through the functions its script defines (see tools/content/ui_movies.h).

#include <string>

#include "movieplayer/kernel/refcount.h"
#include "ui/hud_manager.h"

class GMvMovieView;

namespace UI {

class HUDMovieOutput : public HUDOutput {
public:
    // The view is held while this output lives; null gives an output that
    // drops everything.
    explicit HUDMovieOutput(GMvMovieView* view);
    ~HUDMovieOutput() override;
    HUDMovieOutput(const HUDMovieOutput&) = delete;
    HUDMovieOutput& operator=(const HUDMovieOutput&) = delete;

    void SetPlayerVisible(int slot, bool visible) override;
    void SetPlayerHealth(int slot, float health) override;
    void ShowKillStats(int playerID) override;
    void ResetBossSlots() override;
    void ShowCheckpointReached(bool shown) override;
    void ShowDefeat(bool shown) override;
    void SetTutorialPrompt(const std::string& helpText) override;

    // The card of a won level.
    void ShowLevelComplete(bool shown);
    // Whether the prompts name the pad's controls rather than the keyboard's.
    void SetPadControls(bool pad);
    // A prompt's text: its help text's string with the controls it names for
    // the keyboard or the pad; "" for none.
    static std::string PromptText(const std::string& helpText, bool pad);

private:
    void SendTutorial();

    GPtr<GMvMovieView> mView;
    std::string mTutorialHelp;
    bool mPadControls = false;
};

}  // namespace UI
