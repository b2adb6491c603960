// Program entry of the game.
#include <cstdlib>
#include <string>

#include "app/app.h"
#include "app/app_interface.h"
#include "app/memory_config.h"
#include "foundation/command_line.h"
#include "foundation/log.h"
#include "foundation/memory_manager.h"
#include "graphics/device.h"
#include "graphics/display_modes.h"
#include "graphics/event_pump.h"

namespace {

// Test hook: with DRASK_TEST_MAX_FRAMES set, the game asks itself to quit
// after that many frames past the boot, through the same message as the
// menu's quit. Frames spent booting do not count: on a loaded machine the
// loop can spin through any number of them before the boot job gets a core.
long TestFrameLimit()
{
    const char* text = std::getenv("DRASK_TEST_MAX_FRAMES");
    if (!text || !*text) return -1;
    char* end = nullptr;
    const long limit = std::strtol(text, &end, 10);
    return (end && *end == '\0' && limit > 0) ? limit : -1;
}

}  // namespace

int main(int argc, char** argv)
{
    ConfigureMemoryManager();
    void* arena = std::malloc(kMemoryArenaSize);
    MemoryManager::Initialize(kMemoryArenaSize, arena);
    SetMemoryBudgets();

    GArgc = argc;
    GArgv = argv;
    // "-key value" switches; nothing in them is needed for a normal start.
    std::string args;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) args += ' ';
        args += argv[i];
    }
    CommandLineParser::Init(args.c_str());

    if (!QGraphics::DoSDLInit()) {
        MemoryManager::Destroy();
        std::free(arena);
        return 1;
    }

    AppOptions::GetOptions()->Init();
    QGraphics::SetWindowName(AppName);
    AppInterface* app = CreateAppInstance();

    if (app->BootInitialize()) {
        if (!app->AppInitialize()) {
            db::Log(db::GAME_ID, "Quitting the game NOW!");
            std::_Exit(1);
        }
        const long frameLimit = TestFrameLimit();
        const cApp* game = dynamic_cast<const cApp*>(app);
        long frames = 0;
        while (app->AppUpdate()) {
            QGraphics::RunSDLEventPump();
            const bool booted = !game || game->GetAppState() >= cApp::STATE_FRONT_END;
            if (frameLimit > 0 && booted && ++frames == frameLimit) app->PostMessage(sMessage(MSG_Quit));
        }
        app->AppFinalize();
        app->BootFinalize();
    }

    DestroyAppInstance(app);
    CommandLineParser::Shutdown();
    MemoryManager::Destroy();
    std::free(arena);
    return 0;
}
