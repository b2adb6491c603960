#pragma once

// The front end the application runs: the screens and the error dialogs over them.

#include "ui/front_end.h"
#include "ui/modal_dialog.h"

class UIFrontEnd : public FrontEnd {
public:
    ModalDialog* GetErrorDialog() { return &mErrorDialog; }
    virtual void ShowErrorDialog(ModalDialog* dialog);
    void ShowErrorDialog(const char* title, const char* text, ModalDialog::ResultDelegate result,
                         ModalDialog::eButtonMode mode);
    void CancelErrorDialogs(int user);
    bool IsErrorDialogActive() const { return mErrorDialogActive; }

private:
    ModalDialog mErrorDialog;
    bool mErrorDialogActive = false;
};
