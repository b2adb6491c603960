#pragma once

// A simulation whose players the HUD tests choose, and the HUD movie they draw.

#include <cstdint>
#include <vector>

#include "sim/test_game_item.h"
#include "sim/test_simulation.h"
#include "tools/content/ui_movies.h"

namespace hudtest {

class PlayersSimulation : public SimTest::TestSimulation {
public:
    Sim::cGameItem* GetCharacterByPlayerIndex(unsigned index) const override
    {
        return index < mPlayers.size() ? mPlayers[index] : nullptr;
    }
    unsigned GetPlayerCount() const override { return unsigned(mPlayers.size()); }
    std::vector<Sim::cGameItem*> mPlayers;
};

// One player, whose health (of 100) the test sets.
class OnePlayerSimulation : public PlayersSimulation {
public:
    OnePlayerSimulation() : mPlayer(this, 1), mCombat(mPlayer.AddCombat()) { mPlayers = {&mPlayer}; }
    SimTest::TestItem mPlayer;
    SimTest::FakeCombat* mCombat;
};

// A movie as the UI movie builder writes it for data/ui; empty if it writes none.
inline std::vector<uint8_t> MovieBytes(const char* name)
{
    for (uimovies::MovieFile& movie : uimovies::BuildUiMovies())
        if (movie.name == name) return std::move(movie.bytes);
    return {};
}
inline std::vector<uint8_t> HudMovieBytes() { return MovieBytes("hud.gmv"); }

}  // namespace hudtest
