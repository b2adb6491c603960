#pragma once

// Carries the HUD model's changes into the HUD movie (data/ui/hud.gmv)
// through the functions its script defines (see tools/content/ui_movies.h).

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

private:
    GPtr<GMvMovieView> mView;
};

}  // namespace UI
