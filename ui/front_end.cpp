#include "ui/front_end.h"

#include <utility>

#include "foundation/log.h"
#include "graphics/frame.h"
#include "ui/modal_dialog.h"
#include "ui/ui_input.h"
#include "ui/ui_log.h"

using UI::FrontEndScreen;

void FrontEnd::Initialize()
{
    mMessageQueue.AddListener([this](const sMessage& m) { OnMessage(m); });
    if (!UI::cScreenManager::s_instance) {
        UI::cScreenManager::s_instance = new UI::cScreenManager();
        UI::cScreenManager::s_instance->SetAppPoster([this](const sMessage& m) { Post(m); });
        mOwnsScreenManager = true;
    }
    // The front end's movies load on the boot worker, before they are shown.
    for (const char* movie :
         {FrontEndScreen::MovieOf(FrontEndScreen::TITLE), FrontEndScreen::MovieOf(FrontEndScreen::MENU),
          FrontEndScreen::MovieOf(FrontEndScreen::LOADING), ModalDialog::kMovieURL, cDraskGameScreen::kHUDMovie,
          UI::PauseDialog::kMovieURL})
        UI::cScreenManager::s_instance->AddPreloadMovie(movie);
}

void FrontEnd::Shutdown()
{
    // The screens' movies go before the manager that made them.
    ReplaceScreen(nullptr);
    mGameScreen.reset();
    if (mOwnsScreenManager) {
        delete UI::cScreenManager::s_instance;
        UI::cScreenManager::s_instance = nullptr;
        mOwnsScreenManager = false;
    }
}

void FrontEnd::Post(const sMessage& message)
{
    if (mPostToApp) mPostToApp(message);
}

void FrontEnd::Update(float dt)
{
    mMessageQueue.ProcessMessages();
    if (mScreen) mScreen->Advance(dt);
    HandleScreenEvents();
    if (mGameScreen) mGameScreen->Update(dt);
    UpdateOverlays(dt);
}

void FrontEnd::Render()
{
    const int width = int(QGraphics::GetWidth()), height = int(QGraphics::GetHeight());
    if (mScreen) mScreen->Display(width, height);
    if (mGameScreen) mGameScreen->Render(width, height);
    RenderOverlays();
}

void FrontEnd::ReplaceScreen(std::unique_ptr<FrontEndScreen> screen)
{
    mScreen = std::move(screen);
    mScreenEvents.clear();
    ++mScreenSerial;
    mMenuClosed = false;
}

void FrontEnd::ShowScreen(FrontEndScreen::eKind kind)
{
    mGameScreen.reset();
    // The old movie goes before the new one loads.
    ReplaceScreen(nullptr);
    ReplaceScreen(
        std::make_unique<FrontEndScreen>(kind, [this](const std::string& name) { mScreenEvents.push_back(name); }));
    const bool shown = mScreen->Load();
    db::Log(db::GAME_ID, "FrontEnd: %s screen%s", FrontEndScreen::NameOf(kind), shown ? "" : " (no movie)");
    if (!shown && kind == FrontEndScreen::TITLE && mTitleFailed) mTitleFailed();
}

void FrontEnd::HandleInput(const sMessage& message)
{
    if (HandleOverlayInput(message.mInputEvent)) return;
    if (mGameScreen) mGameScreen->HandleAppMessage(message);
    if (!mScreen || !mScreen->TakesInput() || mMenuClosed) return;
    if (const unsigned key = UI::MovieKeyForInput(message.mInputEvent)) mScreen->PressKey(key);
}

void FrontEnd::HandleScreenEvents()
{
    // Acting on one may replace the screen; the rest came from the one that went.
    const unsigned raisedBy = mScreenSerial;
    const std::vector<std::string> events = std::exchange(mScreenEvents, {});
    for (const std::string& name : events) {
        if (mScreenSerial != raisedBy || !mScreen || mMenuClosed) break;
        const FrontEndScreen::eKind kind = mScreen->GetKind();
        if (kind == FrontEndScreen::TITLE && name == "title_start") {
            ShowScreen(FrontEndScreen::MENU);
        } else if (kind == FrontEndScreen::MENU && name == "menu_start") {
            if (!mStartGame || !mStartGame()) {
                db::Log(db::GAME_ID, "FrontEnd: no game can start now");
                continue;
            }
            mMenuClosed = true;
            db::Log(db::GAME_ID, "FrontEnd: menu starts the game");
            Post(sMessage(MSG_StartGame));
        } else if (kind == FrontEndScreen::MENU && name == "menu_quit") {
            mMenuClosed = true;
            db::Log(db::GAME_ID, "FrontEnd: menu quits");
            Post(sMessage(MSG_Quit));
        } else {
            UI::LogMovieRequest(mScreen->GetMovie(), db::GAME_ID, "FrontEnd: the %s screen has no event '%.64s'",
                                FrontEndScreen::NameOf(kind), name.c_str());
        }
    }
}

void FrontEnd::OnMessage(const sMessage& message)
{
    switch (message.mType) {
        case MSG_ShowIntro:
            // There is no intro movie: go straight on to the title, as the intro does when it ends.
            db::Log(db::GAME_ID, "FrontEnd: intro screen");
            Post(sMessage(MSG_ShowTitle));
            break;
        case MSG_ShowTitle:
        case MSG_ShowTitleNoPressStart:
            ShowScreen(FrontEndScreen::TITLE);
            break;
        case MSG_ShowLoadingScreen:
            ShowScreen(FrontEndScreen::LOADING);
            break;
        case MSG_ShowInGameScreen:
            ReplaceScreen(nullptr);
            db::Log(db::GAME_ID, "FrontEnd: in-game screen");
            // A restart shows the screen again over a new game: a cinematic of
            // the old one ends with it.
            mGameScreen = std::make_unique<cDraskGameScreen>([this](const sMessage& m) { Post(m); });
            mGameScreen->SetHUDSource(mHUDSource);
            mGameScreen->SetSimPauser(mSimPauser);
            mGameScreen->SetRestartHandler(mRestart);
            mGameScreen->Show();
            break;
        case MSG_ReloadUISounds:
            if (UI::cScreenManager::s_instance) UI::cScreenManager::s_instance->ReloadUISounds();
            break;
        case MSG_InputEvent:
            HandleInput(message);
            break;
        default:
            if (mGameScreen) mGameScreen->HandleAppMessage(message);
            break;
    }
}
