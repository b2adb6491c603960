// Program entry of the game.
#include <SDL2/SDL.h>
#include <SDL2/SDL_opengl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/app_interface.h"
#include "app/memory_config.h"
#include "foundation/command_line.h"
#include "foundation/log.h"
#include "foundation/memory_manager.h"
#include "fx/fx_manager.h"
#include "fx/graphics_port.h"
#include "graphics/device.h"
#include "graphics/display_modes.h"
#include "graphics/event_pump.h"
#include "graphics/frame.h"
#include "render/renderer.h"
#include "sim/game_item.h"
#include "sim/game_item_manager.h"
#include "sim_game/drask_simulation.h"
#include "sim_game/game_session.h"
#include "sim_presentation/sim_fx_manager.h"
#include "sound/quor_sound.h"

namespace {

// Program options for the end-to-end tests: with "-capture <n>:<file>" the
// window image of the n-th frame of play (after any intro) is written to <file> (binary
// PPM, top row first) just before it is shown, the sound service's music
// prompts are logged, and the game quits. The sound messages 10 and 12 are
// logged as they leave the renderer's queue. With "-spawnfx <name>" as well,
// the effect FX/<name>.fx is spawned through the simulation's effect
// component a few frames before the capture, where the frame is sure to
// show it. With "-capturefirst <n>:<prefix>" instead, each of the first n
// frames the window shows, from the very first, is written to
// <prefix><k>.ppm (k from 1) and the game quits after the n-th. With
// "-captureeffect <name>:<file>" the first frame shown after the simulation
// spawned FX/<name>.fx is written, with where the effect and its owner are;
// "-capturebefore <file>" adds the frame shown just before that one.
struct TestCapture {
    long frame = -1;
    std::string file;
    bool everyFrameFromStart = false;
    std::string effect;  // FX/<name>.fx that arms the capture when it appears
    std::string before;  // where the frame before the effect's first goes
    std::vector<unsigned char> last;  // the last frame shown before the capture armed
    int lastWidth = 0, lastHeight = 0;
    long swaps = 0;
    bool armed = false;
    bool spawned = false;
    bool written = false;
};
TestCapture gCapture;

// The argument after a switch, taken whole from argv: the shared parser ends
// values at a dash, which a file path may hold.
const char* OptionValue(int argc, char** argv, const char* key)
{
    for (int i = 1; i + 1 < argc; ++i)
        if (argv[i][0] == '-' && std::strcmp(argv[i] + 1, key) == 0) return argv[i + 1];
    return nullptr;
}

bool ParseCapture(const char* text)
{
    if (!text || !*text) return false;
    const std::string value = text;
    const size_t colon = value.find(':');
    if (colon == std::string::npos || colon + 1 >= value.size()) return false;
    char* end = nullptr;
    const long frame = std::strtol(value.c_str(), &end, 10);
    if (end != value.c_str() + colon || frame <= 0) return false;
    gCapture.frame = frame;
    gCapture.file = value.substr(colon + 1);
    return true;
}

// The window's back buffer as RGB rows, bottom row first (GL's order).
bool ReadWindow(SDL_Window* window, std::vector<unsigned char>& rgb, int& width, int& height)
{
    using ReadBuffer = void(APIENTRY*)(GLenum);
    using ReadPixels = void(APIENTRY*)(GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, void*);
    using PixelStore = void(APIENTRY*)(GLenum, GLint);
    auto readBuffer = reinterpret_cast<ReadBuffer>(SDL_GL_GetProcAddress("glReadBuffer"));
    auto readPixels = reinterpret_cast<ReadPixels>(SDL_GL_GetProcAddress("glReadPixels"));
    auto pixelStore = reinterpret_cast<PixelStore>(SDL_GL_GetProcAddress("glPixelStorei"));
    width = height = 0;
    SDL_GL_GetDrawableSize(window, &width, &height);
    if (!readBuffer || !readPixels || !pixelStore || width <= 0 || height <= 0 || width > 16384 || height > 16384) {
        db::Log(db::GAME_ID, "Test capture: cannot read the window image");
        return false;
    }
    rgb.resize(size_t(width) * size_t(height) * 3);
    readBuffer(GL_BACK);
    pixelStore(GL_PACK_ALIGNMENT, 1);
    readPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    return true;
}

// A binary PPM, top row first (from GL's bottom-up rows), written under a
// temporary name and renamed.
bool WriteImage(const std::vector<unsigned char>& rgb, int width, int height, const std::string& file)
{
    if (width <= 0 || height <= 0 || rgb.size() != size_t(width) * size_t(height) * 3) return false;
    const std::string temporary = file + ".part";
    FILE* f = std::fopen(temporary.c_str(), "wb");
    bool ok = f != nullptr;
    if (f) {
        ok = std::fprintf(f, "P6\n%d %d\n255\n", width, height) > 0;
        for (int y = height - 1; y >= 0 && ok; --y)
            ok = std::fwrite(&rgb[size_t(y) * size_t(width) * 3], 3, size_t(width), f) == size_t(width);
        ok = std::fclose(f) == 0 && ok;
    }
    return ok && std::rename(temporary.c_str(), file.c_str()) == 0;
}

void WriteCapture(SDL_Window* window, const std::string& file)
{
    std::vector<unsigned char> rgb;
    int width = 0, height = 0;
    if (!ReadWindow(window, rgb, width, height)) return;
    const bool ok = WriteImage(rgb, width, height, file);
    db::Log(db::GAME_ID, ok ? "Test capture: frame %ld written to %s" : "Test capture: cannot write frame %ld to %s",
            gCapture.swaps, file.c_str());
}

void ObserveFrame(SDL_Window* window)
{
    if (!gCapture.armed) {
        // Kept until the effect shows, when it is the frame before.
        if (!gCapture.before.empty() && !gCapture.written)
            if (!ReadWindow(window, gCapture.last, gCapture.lastWidth, gCapture.lastHeight)) gCapture.last.clear();
        return;
    }
    if (gCapture.written) return;
    ++gCapture.swaps;
    if (gCapture.everyFrameFromStart) WriteCapture(window, gCapture.file + std::to_string(gCapture.swaps) + ".ppm");
    else if (gCapture.swaps == gCapture.frame) {
        if (!gCapture.before.empty()) {
            const bool ok = WriteImage(gCapture.last, gCapture.lastWidth, gCapture.lastHeight, gCapture.before);
            db::Log(db::GAME_ID, ok ? "Test capture: the frame before written to %s"
                                    : "Test capture: cannot write the frame before to %s",
                    gCapture.before.c_str());
        }
        WriteCapture(window, gCapture.file);
    }
    gCapture.written = gCapture.swaps == gCapture.frame;
}

// What a duration cue left in the sound service, logged for the test.
void LogMusicPrompts()
{
    const auto& prompts = QuorSound::GetState().mPrompts;
    std::string ids;
    for (const auto& prompt : prompts) {
        ids += ' ';
        ids += std::to_string(prompt.first);
        if (prompt.second && prompt.second->IsActive()) ids += " (playing)";
    }
    db::Log(db::GAME_ID, "Test capture: %u music prompts held:%s", unsigned(prompts.size()), ids.c_str());
}

void ListenToSoundMessages(cApp& game)
{
    Rendering::cRenderer* renderer = game.GetRenderer();
    if (!renderer) return;
    // Added after the renderer's own handler, so each line follows its handling.
    renderer->GetMessageQueue()->AddListener([](const sMessage& m) {
        if (m.mType == MSG_KillAllPrompts) db::Log(db::GAME_ID, "Test capture: the renderer handled message 12");
        if (m.mType == MSG_StartMusicCue)
            db::Log(db::GAME_ID, "Test capture: the renderer handled message 10 '%s'", m.mText.c_str());
        if (m.mType == MSG_InstantMusicCue)
            db::Log(db::GAME_ID, "Test capture: the renderer handled message 15 '%s'", m.mText.c_str());
    });
}

void SpawnTestEffect(cApp& game, const char* text)
{
    if (!text || !*text) return;
    char name[65] = {};
    if (std::sscanf(text, "%64[A-Za-z0-9_]", name) != 1) {
        db::Log(db::GAME_ID, "Test effect: cannot read '%s'", text);
        return;
    }
    FX::FXManager* effects = FX::FXManager::GetInstance();
    Sim::cGame* session = game.GetGame();
    Sim::cSimFXManager* component =
        session && session->GetSimulation() ? session->GetSimulation()->GetComponent<Sim::cSimFXManager>() : nullptr;
    const std::string path = std::string("FX/") + name + ".fx";
    if (!effects || !component || !game.GetRenderer() || !effects->LoadFX(path.c_str(), false)) {
        db::Log(db::GAME_ID, "Test effect: cannot spawn %s", path.c_str());
        return;
    }
    // A quarter of the view above its centre, where the frame shows it.
    const CameraView& view = game.GetRenderer()->GetLastCameraView();
    const Vect2 at(view.m_position.x + view.m_size.x * 0.5f, view.m_position.y + view.m_size.y * 0.75f);
    FX::FXSpawnParams params;
    params.m_xform(0, 3) = at.x;
    params.m_xform(1, 3) = at.y;
    component->SpawnFX(FX::FXManager::GetFXID(path.c_str()), params, Sim::LAYERING_FG, TagSet());
    db::Log(db::GAME_ID, "Test effect: %s spawned at (%.2f, %.2f)", path.c_str(), at.x, at.y);
}

// Arms the capture for the next frame once the simulation holds the effect
// (an effect that follows its owner sits at the owner's place plus its offset).
void WatchForEffect(cApp& game)
{
    Sim::cGame* session = game.GetGame();
    Sim::cSimulation* simulation = session ? session->GetSimulation() : nullptr;
    const Sim::cSimFXManager* effects = simulation ? simulation->GetComponent<Sim::cSimFXManager>() : nullptr;
    if (!effects) return;
    const uint32_t id = FX::FXManager::GetFXID(gCapture.effect.c_str());
    for (const Sim::sSimFX& fx : effects->GetFXList()) {
        if (fx.mFXObject.GetFXID() != id || !fx.mFXObject.IsAlive()) continue;
        const Sim::cGameItem* owner = simulation->GetGameItemManager()
                                          ? simulation->GetGameItemManager()->GetGameItemByGUID(fx.mOwner)
                                          : nullptr;
        const Vect2 at = owner ? owner->GetPosition() : Vect2(0, 0);
        db::Log(db::GAME_ID, "Test capture: effect %s owned at (%.2f, %.2f) offset (%.2f, %.2f), %s",
                gCapture.effect.c_str(), at.x, at.y, fx.mOffset.x, fx.mOffset.y,
                owner && !owner->IsFacingRight() ? "facing left" : "facing right");
        gCapture.armed = true;
        gCapture.frame = gCapture.swaps + 1;
        return;
    }
}

// Where the captured frame looked, where in the window it lay and where its player stood.
void LogCapturedScene(cApp& game)
{
    const QGraphics::WindowRenderPort port = QGraphics::GetWindowRenderPort();
    db::Log(db::GAME_ID, "Test capture: render port (%d, %d, %d, %d)", port.left, port.top, port.right, port.bottom);
    if (const Rendering::cRenderer* renderer = game.GetRenderer()) {
        const CameraView& view = renderer->GetLastCameraView();
        db::Log(db::GAME_ID, "Test capture: camera view (%.2f, %.2f, %.2f, %.2f)", view.m_position.x, view.m_position.y,
                view.m_size.x, view.m_size.y);
    }
    Sim::cGame* session = game.GetGame();
    const Sim::cGameItem* player =
        session && session->GetSimulation() ? session->GetSimulation()->GetPrimaryCharacter() : nullptr;
    if (player) {
        const Vect2 at = player->GetPosition();
        db::Log(db::GAME_ID, "Test capture: player at (%.2f, %.2f)", at.x, at.y);
    }
    LogMusicPrompts();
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

    cApp* game = dynamic_cast<cApp*>(app);
    const char* captureFirst = OptionValue(argc, argv, "capturefirst");
    bool capture = game && ParseCapture(captureFirst ? captureFirst : OptionValue(argc, argv, "capture"));
    if (capture && captureFirst) gCapture.everyFrameFromStart = gCapture.armed = true;
    const char* captureEffect = OptionValue(argc, argv, "captureeffect");
    char effectName[65] = {};
    const bool watchEffect = game && !capture && captureEffect &&
                             std::sscanf(captureEffect, "%64[A-Za-z0-9_]:", effectName) == 1 &&
                             ParseCapture(("1" + std::string(captureEffect + std::strlen(effectName))).c_str());
    if (watchEffect) {
        gCapture.effect = std::string("FX/") + effectName + ".fx";
        if (const char* before = OptionValue(argc, argv, "capturebefore")) gCapture.before = before;
        // Watched after every step, not every frame: a slow frame that runs
        // several steps would show the effect older than its first frame.
        game->SetStepObserver([game] {
            if (gCapture.armed) return false;
            WatchForEffect(*game);
            return gCapture.armed;
        });
    }
    capture = capture || watchEffect;
    const char* spawnFX = OptionValue(argc, argv, "spawnfx");
    // The capture reads frames through the renderer's own port, so it must be
    // in place before the renderer is made.
    std::unique_ptr<Rendering::GraphicsPort> capturePort;
    if (capture) {
        capturePort = Rendering::MakeObservedGraphics(ObserveFrame);
        game->SetGraphicsPort(capturePort.get());
    }

    const bool booted = app->BootInitialize();
    if (booted) {
        if (!app->AppInitialize()) {
            db::Log(db::GAME_ID, "Quitting the game NOW!");
            std::_Exit(1);
        }
        if (capture) ListenToSoundMessages(*game);
        bool quitPosted = false;
        while (app->AppUpdate()) {
            QGraphics::RunSDLEventPump();
            if (!capture || quitPosted) continue;
            // Frames count from when the game plays, after any intro
            // cinematic; the step observer arms an effect's capture.
            if (gCapture.effect.empty() && !gCapture.armed && game->GetAppState() == cApp::STATE_IN_GAME &&
                game->GetGame() && game->GetGame()->GetPhase() == Sim::cGame::PHASE_RUNNING)
                gCapture.armed = true;
            // Late, so that the effect still runs whatever the machine's speed.
            if (gCapture.armed && !gCapture.spawned && gCapture.swaps >= std::max(gCapture.frame - 5, 1L) - 1) {
                SpawnTestEffect(*game, spawnFX);
                gCapture.spawned = true;
            }
            if (gCapture.written) {
                LogCapturedScene(*game);
                app->PostMessage(sMessage(MSG_Quit));
                quitPosted = true;
            }
        }
        app->AppFinalize();
        app->BootFinalize();
    } else {
        app->BootFinalize();
    }

    DestroyAppInstance(app);
    capturePort.reset();
    CommandLineParser::Shutdown();
    MemoryManager::Destroy();
    std::free(arena);
    if (!booted) std::fprintf(stderr, "drask: the game could not start (no graphics device); see crash.log\n");
    return booted ? 0 : 1;
}
