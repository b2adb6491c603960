#include "ui/screen_manager.h"

#include <algorithm>
#include <cmath>

#include "app_messages/messages.h"
#include "foundation/log.h"
#include "movieplayer/movie/movie_view.h"
#include "movieplayer/sound/audio_base.h"
#include "movieplayer/sound/sound_renderer.h"
#include "ui/external_interface.h"
#include "ui/form.h"

namespace UI {

cScreenManager::cScreenManager()
    : mPost(std::make_shared<std::function<void(const sMessage&)>>()), mSounds(std::make_shared<UISounds>())
{
}

cScreenManager::~cScreenManager()
{
    for (Form* form : mActive) form->mManager = nullptr;
    mActive.clear();
    std::lock_guard<std::mutex> lock(mPreloadLock);
    mPreloaded.clear();
}

void cScreenManager::SetMovieFactory(MovieFactory* factory)
{
    mFactory = factory;
}

void cScreenManager::SetAppPoster(std::function<void(const sMessage&)> post)
{
    *mPost = std::move(post);
}

void cScreenManager::AddPreloadMovie(const char* url)
{
    if (url && *url) mPreloadList.push_back(url);
}

void cScreenManager::Preload()
{
    mSounds->Load();
    if (!mFactory) {
        db::Log(db::GAME_ID, "UI::cScreenManager::Preload - no movie factory: %zu UI movies not preloaded",
                mPreloadList.size());
        return;
    }
    for (const std::string& url : mPreloadList) {
        if (IsPreloaded(url.c_str())) continue;
        GPtr<GMvMovieView> movie = mFactory->CreateMovie(url.c_str());
        if (!movie) {
            db::Log(db::GAME_ID, "UI::cScreenManager::Preload - '%s' did not load", url.c_str());
            continue;
        }
        ApplyMasterVolume(movie.GetPtr());
        std::lock_guard<std::mutex> lock(mPreloadLock);
        mPreloaded.emplace_back(url, std::move(movie));
    }
    db::Log(db::GAME_ID, "UI::cScreenManager::Preload - %zu of %zu UI movies ready", GetPreloadedCount(),
            mPreloadList.size());
}

size_t cScreenManager::GetPreloadedCount() const
{
    std::lock_guard<std::mutex> lock(mPreloadLock);
    return mPreloaded.size();
}

bool cScreenManager::IsPreloaded(const char* url) const
{
    if (!url) return false;
    std::lock_guard<std::mutex> lock(mPreloadLock);
    return std::any_of(mPreloaded.begin(), mPreloaded.end(), [url](const auto& entry) { return entry.first == url; });
}

bool cScreenManager::LoadScreen(Form& form, const char* url)
{
    if (!url || !*url) {
        db::Log(db::GAME_ID, "UI::cScreenManager::LoadScreen - no movie named");
        return false;
    }
    if (!mFactory) {
        db::Log(db::GAME_ID, "UI::cScreenManager::LoadScreen - no movie factory for '%s'", url);
        return false;
    }
    auto poster = [post = std::weak_ptr(mPost)](const sMessage& m) {
        if (auto live = post.lock(); live && *live) (*live)(m);
    };
    // The movie's first frame runs as it is made: the screen's handler must be there already.
    GPtr<ExternalInterfaceHandler> calls = form.MakeExternalInterface(mSounds, std::move(poster));
    GPtr<GMvMovieView> movie = mFactory->CreateMovie(url, calls.GetPtr());
    if (!movie) {
        calls->SetScreen(nullptr);
        db::Log(db::GAME_ID, "UI::cScreenManager::LoadScreen - '%s' did not load", url);
        return false;
    }
    ApplyMasterVolume(movie.GetPtr());
    form.SetMovie(std::move(movie), calls.GetPtr());
    if (form.mManager != this) {
        if (form.mManager) form.mManager->ForgetScreen(&form);
        form.mManager = this;
        mActive.push_back(&form);
    }
    return true;
}

void cScreenManager::ForgetScreen(Form* form)
{
    mActive.erase(std::remove(mActive.begin(), mActive.end(), form), mActive.end());
    form->mManager = nullptr;
}

void cScreenManager::DeactivateAll(int)
{
    // A screen may end others as it goes: work on a copy, and only on those still active.
    const std::vector<Form*> screens = mActive;
    for (Form* form : screens) {
        if (std::find(mActive.begin(), mActive.end(), form) == mActive.end()) continue;
        ForgetScreen(form);
        form->Deactivate();
    }
}

void cScreenManager::SetMasterVolume(float volume)
{
    // NaN falls to 0.
    mMasterVolume = volume > 0.0f ? std::min(volume, 1.0f) : 0.0f;
    std::lock_guard<std::mutex> lock(mPreloadLock);
    for (const auto& entry : mPreloaded) ApplyMasterVolume(entry.second.GetPtr());
}

void cScreenManager::ApplyMasterVolume(GMvMovieView* movie) const
{
    if (!movie) return;
    GPtr<GMvState> state = movie->GetState(GMvAudioBase::StateTypeNumber);
    auto* audio = static_cast<GMvAudioBase*>(state.GetPtr());
    if (GSoundRenderer* renderer = audio ? audio->GetRenderer() : nullptr) renderer->SetMasterVolume(mMasterVolume);
}

}  // namespace UI
