#include "ui/ui_front_end.h"

#include "foundation/log.h"
#include "graphics/frame.h"

void UIFrontEnd::ShowErrorDialog(ModalDialog* dialog)
{
    if (!dialog) return;
    if (mShown && mShown != dialog && mShown->IsOpen()) {
        db::Log(db::GAME_ID, "FrontEnd: error dialog \"%s\" replaced", mShown->GetTitle().c_str());
        mShown->Close();
    }
    mShown = dialog;
    db::Log(db::GAME_ID, "FrontEnd: error dialog \"%s\": %s", dialog->GetTitle().c_str(), dialog->GetText().c_str());
    dialog->Open(UI::cScreenManager::s_instance);
}

void UIFrontEnd::ShowErrorDialog(const char* title, const char* text, ModalDialog::ResultDelegate result,
                                 ModalDialog::eButtonMode mode)
{
    mErrorDialog.SetText(title, text);
    mErrorDialog.SetButtonMode(mode);
    mErrorDialog.SetTimeout(0.0f, ModalDialog::RESULT_NONE);
    mErrorDialog.FilterByUserID(-1);
    mErrorDialog.BindResult(std::move(result));
    ShowErrorDialog(&mErrorDialog);
}

void UIFrontEnd::CancelErrorDialogs(int user)
{
    if (!IsErrorDialogActive()) return;
    if (user != -1 && mShown->GetUserFilter() != user) return;
    db::Log(db::GAME_ID, "FrontEnd: error dialog \"%s\" cancelled", mShown->GetTitle().c_str());
    mShown->Close();
}

void UIFrontEnd::UpdateOverlays(float dt)
{
    if (IsErrorDialogActive()) mShown->Update(dt);
}

void UIFrontEnd::RenderOverlays()
{
    if (IsErrorDialogActive()) mShown->Render(int(QGraphics::GetWidth()), int(QGraphics::GetHeight()));
}

bool UIFrontEnd::HandleOverlayInput(const InputEvent& event)
{
    if (!IsErrorDialogActive()) return false;
    // Whatever the dialog makes of it, the screens below do not act on it.
    mShown->HandleInput(event);
    return true;
}
