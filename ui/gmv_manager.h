#pragma once

// The game's movie-player manager: starts the movie player's memory system
// over the game's allocator, builds and configures the one loader, keeps the
// movie renderer bound to the game's graphics device through the device's
// life-cycle notifications, and makes the UI's movie views. Views must be
// released before Finalize.

#include <memory>
#include <string>

#include "foundation/singleton.h"
#include "movieplayer/binding/movie_def.h"
#include "movieplayer/kernel/refcount.h"
#include "movieplayer/player_setup.h"
#include "movieplayer/loader/translator.h"
#include "movieplayer/renderer/render_config.h"
#include "movieplayer/renderer/renderer.h"
#include "ui/movie_factory.h"
#include "ui/ui_log.h"

class GMvStateBag;
class GMvValue;
class QuorGMvSysAlloc;

namespace snd {
class System;
}

namespace UI {

// Where the external-interface calls of the UI's movies go (the widget
// layer's handler). The method name and arguments are movie data, valid only
// during the call: a sink acts on the names it knows and on no other.
class ExternalInterfaceSink {
public:
    virtual ~ExternalInterfaceSink() = default;
    // method is null for an empty name.
    virtual void OnExternalInterface(GMvMovieView* view, const char* method, const GMvValue* args,
                                     unsigned argCount) = 0;
};

}  // namespace UI

class cGMVManager : public UI::MovieFactory, public cSingleton<cGMVManager> {
public:
    // What the manager passes to every movie load.
    static constexpr uint32_t kMovieLoadFlags = GMvLoader::LoadWaitFirstFrame | GMvLoader::LoadDeferTextures |
                                                GMvLoader::LoadImagesAtBind | GMvLoader::LoadRequireGMV;
    static constexpr unsigned kRenderFlags =
        GMvRenderConfig::RF_StrokeNormal | GMvRenderConfig::RF_EdgeAA | GMvRenderConfig::RF_NoViewCull;
    // Actions a UI movie's scripts may run in one frame: some 2 ms of a
    // frame at the player's usual speed, where the player's own default (20
    // million) let a movie hold the game at a few frames a second. A movie
    // that spends it this many frames in a row (2 s at 60 frames a second)
    // has its scripts stopped.
    static constexpr uint64_t kUIScriptFrameActions = 200000;
    static constexpr unsigned kUISpentFramesToStop = 120;
    // The font every UI font name is drawn with, and where it is installed.
    static constexpr const char* kUIFontName = "DejaVu Sans";
    static constexpr const char* kDefaultUIFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

    cGMVManager();
    ~cGMVManager() override;
    cGMVManager(const cGMVManager&) = delete;
    cGMVManager& operator=(const cGMVManager&) = delete;

    // Before Initialize: the game's sound system, when its sound service
    // runs (null: movies load and play silently), and the font file.
    void SetSoundSystem(snd::System* system) { mSoundSystem = system; }
    void SetUIFontFile(std::string path) { mFontFile = std::move(path); }
    // Each movie's memory limit in MiB, for the movies made afterwards
    // (1 to 4095; the player's default of 512 otherwise): past it, after a
    // collection, the movie's scripts stop and the game goes on. False, with
    // a line on "_UI_" and the limit kept, for a size out of range.
    bool SetMovieMemoryLimit(int mib);

    // False only when FreeType cannot start; then nothing else was done.
    bool Initialize();
    // Stops the movie player; true. Without Initialize it does nothing.
    bool Finalize();
    bool IsInitialized() const { return mInitialized; }

    // A view of the movie at url with the UI's handlers (calls, when given,
    // in place of the manager's external-interface handler), or null with a
    // line on "_UI_".
    GPtr<GMvMovieView> CreateMovie(const char* url, GMvExternalInterface* calls = nullptr) override;

    // The translator of the UI's texts (state 3); null puts back the base
    // translator, which translates nothing. Takes effect at once.
    void SetTranslator(GPtr<GMvTranslator> translator);
    // Where external-interface calls go; null drops them. Not held.
    void SetExternalInterfaceSink(UI::ExternalInterfaceSink* sink) { mExternalSink = sink; }
    UI::ExternalInterfaceSink* GetExternalInterfaceSink() const { return mExternalSink; }

    // Sets the loader's states in the order the game sets them: PNG support,
    // file opener, render configuration (once the renderer is bound), preprocess
    // parameters, font provider, font map, font library, translator, audio
    // (with a sound system) and the log.
    void ConfigureLoader(GMvStateBag& bag) const;
    // What the game hands the movie player's set-up: its font, its sound
    // system (none: movies play silently), its translator and its log; files
    // come from the virtual file system, the set-up's default.
    GMvPlayerConfig MakePlayerConfig() const;

    // The device's life-cycle notifications (registered while running):
    // create and reset bind the renderer, destroy and lost let its names go.
    void OnDeviceCreate();
    void OnDeviceReset();
    void OnDeviceDestroy();
    void OnDeviceLost();

    GMvPlayerLoader* GetLoader() const { return mLoader.get(); }
    GRendererOGL* GetRenderer() const { return mRenderer.GetPtr(); }
    GMvRenderConfig* GetRenderConfig() const { return mRenderConfig.GetPtr(); }
    GMvState* GetFontProvider() const { return mLoader ? mLoader->GetFontProvider() : nullptr; }
    UI::cUILog* GetLog() const { return mLog.GetPtr(); }

protected:
    // FreeType's start, the first thing Initialize does; a test makes it fail.
    virtual bool StartFreeType();

private:
    class cSystemScope;
    class cFSCommandHandler;
    class cExternalInterfaceHandler;

    void BindRenderer();
    void RegisterDeviceHandlers(bool on);
    void ReleaseStates();

    bool mInitialized = false;
    bool mDeviceHandlersRegistered = false;
    void* mFreeType = nullptr;  // FT_Library
    snd::System* mSoundSystem = nullptr;
    std::string mFontFile = kDefaultUIFontFile;
    unsigned mMovieMemoryLimit = GMvMovieDef::MemoryParams::DefaultHeapLimit;  // bytes
    UI::ExternalInterfaceSink* mExternalSink = nullptr;

    std::unique_ptr<QuorGMvSysAlloc> mSysAlloc;
    std::unique_ptr<cSystemScope> mSystem;
    std::unique_ptr<GMvPlayerLoader> mLoader;
    GPtr<GRendererOGL> mRenderer;
    GPtr<GMvRenderConfig> mRenderConfig;
    GPtr<GMvTranslator> mTranslator;  // the game's, kept for the next start
    GPtr<UI::cUILog> mLog;
    GPtr<cFSCommandHandler> mFSCommand;
    GPtr<cExternalInterfaceHandler> mExternal;
};
