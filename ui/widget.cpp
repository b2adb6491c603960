#include "ui/widget.h"

#include "ui/form.h"

namespace UI {

Widget::~Widget()
{
    if (mForm) mForm->ForgetWidget(this);
}

void Widget::Attach(Form* form, const char* name, const GMvValue& element)
{
    mForm = form;
    mName = name;
    mElement = element;
}

void Widget::Detach()
{
    mForm = nullptr;
    mName.clear();
    mElement.Release();
}

void Widget::SetPosition(const Vect2& position)
{
    if (!mForm) return;
    GMvValue::DisplayInfo info;
    info.X = double(position.x);
    info.Y = double(position.y);
    info.SetFlags = GMvValue::DisplayInfo::V_X | GMvValue::DisplayInfo::V_Y;
    mElement.SetDisplayInfo(info);
}

void Widget::SetSize(const Vect2& size)
{
    if (!mForm) return;
    mElement.SetMember("_width", GMvValue(double(size.x)));
    mElement.SetMember("_height", GMvValue(double(size.y)));
}

void Widget::SetVisible(bool visible)
{
    if (!mForm) return;
    GMvValue::DisplayInfo info;
    info.Visible = visible;
    info.SetFlags = GMvValue::DisplayInfo::V_Visible;
    mElement.SetDisplayInfo(info);
}

void Widget::OnExternalCall(const char*, const GMvValue*, unsigned) {}

}  // namespace UI
