#include <dirent.h>
#include <physfs.h>
#include <strings.h>
#include <unistd.h>

#include <cstdlib>

#include "app/app.h"
#include "app/profile/app_unlock_services.h"
#include "foundation/command_line.h"
#include "foundation/file_util.h"
#include "foundation/log.h"
#include "graphics/texture_manager.h"
#include "level/level_data_manager.h"
#include "presentation/tint_manager.h"
#include "sim/attributes_manager.h"
#include "sim_triggers/level_script_services.h"
#include "ui/front_end.h"

namespace {

const char* const kAttributeFiles[][2] = {
    {"Drask", "attributes/characters/drask.lua"},
    {"Drask2", "attributes/characters/drask2.lua"},
    {"Drask_mp", "attributes/characters/drask_mp.lua"},
};

const char* const kTextureBanks[] = {
    "textures/shadow.xml",  "textures/zoom blur.xml",      "textures/Splats/splats.xml",
    "textures/globals.xml", "textures/ShadowOverlays.xml",
};

// Mounts every archive with the extension "zip" (any case) of a folder at
// "/textures/<name>", in the order the system lists them; a missing folder is skipped.
void MountTextureArchives(const char* folder)
{
    DIR* dir = opendir(folder);
    if (!dir) return;
    while (const dirent* entry = readdir(dir)) {
        if (strcasecmp(FileUtil::ExtractExtension(entry->d_name).c_str(), "zip") != 0) continue;
        const std::string mountPoint =
            "/textures/" + FileUtil::RemoveExtension(FileUtil::ExtractFilename(entry->d_name).c_str());
        const std::string archive = std::string(folder) + "/" + entry->d_name;
        PHYSFS_mount(archive.c_str(), mountPoint.c_str(), 0);
    }
    closedir(dir);
}

}  // namespace

std::string BuildWriteDirectoryPath(const char* xdgDataHome, const char* userDir)
{
    std::string path;
    if (xdgDataHome && *xdgDataHome) {
        path = xdgDataHome;
    } else {
        path = userDir ? userDir : "";
        while (!path.empty() && path.back() == '/') path.pop_back();
        path += "/.local/share";
    }
    return path + "/Drask";
}

bool MountBootFileSystem(const std::string& writeDir)
{
    if (!PHYSFS_isInit()) return false;
    // A missing folder is simply not part of the search path.
    PHYSFS_mount("../data/bootstrap", "/", 0);
    PHYSFS_mount("../data-pc/bootstrap", "/", 0);
    PHYSFS_mount("../users", "users/", 0);
    PHYSFS_setWriteDir("/");
    PHYSFS_mkdir(writeDir.c_str());
    PHYSFS_setWriteDir(writeDir.c_str());
    PHYSFS_mount(writeDir.c_str(), "/", 1);
    return true;
}

bool cApp::AppMountFileSystem()
{
    if (!PHYSFS_init(GArgv ? GArgv[0] : nullptr)) return false;
    const char* base = PHYSFS_getBaseDir();
    // PhysicsFS offers the plain home folder only through its older call.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    const char* user = PHYSFS_getUserDir();
#pragma GCC diagnostic pop
    if (!base || chdir(base) != 0) return false;
    return MountBootFileSystem(BuildWriteDirectoryPath(std::getenv("XDG_DATA_HOME"), user));
}

bool cApp::AppUnmountFileSystem()
{
    PHYSFS_deinit();
    return true;
}

LoadBaseDraskResources::LoadBaseDraskResources() : JobInterface(THREAD_TYPE_WORKER, 0) {}

LoadBaseDraskResources::~LoadBaseDraskResources() = default;

JobInterface::Finished_Status LoadBaseDraskResources::Execute()
{
    // Without a file system nothing can be read.
    const bool mounted = AppMountFullFileSystem();
    mMountsDone = true;
    if (!mounted) return Failed;
    bool ok = LoadAssets();
    mUnlockManager = std::make_unique<UnlockManager>(&AppUnlockServices::Get());
    ok = mUnlockManager->IsLoaded() && ok;
    // A failed load fails the boot batch rather than passing for success.
    return ok ? Succeeded : Failed;
}

bool LoadBaseDraskResources::AppMountFullFileSystem()
{
    // The file system was never started (the boot mount failed): nothing can be mounted.
    if (!PHYSFS_isInit()) {
        db::Log(db::GAME_ID, "AppMountFullFileSystem() -- the file system is not initialised");
        return false;
    }
    cTimer timer;
    PHYSFS_mount("../data", "/", 0);
    PHYSFS_mount("../data-pc", "/", 0);
    MountTextureArchives("../data/textures");
    MountTextureArchives("../data-pc/textures");
    db::Log(db::GAME_ID, "AppMountFullFileSystem() -- took %.2f ms", timer.GetElapsedSeconds() * 1000.0);
    return true;
}

bool LoadBaseDraskResources::LoadAssets()
{
    bool ok = true;

    auto* tints = new cTintManager();
    cTintManager::s_instance = tints;
    if (!tints->IsLoaded()) db::Log(db::GAME_ID, "cTintManager: tints.lua is missing or has no tints table");
    ok = tints->IsLoaded() && ok;

    // Levels build their start actions and checkpoints with the simulation's
    // types; checkpoint music messages go to the application.
    static Sim::LevelScriptServices levelServices;
    levelServices.SetMessagePoster([](const sMessage& message) {
        if (AppInterface* app = GetAppInstance()) app->PostMessage(message);
    });
    cDraskLevelDataManager::s_instance = new cDraskLevelDataManager(&levelServices);
    // A list that does not load leaves a title whose Start does nothing.
    const bool campaigns = cDraskLevelDataManager::s_instance->CampaignsLoaded();
    if (!campaigns)
        db::Log(db::GAME_ID, Util::FileExists("campaigns.lua") ? "cDraskLevelDataManager: campaigns.lua cannot be read"
                                                               : "cDraskLevelDataManager: campaigns.lua is missing");
    ok = campaigns && ok;

    if (Sim::cAttributesManager* attributes = Sim::cAttributesManager::s_instance) {
        for (const auto& file : kAttributeFiles) ok = attributes->LoadGameItemAttributes(file[0], file[1], false) && ok;
    } else {
        ok = false;
    }

    if (Rendering::TextureManager* textures = Rendering::TextureManager::s_instance) {
        for (const char* bank : kTextureBanks) {
            // Posted bank jobs are children of this job and fail it themselves;
            // a job that is already finished is checked here.
            std::shared_ptr<JobInterface> job =
                textures->LoadTextureDefs(bank, nullptr, eAllocationType(6), false, false);
            if (!job || (job->GetRunState() == JobInterface::Finished && job->GetStatus() == JobInterface::Failed))
                ok = false;
        }
    } else {
        ok = false;
    }

    if (UI::cScreenManager::s_instance) UI::cScreenManager::s_instance->Preload();
    return ok;
}

void LoadBaseDraskResources::UnloadAssets()
{
    if (Sim::cAttributesManager* attributes = Sim::cAttributesManager::s_instance) {
        for (const auto& file : kAttributeFiles) attributes->UnloadGameItemAttributes(file[1]);
    }
    if (Rendering::TextureManager* textures = Rendering::TextureManager::s_instance) {
        for (const char* bank : kTextureBanks) textures->UnloadTextureDefs(bank);
    }
    delete cDraskLevelDataManager::s_instance;
    cDraskLevelDataManager::s_instance = nullptr;
    delete cTintManager::s_instance;
    cTintManager::s_instance = nullptr;
}
