#pragma once

// Placeholder of the profile manager until it is built: no profile is read
// or written.

class ProfileManagerInterface {
public:
    virtual ~ProfileManagerInterface() = default;
    virtual void Update() {}
    virtual void OnSignInChanged() {}
    virtual void SaveAllSaveData(bool) {}
    virtual void MarkForLoad(int, bool) {}
    virtual void SelectSaveDevice(int, int, bool) {}
};

ProfileManagerInterface* CreateProfileManager();
void DestroyProfileManager(ProfileManagerInterface* manager);
