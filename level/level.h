#pragma once

class cStringBuilder;

namespace Sim {

class cDebugRender;
class LevelData;

// The simulation's handle on the current level data, which outlives it.
class Level {
public:
    explicit Level(const LevelData& data) : mLevelData(&data) {}

    void Init() {}
    void DebugRender(cDebugRender& render, cStringBuilder& text) const;
    const LevelData& GetLevelData() const { return *mLevelData; }

private:
    const LevelData* mLevelData;
};

}  // namespace Sim
