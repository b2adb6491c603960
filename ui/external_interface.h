#pragma once

// The game's handler of a movie's ExternalInterface.call on one screen:
// "playsound" plays the UI sound named by the first argument, "screenevent"
// raises the screen event named by the first argument, and every other
// method plays the screen's UI sound for that method and goes to the widget
// whose name is the first argument, when the call comes from the screen's
// own movie. The script always gets undefined back.
// Every string from the movie is only a key of a table (UI sounds, screen
// events, widget names); none reaches a shell, a path or a format.

#include <functional>
#include <memory>

#include "movieplayer/kernel/refcount.h"

struct sMessage;

namespace UI {

class Form;
class UISounds;

class ExternalInterfaceHandler : public GMvExternalInterface {
public:
    using Poster = std::function<void(const sMessage&)>;

    // The handler shares the sound table: a movie may outlive the screens.
    ExternalInterfaceHandler(std::shared_ptr<const UISounds> sounds, Poster post);

    // The screen that gets the calls; null: calls only answer undefined.
    void SetScreen(Form* screen) { mScreen = screen; }
    Form* GetScreen() const { return mScreen; }

    void Callback(GMvMovieView* movieView, const char* methodName, const GMvValue* args,
                  unsigned argCount) override;

    // Posts application message 3 with the event of the UI sound name; false
    // (with a log line, through the movie's log when one is given) for a
    // name the table does not hold.
    bool PlayUISound(const char* name, GMvMovieView* movieView = nullptr) const;

private:
    std::shared_ptr<const UISounds> mSounds;
    Poster mPost;
    Form* mScreen = nullptr;
};

}  // namespace UI
