#pragma once

// A form is one movie of the game UI and the widgets bound to its elements.
// Scripts of the movie reach it through the external interface: screen
// events by name, and calls addressed to its widgets by their names.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "movieplayer/kernel/refcount.h"
#include "ui/widget.h"

class GMvMovieView;
struct sMessage;

namespace UI {

class ExternalInterfaceHandler;
class UISounds;
class cScreenManager;

class Form {
public:
    Form();
    Form(const Form&) = delete;
    Form& operator=(const Form&) = delete;
    virtual ~Form();

    // The movie the form drives. A new movie unbinds every widget of the old
    // one. calls is the handler the movie was made with, if it came from
    // MakeExternalInterface: the form keeps it routed here while the movie stays.
    void SetMovie(GPtr<GMvMovieView> movie, ExternalInterfaceHandler* calls = nullptr);
    GMvMovieView* GetMovie() const { return mMovie.GetPtr(); }
    // A handler that routes a movie's external calls to this form: UI sounds
    // by the names of sounds, posted through post. Made before the movie, so
    // that the movie's first frame already reaches the form; its widgets are
    // reached only from the movie the form holds.
    GPtr<ExternalInterfaceHandler> MakeExternalInterface(std::shared_ptr<const UISounds> sounds,
                                                         std::function<void(const sMessage&)> post);

    // Binds widget to the element at name, a path in the movie
    // ("menu.start"). False, the widget left unbound and a log line, when
    // the form has no movie or the path names no clip or text field.
    bool BindWidget(Widget& widget, const char* name);
    // The widget bound last under name, or null.
    Widget* FindWidget(const char* name) const;

    // Which user the form answers: -1 every user.
    void FilterByUserID(int user) { mUserFilter = user; }
    int GetUserFilter() const { return mUserFilter; }

    // A screen event the movie raised by name.
    virtual void OnScreenEvent(const char* name);
    // The UI sound (a name of the UI sound table) that a script call of
    // method plays on this screen; null for none.
    virtual const char* GetUISound(const char* method) const;
    void SetUISound(const char* method, const char* sound);

    // Called by the screen manager's DeactivateAll: hides the movie.
    virtual void Deactivate();

    // The host frame's work on the movie: play it on by dt seconds, draw it
    // over the back buffer's picture at width x height pixels, hand it a key
    // press and release (the movie's key codes: Enter 13, Up 38, ...). A
    // form without a movie, or with a hidden one, does nothing.
    void Advance(float dt);
    void Display(int width, int height);
    void PressKey(unsigned keyCode);
    // A movie hears keys only while it has the focus.
    void TakeKeyFocus();

private:
    friend class Widget;
    friend class cScreenManager;
    void ForgetWidget(Widget* widget);
    void UnbindAll();

    GPtr<GMvMovieView> mMovie;
    GPtr<ExternalInterfaceHandler> mCalls;
    std::vector<Widget*> mWidgets;
    std::map<std::string, std::string> mUISounds;
    int mUserFilter = -1;
    cScreenManager* mManager = nullptr;
};

}  // namespace UI
