#pragma once

// A handle on one named element (a clip or a text field) of a form's movie.
// The form binds it; until then, and after the form or its movie is gone, it
// ignores every call, so screens can drive elements a movie lacks.

#include <string>

#include "foundation/maths.h"
#include "movieplayer/movie/gmv_value.h"

namespace UI {

class Form;

class Widget {
public:
    Widget() = default;
    Widget(const Widget&) = delete;
    Widget& operator=(const Widget&) = delete;
    virtual ~Widget();

    bool IsBinded() const { return mForm != nullptr; }
    // The element's path in the movie; empty while unbound.
    const std::string& GetName() const { return mName; }
    Form* GetForm() const { return mForm; }

    // In pixels of the movie's stage.
    void SetPosition(const Vect2& position);
    void SetSize(const Vect2& size);
    void SetVisible(bool visible);

    // A script call of the movie addressed to this widget: the method's name
    // and the arguments that follow the widget's name, valid only during the
    // call. Widgets that answer calls override it.
    virtual void OnExternalCall(const char* method, const GMvValue* args, unsigned count);

protected:
    // The bound element (undefined while unbound), for widgets that do more with it.
    GMvValue& GetElement() { return mElement; }

private:
    friend class Form;
    void Attach(Form* form, const char* name, const GMvValue& element);
    // Drops the element without telling the form.
    void Detach();

    Form* mForm = nullptr;
    std::string mName;
    GMvValue mElement;
};

}  // namespace UI
