#include "ui/external_interface.h"

#include <cstring>

#include "app_messages/messages.h"
#include "foundation/log.h"
#include "movieplayer/movie/gmv_value.h"
#include "movieplayer/movie/movie_view.h"
#include "ui/form.h"
#include "ui/ui_log.h"
#include "ui/ui_sounds.h"

namespace UI {

namespace {

// The first argument when it is a string: names are never made from other values.
const char* FirstStringArgument(const GMvValue* args, unsigned count)
{
    return args && count > 0 ? args[0].GetString() : nullptr;
}

}  // namespace

ExternalInterfaceHandler::ExternalInterfaceHandler(std::shared_ptr<const UISounds> sounds, Poster post)
    : mSounds(std::move(sounds)), mPost(std::move(post))
{
}

bool ExternalInterfaceHandler::PlayUISound(const char* name, GMvMovieView* movieView) const
{
    std::string event = mSounds ? mSounds->FindEvent(name) : std::string();
    if (event.empty()) {
        LogMovieRequest(movieView, db::GAME_ID, "UI: no UI sound named '%s'", name ? name : "");
        return false;
    }
    sMessage message(MSG_PlaySound);
    message.mText = std::move(event);
    if (mPost) mPost(message);
    return true;
}

void ExternalInterfaceHandler::Callback(GMvMovieView* movieView, const char* methodName, const GMvValue* args,
                                        unsigned argCount)
{
    // Every call answers undefined, whatever it did.
    if (movieView) movieView->SetExternalInterfaceRetVal(GMvValue());
    if (!methodName) {
        LogMovieRequest(movieView, db::GAME_ID, "UI: an external call without a method name");
        return;
    }
    const char* first = FirstStringArgument(args, argCount);
    if (std::strcmp(methodName, "playsound") == 0) {
        if (!first) {
            LogMovieRequest(movieView, db::GAME_ID, "UI: playsound needs a sound name");
            return;
        }
        PlayUISound(first, movieView);
        return;
    }
    if (!mScreen) {
        LogMovieRequest(movieView, db::GAME_ID, "UI: external call '%s' with no screen", methodName);
        return;
    }
    if (std::strcmp(methodName, "screenevent") == 0) {
        if (!first) {
            LogMovieRequest(movieView, db::GAME_ID, "UI: screenevent needs an event name");
            return;
        }
        mScreen->OnScreenEvent(first);
        return;
    }
    if (const char* sound = mScreen->GetUISound(methodName)) PlayUISound(sound, movieView);
    // Before the screen takes the movie (its first frame runs earlier) the bound widgets are another movie's.
    Widget* widget = first && movieView == mScreen->GetMovie() ? mScreen->FindWidget(first) : nullptr;
    if (!widget) {
        LogMovieRequest(movieView, db::GAME_ID, "UI: external call '%s' names no widget of the screen ('%s')",
                        methodName, first ? first : "");
        return;
    }
    widget->OnExternalCall(methodName, args + 1, argCount - 1);
}

}  // namespace UI
