#include "ui/form.h"

#include <algorithm>

#include "app_messages/messages.h"
#include "foundation/log.h"
#include "movieplayer/display/event.h"
#include "movieplayer/movie/movie_view.h"
#include "movieplayer/renderer/renderer.h"
#include "ui/external_interface.h"
#include "ui/screen_manager.h"

namespace UI {

Form::Form() = default;

Form::~Form()
{
    if (mManager) mManager->ForgetScreen(this);
    if (mCalls) mCalls->SetScreen(nullptr);
    UnbindAll();
}

void Form::UnbindAll()
{
    for (Widget* widget : mWidgets) widget->Detach();
    mWidgets.clear();
}

void Form::SetMovie(GPtr<GMvMovieView> movie, ExternalInterfaceHandler* calls)
{
    UnbindAll();
    if (mCalls && mCalls.GetPtr() != calls) mCalls->SetScreen(nullptr);
    mCalls = calls;
    mMovie = std::move(movie);
}

GPtr<ExternalInterfaceHandler> Form::MakeExternalInterface(std::shared_ptr<const UISounds> sounds,
                                                           std::function<void(const sMessage&)> post)
{
    GPtr<ExternalInterfaceHandler> calls =
        GMakePtr<ExternalInterfaceHandler>(std::move(sounds), std::move(post));
    calls->SetScreen(this);
    return calls;
}

bool Form::BindWidget(Widget& widget, const char* name)
{
    if (widget.mForm) widget.mForm->ForgetWidget(&widget);
    widget.Detach();
    if (!name || !*name) {
        db::Log(db::GAME_ID, "UI::Form::BindWidget - no element name");
        return false;
    }
    if (!mMovie) {
        db::Log(db::GAME_ID, "UI::Form::BindWidget - '%s': the form has no movie", name);
        return false;
    }
    GMvValue element;
    if (!mMovie->GetVariable(&element, name) || element.GetType() != GMvValue::VT_DisplayObject) {
        db::Log(db::GAME_ID, "UI::Form::BindWidget - '%s' names no element of the movie", name);
        return false;
    }
    widget.Attach(this, name, element);
    mWidgets.push_back(&widget);
    return true;
}

Widget* Form::FindWidget(const char* name) const
{
    if (!name) return nullptr;
    for (auto it = mWidgets.rbegin(); it != mWidgets.rend(); ++it)
        if ((*it)->GetName() == name) return *it;
    return nullptr;
}

void Form::ForgetWidget(Widget* widget)
{
    mWidgets.erase(std::remove(mWidgets.begin(), mWidgets.end(), widget), mWidgets.end());
}

void Form::OnScreenEvent(const char*) {}

const char* Form::GetUISound(const char* method) const
{
    if (!method) return nullptr;
    auto it = mUISounds.find(method);
    return it == mUISounds.end() ? nullptr : it->second.c_str();
}

void Form::SetUISound(const char* method, const char* sound)
{
    if (!method) return;
    if (sound)
        mUISounds[method] = sound;
    else
        mUISounds.erase(method);
}

void Form::Deactivate()
{
    if (mMovie) mMovie->SetVisible(false);
}

void Form::Advance(float dt)
{
    if (mMovie && mMovie->GetVisible()) mMovie->Advance(dt);
}

void Form::Display(int width, int height)
{
    GMvMovieView* root = mMovie.GetPtr();
    if (!root || !root->GetVisible() || width <= 0 || height <= 0) return;
    const GViewport& current = root->GetViewport();
    if (current.SurfaceWidth != width || current.SurfaceHeight != height || current.ViewWidth != width ||
        current.ViewHeight != height) {
        GViewport viewport;
        viewport.SurfaceWidth = viewport.ViewWidth = viewport.ClipWidth = width;
        viewport.SurfaceHeight = viewport.ViewHeight = viewport.ClipHeight = height;
        root->SetViewport(viewport);
    }
    root->Display();
}

void Form::TakeKeyFocus()
{
    if (mMovie) mMovie->HandleEvent(GMvEvent(GMvEvent::FocusIn));
}

void Form::PressKey(unsigned keyCode)
{
    GMvMovieView* root = mMovie.GetPtr();
    if (!root || !root->GetVisible()) return;
    root->HandleEvent(GMvEvent::Key(GMvEvent::KeyDown, keyCode));
    root->HandleEvent(GMvEvent::Key(GMvEvent::KeyUp, keyCode));
}

}  // namespace UI
