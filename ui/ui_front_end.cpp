#include "ui/ui_front_end.h"

#include "foundation/log.h"

void UIFrontEnd::ShowErrorDialog(ModalDialog* dialog)
{
    mErrorDialogActive = true;
    db::Log(db::GAME_ID, "FrontEnd: error dialog \"%s\": %s", dialog->GetTitle().c_str(), dialog->GetText().c_str());
}

void UIFrontEnd::ShowErrorDialog(const char* title, const char* text, ModalDialog::ResultDelegate result,
                                 ModalDialog::eButtonMode mode)
{
    mErrorDialog.SetText(title, text);
    mErrorDialog.SetButtonMode(mode);
    mErrorDialog.BindResult(std::move(result));
    ShowErrorDialog(&mErrorDialog);
}

void UIFrontEnd::CancelErrorDialogs(int)
{
    mErrorDialogActive = false;
}
