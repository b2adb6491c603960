#include "app/app_interface.h"

#include "animation/animation_manager.h"
#include "app/devtools/sandbox_thread.h"
#include "app/devtools/tool_link_messages.h"
#include "app/input/input_messages.h"
#include "app/input/input_thread.h"
#include "app/profile/profile_manager.h"
#include "app/profile/trophy_manager.h"
#include "app/store_settings_storage.h"
#include "foundation/command_line.h"
#include "foundation/hash.h"
#include "foundation/jobs.h"
#include "foundation/log.h"
#include "foundation/lua/lua_lib.h"
#include "foundation/lua/lua_object.h"
#include "foundation/timer.h"
#include "fx/fx_game_animations.h"
#include "fx/fx_manager.h"
#include "fx/fx_texture_banks.h"
#include "graphics/device.h"
#include "graphics/display_modes.h"
#include "graphics/event_pump.h"
#include "graphics/texture_manager.h"
#include "net/network.h"
#include "render/renderer.h"
#include "sound/quor_sound.h"
#include "ui/front_end.h"

const char* const AppName = "Drask";

namespace AppOptions {

namespace {
Options gOptions;
}

void Options::Init()
{
    mForceCrash = CommandLineParser::KeyExists("forcecrash");
    mNoFX = CommandLineParser::KeyExists("nofx");
    mNoMusic = CommandLineParser::KeyExists("nomusic");
    mNoSound = CommandLineParser::KeyExists("nosound");
    mEnableLog = CommandLineParser::KeyExists("enablelog");
    // Developer tools (the developer Lua state, cheat sequences, debug keys) stay off without it.
    mDeveloperMode = CommandLineParser::KeyExists("developer");
}

Options* GetOptions()
{
    return &gOptions;
}

}  // namespace AppOptions

void PrintTiming(const char* name, cTimer& timer)
{
    db::Log(db::GAME_ID, "%s took %lf seconds", name, timer.GetElapsedSeconds());
    timer.Reset();
}

AppInterface::AppInterface(const cClock& clock, ProfileManagerInterface* profileManager,
                           Input::cInputThreadInterface* inputThread)
    : mProfileManager(profileManager),
      mInputThread(inputThread),
      mClock(clock),
      mOwnsProfileManager(profileManager == nullptr),
      mOwnsInputThread(inputThread == nullptr)
{
}

AppInterface::~AppInterface() = default;

bool AppInterface::BootInitialize()
{
    if (!PreBootInitialize()) return false;
    Util::CreateHashes();
    AppMountFileSystem();

    cTimer timer(mClock);
    db::LogSystem::s_instance = new db::LogSystem();
    PrintTiming("LogSystem::Initialize", timer);

    QGraphics::SetMessagePoster([this](int32_t id, intptr_t arg1) {
        sMessage message(id);
        message.mArg1 = arg1;
        PostMessage(message);
    });
    static StoreSettingsStorage settingsStorage;
    QGraphics::SetSettingsStorage(&settingsStorage);
    const bool graphics = QGraphics::Initialize(nullptr);
    PrintTiming("QGraphics::Initialize", timer);
    // Everything after this draws or uploads through the device: without one
    // the game cannot run, so it stops here instead of calling into a missing GL.
    if (!graphics) {
        db::Log(db::CRSH_ID, "No graphics device: the game cannot start");
        return false;
    }

    // The renderer answers the sound messages; the service itself also refuses
    // to start sounds or music that the switches turned off.
    QuorSound::SetSwitches(AppOptions::GetOptions()->mNoSound, AppOptions::GetOptions()->mNoMusic);
    QuorSound::Initialize();
    PrintTiming("QuorSound::Initialize", timer);
    return true;
}

bool AppInterface::BootFinalize()
{
    QuorSound::Finalize();
    QGraphics::Finalize();
    QGraphics::SetMessagePoster(nullptr);
    QGraphics::SetSettingsStorage(nullptr);
    delete db::LogSystem::s_instance;
    db::LogSystem::s_instance = nullptr;
    Util::FlushHashes();
    AppUnmountFileSystem();
    Util::DeleteHashes();
    return PreBootFinalize();
}

bool AppInterface::AppInitialize()
{
    mMessageQueue.AddListener([this](const sMessage& message) { OnMessage(message); });
    // The input devices post their events to the application queue.
    Input::SetInputMessageHandler([this](uint32_t id, const InputEvent& event) {
        sMessage message(static_cast<int32_t>(id));
        message.mInputEvent = event;
        PostMessage(message);
    });

    cTimer timer(mClock);
    ThreadManager::Initialize(mClock);
    // "-logjobs": each job's description and run time on the loading log (off: they cost more than a small job).
    ThreadManager::SetLogJobTimes(CommandLineParser::KeyExists("logjobs"));
    PrintTiming("ThreadManager::Initialize", timer);

    LuaLibManager::Initialize();
    LuaObjectManager::s_instance = new LuaObjectManager();
    // "-luabudget <n>": the instructions a data script may run while it loads (0: no limit).
    int budget = 0;
    if (CommandLineParser::GetArg("luabudget", budget) && budget >= 0)
        LuaObjectManager::s_instance->SetInstructionBudget(uint64_t(budget));
    RegisterLuaAttribFunctions();
    PrintTiming("Lua Initialization", timer);

    Rendering::TextureManager::s_instance = new Rendering::TextureManager();
    PrintTiming("TextureManager Initialization", timer);

    Animation::cAnimationManager::s_instance = new Animation::cAnimationManager();
    PrintTiming("AnimationManager Initialization", timer);

    Net::Network::s_instance = new Net::Network();
    PrintTiming("Network Initialization", timer);

    Util::LocalizationManager::s_instance = new Util::LocalizationManager();
    Util::LocalizationManager::s_instance->Load();
    PrintTiming("Localization Initialization", timer);

    if (mOwnsProfileManager) {
        mProfileManager = CreateProfileManager(SystemAccountName());
        PrintTiming("ProfileManager Initialization", timer);
    }

    mTrophyManager = new TrophyManager();

    if (mOwnsInputThread) {
        mInputThread = Input::CreateHWInputThread(120.0, mClock);
        mInputThread->mInputListener = this;
        mInputThread->Start();
    }
    return true;
}

bool AppInterface::AppFinalize()
{
    if (mOwnsInputThread && mInputThread) {
        mInputThread->WaitForShutdown();
        delete mInputThread;
        mInputThread = nullptr;
    }
    Input::SetInputMessageHandler(nullptr);
    if (mTrophyManager) {
        mTrophyManager->Shutdown();
        delete mTrophyManager;
        mTrophyManager = nullptr;
    }
    if (mOwnsProfileManager) {
        DestroyProfileManager(mProfileManager);
        mProfileManager = nullptr;
    }
    delete Net::Network::s_instance;
    Net::Network::s_instance = nullptr;

    // The workers stop before the managers whose data their jobs may touch.
    ThreadManager::Finalize();

    delete Util::LocalizationManager::s_instance;
    Util::LocalizationManager::s_instance = nullptr;
    delete Animation::cAnimationManager::s_instance;
    Animation::cAnimationManager::s_instance = nullptr;
    delete Rendering::TextureManager::s_instance;
    Rendering::TextureManager::s_instance = nullptr;
    delete LuaObjectManager::s_instance;
    LuaObjectManager::s_instance = nullptr;
    LuaLibManager::Finalize();
    return true;
}

bool AppInterface::AppUpdate()
{
    if (QGraphics::GetStatus() == 1) QGraphics::Reset();
    mMessageQueue.ProcessMessages();
    if (mProfileManager) mProfileManager->Update();
    if (mTrophyManager) mTrophyManager->Update();
    if (QGraphics::ShutdownSignaled()) return false;
    return mRunning;
}

void AppInterface::PostMessage(const sMessage& message)
{
    mMessageQueue.PostMessage(message);
}

void AppInterface::ProcessMessages()
{
    mMessageQueue.ProcessMessages();
}

void AppInterface::OnMessage(const sMessage& message)
{
    if (OnAppMessage(message)) return;
    switch (message.mType) {
        case MSG_Quit:
            mRunning = false;
            break;
        case MSG_WindowFocus:
            if (mInputThread) mInputThread->mInBackground = message.mArg1 != 0;
            break;
        case MSG_ShowIntro:
            if (mProfileManager) mProfileManager->OnSignInChanged();
            break;
        default:
            break;
    }
}

void AppInterface::HandleInput(const InputEvent& event)
{
    // Key code 117 is the U key.
    if (event.type == IE_KeyDown && event.code == 117 && event.modifiers == 0)
        PostMessage(sMessage(MSG_ReloadUISounds));
    sMessage message(MSG_InputEvent);
    message.mInputEvent = event;
    PostMessage(message);
}

void AppInterface::HandleGameToolMessage(std::shared_ptr<ToolMessage> message)
{
    if (!message) return;
    switch (message->mType) {
        case 1: {
            ConsoleOutputMessage output;
            message->Unpack(output);
            db::Log(db::GAME_ID, "Tool output: %s", output.mText.c_str());
            break;
        }
        case 2: {
            SimpleCommandMessage command;
            message->Unpack(command);
            if (command.mCommand == 1) PostMessage(sMessage(MSG_ToolToggleLevelDebug));
            if (command.mCommand == 3) PostMessage(sMessage(MSG_ToolToggleSandboxView));
            break;
        }
        case 3: {
            FXSpawnMessage spawn;
            message->Unpack(spawn);
            PostMessage(sMessage(MSG_ToolSpawnFX));
            // The sandbox's effect arrives as the bytes of an effect file.
            if (FX::FXManager* effects = FX::FXManager::GetInstance()) {
                BinaryReaderChecked in(spawn.mData);
                std::unique_ptr<FX::FXObjectData> data =
                    FX::FXObjectData::Load(in, false, &FX::GetGameTextureBanks(), &FX::GetGameAnimations());
                if (data) {
                    effects->AddFX(SandboxThread::kSandboxFXID, std::move(data));
                } else {
                    db::Log(db::GAME_ID, "Tool: effect data of %zu bytes refused", spawn.mData.size());
                }
            }
            PostMessage(sMessage(MSG_ToolFXInstalled));
            break;
        }
        case 4: {
            FXReloadMessage reload;
            message->Unpack(reload);
            // A tool names a file of the game's data, never a path outside it.
            if (!ToolLink::IsSafeToolPath(reload.mName)) {
                db::Log(db::GAME_ID, "Tool: refused effect reload of unsafe path '%s'", reload.mName.c_str());
                break;
            }
            if (FX::FXManager::s_instance) FX::FXManager::s_instance->LoadFX(reload.mName.c_str(), true);
            break;
        }
        case 5: {
            ChangeSandboxColourMessage colour;
            message->Unpack(colour);
            sMessage post(MSG_ToolSandboxColour);
            post.mArg1 = static_cast<intptr_t>(colour.mColour);
            PostMessage(post);
            break;
        }
        default:
            break;
    }
}

namespace AppHelper {

bool AwardTrophy(int user, const char* trophyName, const UnlockItemData* item)
{
    AppInterface* app = GetAppInstance();
    if (!app || !app->GetTrophyManager()) return false;
    app->GetTrophyManager()->AwardTrophy(user, trophyName, item);
    return true;
}

void AwardGamerPic(int user, int picture)
{
    AppInterface* app = GetAppInstance();
    if (app && app->GetTrophyManager()) app->GetTrophyManager()->AwardGamerPic(user, picture);
}

}  // namespace AppHelper
