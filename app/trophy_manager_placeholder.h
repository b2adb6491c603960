#pragma once

// Placeholder of the achievement service until it is built.

class UnlockItemData;

class TrophyManager {
public:
    void Init() {}
    bool Ready() const { return true; }
    void Update() {}
    void Shutdown() {}
    bool AwardTrophy(int user, const char* name, const UnlockItemData* item);
    void AwardGamerPic(int, int) {}
};
