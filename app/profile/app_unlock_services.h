#pragma once

#include "sim/unlock.h"

// The unlock rules' view of the shell: the profile manager's save-data
// blobs, the trophy manager and the application's message queue. Each call
// finds the current manager, so one object serves the whole run.
class AppUnlockServices : public UnlockServices {
public:
    static AppUnlockServices& Get();

    std::vector<char>* GetSaveDataBlob(int user) override;
    void MarkSaveDataChanged(int user) override;
    void SaveAllSaveData(bool force) override;
    void AwardTrophy(int user, const char* trophy, const UnlockItemData* unlock) override;
    void AwardGamerPic(int user, int picture) override;
    void PostMessage(const sMessage& message) override;
};
