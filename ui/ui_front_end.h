#pragma once

// The front end the application runs: the screens and the error dialogs over them.

#include "ui/front_end.h"
#include "ui/modal_dialog.h"

class UIFrontEnd : public FrontEnd {
public:
    ModalDialog* GetErrorDialog() { return &mErrorDialog; }
    // Shows dialog (set up by the caller, who keeps it alive while it is
    // shown) over the screens until it is answered or cancelled. One dialog
    // is shown at a time: a new one replaces the one shown, whose result
    // does not run.
    virtual void ShowErrorDialog(ModalDialog* dialog);
    // The error dialog to every user, without a timeout.
    void ShowErrorDialog(const char* title, const char* text, ModalDialog::ResultDelegate result,
                         ModalDialog::eButtonMode mode);
    // Closes the shown dialog when it is shown only to user, without its
    // result; user -1 closes whichever is shown. A dialog shown to every
    // user stays for another user's sign-in change.
    void CancelErrorDialogs(int user);
    bool IsErrorDialogActive() const { return mShown && mShown->IsOpen(); }

    // The shown dialog plays on, answers, draws at the game's render size
    // and takes every device event while it is open.
    void UpdateOverlays(float dt) override;
    void RenderOverlays() override;
    bool HandleOverlayInput(const InputEvent& event) override;

private:
    ModalDialog mErrorDialog;
    ModalDialog* mShown = nullptr;
};
