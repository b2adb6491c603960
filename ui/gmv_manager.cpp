#include "ui/gmv_manager.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include "foundation/log.h"
#include "graphics/device.h"
#include "movieplayer/binding/movie_def.h"
#include "movieplayer/kernel/gsystem.h"
#include "movieplayer/kernel/memory_heap.h"
#include "movieplayer/kernel/thread.h"
#include "movieplayer/loader/state_bag.h"
#include "movieplayer/movie/movie_view.h"
#include "ui/gmv_sys_alloc.h"
#include "ui/ui_log.h"

namespace {

GMemoryHeap::HeapDesc GlobalHeapDesc()
{
    GMemoryHeap::HeapDesc desc;
    desc.Flags = 0;
    desc.MinAlign = 16;
    desc.Granularity = 0x4000;
    desc.Reserve = 0x4000;
    desc.Threshold = 0x40000;
    desc.Limit = 0;
    desc.HeapId = 1;
    desc.Arena = 0;
    return desc;
}

}  // namespace

// Its life brackets the movie player's memory system.
class cGMVManager::cSystemScope {
public:
    explicit cSystemScope(GSysAlloc* alloc) { GSystem::Init(GlobalHeapDesc(), alloc); }
    ~cSystemScope() { GSystem::Destroy(); }
    cSystemScope(const cSystemScope&) = delete;
    cSystemScope& operator=(const cSystemScope&) = delete;
};

// Host commands of the UI's movies: the game answers none. The command is
// movie data: logged as an argument, cut short, and never acted upon.
class cGMVManager::cFSCommandHandler : public GMvFSCommandHandler {
public:
    void Callback(GMvMovieView* view, const char* command, const char* args) override
    {
        UI::LogMovieRequest(view, db::_UI__ID, "FSCommand ignored: '%.64s' ('%.64s')", command ? command : "",
                            args ? args : "");
    }
};

// A script's ExternalInterface.call: handed to the widget layer's sink; the
// script always gets undefined back.
class cGMVManager::cExternalInterfaceHandler : public GMvExternalInterface {
public:
    explicit cExternalInterfaceHandler(const cGMVManager* owner) : mOwner(owner) {}
    void Callback(GMvMovieView* view, const char* method, const GMvValue* args, unsigned argCount) override
    {
        if (UI::ExternalInterfaceSink* sink = mOwner->GetExternalInterfaceSink())
            sink->OnExternalInterface(view, method, args, argCount);
        if (view) view->SetExternalInterfaceRetVal(GMvValue());
    }

private:
    const cGMVManager* mOwner;
};

cGMVManager::cGMVManager() = default;

cGMVManager::~cGMVManager()
{
    Finalize();
}

bool cGMVManager::StartFreeType()
{
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) return false;
    mFreeType = library;
    return true;
}

bool cGMVManager::Initialize()
{
    if (mInitialized) return true;
    // The movie player's lines have a file of their own, below "log/".
    if (db::LogSystem* logs = db::LogSystem::GetInstance(); logs && logs->CountLogs(db::_UI__ID) == 0)
        logs->CreateLog(db::_UI__ID, new db::FileLogger("log/ui.log"), false);
    if (!StartFreeType()) {
        db::Log(db::_UI__ID, "cGMVManager: FreeType could not be initialised; the UI has no movies");
        return false;
    }
    mSysAlloc = std::make_unique<QuorGMvSysAlloc>();
    mSystem = std::make_unique<cSystemScope>(mSysAlloc.get());

    mLog = GMakePtr<UI::cUILog>();
    mLoader = GMvCreatePlayerLoader(MakePlayerConfig());
    if (!mLoader) {
        db::Log(db::_UI__ID, "cGMVManager: the movie player's loader could not be made; the UI has no movies");
        ReleaseStates();
        mSystem.reset();
        mSysAlloc.reset();
        if (mFreeType) FT_Done_FreeType(static_cast<FT_Library>(mFreeType));
        mFreeType = nullptr;
        return false;
    }
    mFSCommand = GMakePtr<cFSCommandHandler>();
    mExternal = GMakePtr<cExternalInterfaceHandler>(this);

    // The renderer follows the device from now on; when the device is up
    // already it is bound at once.
    mRenderer = GRendererOGL::CreateRenderer();
    if (mRenderer) mRenderer->ResetVideoMode();
    RegisterDeviceHandlers(true);
    if (GSDLWindow) BindRenderer();

    mInitialized = true;
    db::Log(db::_UI__ID, "cGMVManager: movie player started (renderer %s)",
            mRenderConfig ? "bound" : "waiting for the graphics device");
    return true;
}

GMvPlayerConfig cGMVManager::MakePlayerConfig() const
{
    GMvPlayerConfig config;
    config.Log = GPtr<GMvLog>(mLog.GetPtr());
    config.FreeType = mFreeType;
    config.FontName = kUIFontName;
    config.FontFile = mFontFile;
    // Without the game's sound running, movies load and play silently.
    config.Sound = mSoundSystem ? GMvPlayerConfig::SoundKind::System : GMvPlayerConfig::SoundKind::None;
    config.SoundSystem = mSoundSystem;
    config.Translator = mTranslator;
    return config;
}

void cGMVManager::ConfigureLoader(GMvStateBag& bag) const
{
    if (mLoader) mLoader->ConfigureStates(bag);
}

void cGMVManager::BindRenderer()
{
    if (!mRenderer) return;
    if (!mRenderer->SetDependentVideoMode()) {
        db::Log(db::_UI__ID, "cGMVManager: the movie renderer could not bind to the graphics device");
        return;
    }
    if (mRenderConfig) {
        // The capabilities are copied when the renderer is set: take them again.
        mRenderConfig->SetRenderer(mRenderer.GetPtr());
        return;
    }
    mRenderConfig = GMakePtr<GMvRenderConfig>(mRenderer.GetPtr(), kRenderFlags);
    if (mLoader) mLoader->SetRenderConfig(mRenderConfig.GetPtr());
}

void cGMVManager::OnDeviceCreate()
{
    BindRenderer();
}

void cGMVManager::OnDeviceReset()
{
    BindRenderer();
}

void cGMVManager::OnDeviceDestroy()
{
    if (mRenderer) mRenderer->ResetVideoMode();
}

void cGMVManager::OnDeviceLost()
{
    if (mRenderer) mRenderer->ResetVideoMode();
}

void cGMVManager::RegisterDeviceHandlers(bool on)
{
    if (on == mDeviceHandlersRegistered) return;
    using Handler = QGraphics::DeviceHandler;
    const Handler create(this, &cGMVManager::OnDeviceCreate), reset(this, &cGMVManager::OnDeviceReset);
    const Handler destroy(this, &cGMVManager::OnDeviceDestroy), lost(this, &cGMVManager::OnDeviceLost);
    if (on) {
        QGraphics::RegisterOnDeviceCreateHandler(create);
        QGraphics::RegisterOnDeviceResetHandler(reset);
        QGraphics::RegisterOnDeviceDestroyHandler(destroy);
        QGraphics::RegisterOnDeviceLostHandler(lost);
    } else {
        QGraphics::UnRegisterOnDeviceCreateHandler(create);
        QGraphics::UnRegisterOnDeviceResetHandler(reset);
        QGraphics::UnRegisterOnDeviceDestroyHandler(destroy);
        QGraphics::UnRegisterOnDeviceLostHandler(lost);
    }
    mDeviceHandlersRegistered = on;
}

void cGMVManager::SetTranslator(GPtr<GMvTranslator> translator)
{
    // Without a running movie player there is no heap for the base translator:
    // it is made at start-up.
    mTranslator = std::move(translator);
    if (mInitialized && mLoader) mLoader->SetTranslator(mTranslator.GetPtr());
}

bool cGMVManager::SetMovieMemoryLimit(int mib)
{
    // Within what the heap's 32-bit limit can hold.
    if (mib < 1 || mib > 4095) {
        db::Log(db::_UI__ID, "cGMVManager: a movie memory limit of %d MiB is out of range (1 to 4095); %u MiB kept",
                mib, mMovieMemoryLimit >> 20);
        return false;
    }
    mMovieMemoryLimit = unsigned(mib) << 20;
    return true;
}

GPtr<GMvMovieView> cGMVManager::CreateMovie(const char* url, GMvExternalInterface* calls)
{
    if (!mInitialized || !mLoader) {
        db::Log(db::_UI__ID, "cGMVManager: movie '%s' asked for while the movie player is stopped",
                url ? url : "(null)");
        return GPtr<GMvMovieView>();
    }
    if (!url || !*url) {
        db::Log(db::_UI__ID, "cGMVManager: a movie without a name was asked for");
        return GPtr<GMvMovieView>();
    }
    GPtr<GMvMovieDefImpl> def = mLoader->CreateMovie(url, kMovieLoadFlags, 0);
    if (!def) {
        db::Log(db::_UI__ID, "cGMVManager: movie '%s' could not be loaded", url);
        return GPtr<GMvMovieView>();
    }
    GMvMovieDef::MemoryParams params;
    params.Desc.Limit = mMovieMemoryLimit;
    // The first frame runs once the view has its text factories and handlers.
    GPtr<GMvMovieView> view = def->CreateInstance(params, false);
    if (!view) {
        db::Log(db::_UI__ID, "cGMVManager: movie '%s' could not be instanced", url);
        return GPtr<GMvMovieView>();
    }
    view->SetScriptFrameBudget(kUIScriptFrameActions, kUISpentFramesToStop);
    view->SetState(GMvState_FSCommandHandler, mFSCommand.GetPtr());
    view->SetState(GMvState_ExternalInterface, calls ? calls : mExternal.GetPtr());
    view->Advance(0.0f);
    return view;
}

void cGMVManager::ReleaseStates()
{
    // The loader's sound renderer ends its streaming thread as the loader
    // goes, before the movie player's threads are waited for.
    mLoader.reset();
    mRenderConfig = nullptr;
    mRenderer = nullptr;
    mTranslator = nullptr;
    mLog = nullptr;
    mFSCommand = nullptr;
    mExternal = nullptr;
}

bool cGMVManager::Finalize()
{
    if (!mInitialized) return true;
    RegisterDeviceHandlers(false);
    ReleaseStates();
    GThread::FinishAllThreads();
    if (GMemory::pGlobalHeap) GMemory::pGlobalHeap->DumpMemoryLeaks();
    mSystem.reset();
    mSysAlloc.reset();
    if (mFreeType) FT_Done_FreeType(static_cast<FT_Library>(mFreeType));
    mFreeType = nullptr;
    mInitialized = false;
    return true;
}
