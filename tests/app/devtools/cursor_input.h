#pragma once

#include "sim_game/game_world.h"

namespace devtools_test {

// An input service whose cursor stands where the test puts it.
class CursorInput : public GameWorld::FakeInput {
public:
    void GetCursorPos(int& x, int& y) override
    {
        x = mX;
        y = mY;
    }
    int mX = 0;
    int mY = 0;
};

}  // namespace devtools_test
