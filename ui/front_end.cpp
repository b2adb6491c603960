#include "ui/front_end.h"

#include "foundation/log.h"

void FrontEnd::Initialize()
{
    mMessageQueue.AddListener([this](const sMessage& m) { OnMessage(m); });
    if (!UI::cScreenManager::s_instance) {
        UI::cScreenManager::s_instance = new UI::cScreenManager();
        UI::cScreenManager::s_instance->SetAppPoster([this](const sMessage& m) {
            if (mPostToApp) mPostToApp(m);
        });
        mOwnsScreenManager = true;
    }
    // The front end's movies load on the boot worker, before they are shown.
    for (const char* movie : {"ui/title.gmv", "ui/menu.gmv", "ui/loading.gmv", "ui/dialog.gmv", "ui/hud.gmv"})
        UI::cScreenManager::s_instance->AddPreloadMovie(movie);
    db::Log(db::GAME_ID, "FrontEnd: placeholder front end (the game UI is not built yet)");
}

void FrontEnd::Shutdown()
{
    if (mOwnsScreenManager) {
        delete UI::cScreenManager::s_instance;
        UI::cScreenManager::s_instance = nullptr;
        mOwnsScreenManager = false;
    }
}

void FrontEnd::Update(float dt)
{
    mMessageQueue.ProcessMessages();
    if (mGameScreen) mGameScreen->Update(dt);
}

void FrontEnd::OnMessage(const sMessage& message)
{
    switch (message.mType) {
        case MSG_ShowIntro:
            // No intro movie yet: go straight on to the title, as the intro does when it ends.
            db::Log(db::GAME_ID, "FrontEnd: intro screen (placeholder)");
            if (mPostToApp) mPostToApp(sMessage(MSG_ShowTitle));
            break;
        case MSG_ShowTitle:
        case MSG_ShowTitleNoPressStart:
            mGameScreen.reset();
            db::Log(db::GAME_ID, "FrontEnd: title screen (placeholder)");
            break;
        case MSG_ShowLoadingScreen:
            mGameScreen.reset();
            db::Log(db::GAME_ID, "FrontEnd: loading screen (placeholder)");
            break;
        case MSG_ShowInGameScreen:
            db::Log(db::GAME_ID, "FrontEnd: in-game screen");
            // A restart shows the screen again over a new game: a cinematic of
            // the old one ends with it.
            mGameScreen = std::make_unique<cDraskGameScreen>([this](const sMessage& m) {
                if (mPostToApp) mPostToApp(m);
            });
            mGameScreen->SetHUDSource(mHUDSource);
            mGameScreen->Show();
            break;
        case MSG_ReloadUISounds:
            if (UI::cScreenManager::s_instance) UI::cScreenManager::s_instance->ReloadUISounds();
            break;
        default:
            if (mGameScreen) mGameScreen->HandleAppMessage(message);
            break;
    }
}
