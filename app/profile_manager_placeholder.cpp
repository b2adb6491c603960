#include "app/profile_manager_placeholder.h"

#include "foundation/log.h"

ProfileManagerInterface* CreateProfileManager()
{
    db::Log(db::GAME_ID, "ProfileManager: profiles are not built yet; settings and progress are not stored");
    return new ProfileManagerInterface();
}

void DestroyProfileManager(ProfileManagerInterface* manager)
{
    delete manager;
}
