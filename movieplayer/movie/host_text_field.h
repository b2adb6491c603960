#pragma once

// What the host's value interface asks of a text field directly rather than
// through its script members: its place as the display record shows it, and
// its text. Text fields live in a library above the movie root and implement
// this; the root finds it on characters of the text-field type.

#include "movieplayer/movie/gmv_value.h"
#include "movieplayer/script/as_string.h"

class GASEnvironment;

class GMvHostTextField {
public:
    virtual ~GMvHostTextField() {}
    // All seven fields as scripts read them (the position is the text
    // rectangle's corner); every flag set.
    virtual void GetPosition(GMvValue::DisplayInfo* info) = 0;
    // The record's flagged X and Y, given as the corner, become the position
    // of the registration point that puts the corner there.
    virtual void TransformToTextRectSpace(GMvValue::DisplayInfo* info) const = 0;
    // Scale or rotation changed from outside: the field's geometry is stale.
    virtual void SetNeedToUpdateGeomData() = 0;
    // The plain text, or with html the field's HTML text.
    virtual GASString GetText(GASEnvironment* env, bool html) const = 0;
    // As the "text" and "htmlText" properties set it: html text is markup
    // only in an HTML field; a bound variable follows.
    virtual void SetText(const char* text, bool html) = 0;
    virtual void SetText(const wchar_t* text, bool html) = 0;
};
