#pragma once

// The screens of the game UI: where their movies come from, the movies kept
// loaded from boot on, the UI sound table, and what applies to every screen
// at once (deactivation, the UI's master volume).

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/singleton.h"
#include "movieplayer/kernel/refcount.h"
#include "ui/movie_factory.h"
#include "ui/ui_sounds.h"

class GMvMovieView;
struct sMessage;

namespace UI {

class Form;

class cScreenManager : public cSingleton<cScreenManager> {
public:
    cScreenManager();
    ~cScreenManager();
    cScreenManager(const cScreenManager&) = delete;
    cScreenManager& operator=(const cScreenManager&) = delete;

    // Not owned; null until the movie-player manager is up.
    void SetMovieFactory(MovieFactory* factory);
    // Where the screens' messages go (application message 3 for UI sounds).
    void SetAppPoster(std::function<void(const sMessage&)> post);

    // The movies Preload loads (paths in the virtual file system).
    void AddPreloadMovie(const char* url);
    // Loads the UI sound table and a view of every movie to preload, on the
    // calling thread (the boot worker). The views stay until the manager
    // goes, keeping their movies loaded. A movie that fails is logged and
    // skipped.
    void Preload();
    size_t GetPreloadedCount() const;
    bool IsPreloaded(const char* url) const;

    // Gives form a new view of the movie at url with its external calls
    // routed to it, and counts the form as active. False with a log line
    // when there is no factory or the movie does not load.
    bool LoadScreen(Form& form, const char* url);
    // Deactivates every active screen. The argument is unused in this program.
    void DeactivateAll(int);
    size_t GetActiveCount() const { return mActive.size(); }

    // The UI's master volume, 0 to 1, given to the movies' sound renderer.
    void SetMasterVolume(float volume);
    float GetMasterVolume() const { return mMasterVolume; }

    UISounds& GetUISounds() { return *mSounds; }
    // Message 105.
    bool ReloadUISounds() { return mSounds->Reload(); }

private:
    friend class Form;
    void ForgetScreen(Form* form);
    void ApplyMasterVolume(GMvMovieView* movie) const;

    MovieFactory* mFactory = nullptr;
    // Shared with the screens' handlers, whose movies may outlive the
    // manager: they reach the poster only while the manager lives.
    std::shared_ptr<std::function<void(const sMessage&)>> mPost;
    std::shared_ptr<UISounds> mSounds;
    std::vector<std::string> mPreloadList;
    // Filled on the boot worker, read on the main thread.
    mutable std::mutex mPreloadLock;
    std::vector<std::pair<std::string, GPtr<GMvMovieView>>> mPreloaded;
    std::vector<Form*> mActive;
    // Set on the main thread, read by a preload on the boot worker.
    std::atomic<float> mMasterVolume{1.0f};
};

}  // namespace UI
