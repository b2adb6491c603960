// Program entry of the game. Until the application shell lands it only
// prepares the write directory, opens the log and records the start.
#include <physfs.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "foundation/log.h"

namespace {

// The per-user folder that receives logs, settings and saves.
std::string WriteDirectoryPath()
{
    std::string path;
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) {
        path = xdg;
    } else {
        // PhysicsFS still offers the plain home folder only through its older call.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
        const char* home = PHYSFS_getUserDir();
#pragma GCC diagnostic pop
        path = home ? home : "";
        if (path.empty() || path.back() != '/') path += '/';
        path += ".local/share";
    }
    return path + "/Drask";
}

}  // namespace

int main(int, char** argv)
{
    if (!PHYSFS_init(argv[0])) return 1;
    // Relative data paths are resolved against the executable's folder.
    const char* base = PHYSFS_getBaseDir();
    if (!base || chdir(base) != 0) {
        PHYSFS_deinit();
        return 1;
    }

    const std::string writeDir = WriteDirectoryPath();
    PHYSFS_setWriteDir("/");
    PHYSFS_mkdir(writeDir.c_str());
    PHYSFS_setWriteDir(writeDir.c_str());

    db::LogSystem::s_instance = new db::LogSystem();
    db::Log(db::GAME_ID, "Drask starting");
    delete db::LogSystem::s_instance;
    db::LogSystem::s_instance = nullptr;

    PHYSFS_deinit();
    return 0;
}
