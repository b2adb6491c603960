#include "ui/front_end_screens.h"

#include "ui/screen_manager.h"

namespace UI {

namespace {

// By kind: the screen's fixed movie and its name in the log.
constexpr struct {
    const char* movie;
    const char* name;
} kFrontEndScreens[] = {{"ui/title.gmv", "title"}, {"ui/menu.gmv", "menu"}, {"ui/loading.gmv", "loading"}};

}  // namespace

const char* FrontEndScreen::MovieOf(eKind kind)
{
    return kFrontEndScreens[kind].movie;
}

const char* FrontEndScreen::NameOf(eKind kind)
{
    return kFrontEndScreens[kind].name;
}

bool FrontEndScreen::Load()
{
    cScreenManager* manager = cScreenManager::s_instance;
    if (!manager || !manager->LoadScreen(*this, MovieOf(mKind))) return false;
    TakeKeyFocus();
    // A zero-time advance runs what the focus change queued, before any key.
    Advance(0.0f);
    return true;
}

void FrontEndScreen::OnScreenEvent(const char* name)
{
    if (name && mSink) mSink(name);
}

}  // namespace UI
