#include "ui/front_end_screens.h"

#include "movieplayer/display/event.h"
#include "movieplayer/movie/movie_root.h"
#include "ui/screen_manager.h"

namespace UI {

const char* FrontEndScreen::MovieOf(eKind kind)
{
    switch (kind) {
        case TITLE:
            return "ui/title.gmv";
        case MENU:
            return "ui/menu.gmv";
        case LOADING:
            return "ui/loading.gmv";
    }
    return "";
}

const char* FrontEndScreen::NameOf(eKind kind)
{
    switch (kind) {
        case TITLE:
            return "title";
        case MENU:
            return "menu";
        case LOADING:
            return "loading";
    }
    return "";
}

bool FrontEndScreen::Load()
{
    cScreenManager* manager = cScreenManager::s_instance;
    if (!manager || !manager->LoadScreen(*this, MovieOf(mKind))) return false;
    // A movie hears keys only while it has the focus.
    if (auto* root = dynamic_cast<GMvMovieRoot*>(GetMovie())) root->HandleEvent(GMvEvent(GMvEvent::FocusIn));
    // The movie takes the screen's call handler as it advances: before any key.
    Advance(0.0f);
    return true;
}

void FrontEndScreen::OnScreenEvent(const char* name)
{
    if (name && mSink) mSink(mKind, name);
}

}  // namespace UI
