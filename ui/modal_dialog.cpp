#include "ui/modal_dialog.h"

void ModalDialog::SetText(const char* title, const char* text)
{
    mTitle = title ? title : "";
    mText = text ? text : "";
}

void ModalDialog::SetTimeout(float seconds, eModalResult result)
{
    mTimeout = seconds;
    mTimeoutResult = result;
}

void ModalDialog::Answer(eModalResult result)
{
    if (mResult) mResult(result);
}
