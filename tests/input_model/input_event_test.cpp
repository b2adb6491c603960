#include "input_model/input_event.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(InputEvent, ConstructorsZeroEverythingButTypeAndModifiers)
{
    const InputEvent empty;
    EXPECT_EQ(empty.type, IE_Null);
    EXPECT_EQ(empty.controller, 0u);
    EXPECT_EQ(empty.value, 0.0f);
    EXPECT_EQ(empty.x, 0);
    EXPECT_EQ(empty.y, 0);
    EXPECT_EQ(empty.modifiers, 0u);

    const InputEvent key(IE_KeyDown, InputEvent::MOD_SHIFT | InputEvent::MOD_ALT);
    EXPECT_EQ(key.type, IE_KeyDown);
    EXPECT_EQ(key.modifiers, 5u);
    EXPECT_TRUE(key.IsShiftPressed());
    EXPECT_FALSE(key.IsControlPressed());
    EXPECT_TRUE(key.IsAltPressed());
}

TEST(InputEvent, NamesOfEveryType)
{
    const char* expected[] = {"IE_Null",   "BtnDown",   "BtnUp",   "BtnRepeat",   "KeyDown", "KeyUp",
                              "KeyRepeat", "MouseDown", "MouseUp", "MouseMotion", "Analog"};
    for (int t = 0; t <= 10; ++t) {
        SCOPED_TRACE(t);
        ASSERT_NE(InputEvent::GetInputEventName(static_cast<InputEventType>(t)), nullptr);
        EXPECT_STREQ(InputEvent::GetInputEventName(static_cast<InputEventType>(t)), expected[t]);
    }
    EXPECT_EQ(InputEvent::GetInputEventName(IE_JoystickAnalog), nullptr);
    EXPECT_EQ(InputEvent::GetInputEventName(static_cast<InputEventType>(12)), nullptr);
    EXPECT_EQ(InputEvent::GetInputEventName(static_cast<InputEventType>(-1)), nullptr);
}

// One row per type: its class and direction.
TEST(InputEvent, ClassTestsPerType)
{
    struct Row {
        InputEventType type;
        bool pad, key, mouse, down, up;
    };
    const Row rows[] = {
        {IE_Null, false, false, false, false, false},     {IE_BtnDown, true, false, false, true, false},
        {IE_BtnUp, true, false, false, false, true},      {IE_BtnRepeat, true, false, false, false, false},
        {IE_KeyDown, false, true, false, true, false},    {IE_KeyUp, false, true, false, false, true},
        {IE_KeyRepeat, false, true, false, false, false}, {IE_MouseDown, false, false, true, true, false},
        {IE_MouseUp, false, false, true, false, true},    {IE_MouseMotion, false, false, true, false, false},
        {IE_Analog, false, false, true, false, false},    {IE_JoystickAnalog, true, false, false, false, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.type);
        const InputEvent e(r.type);
        EXPECT_EQ(e.IsJoystickEvent(), r.pad);
        EXPECT_EQ(e.IsKeyboardEvent(), r.key);
        EXPECT_EQ(e.IsMouseEvent(), r.mouse);
        EXPECT_EQ(e.IsDownEvent(), r.down);
        EXPECT_EQ(e.IsUpEvent(), r.up);
    }
}

TEST(InputEvent, ConfirmAndCancel)
{
    struct Row {
        InputEventType type;
        int code;
        bool confirmButton, confirmEvent, cancelButton, cancelEvent;
    };
    const Row rows[] = {
        {IE_BtnDown, JK_A, true, false, false, false},
        {IE_BtnUp, JK_A, true, true, false, false},
        {IE_BtnUp, JK_START, true, true, false, false},
        {IE_JoystickAnalog, JK_A, true, false, false, false},
        {IE_BtnUp, JK_B, false, false, true, true},
        {IE_BtnRepeat, JK_BACK, false, false, true, false},
        {IE_BtnUp, kKeyCodeEnter, false, false, false, false},  // 13 is DUp on a pad
        {IE_KeyRepeat, kKeyCodeEnter, true, false, false, false},
        {IE_KeyUp, kKeyCodeEnter, true, true, false, false},
        {IE_KeyUp, kKeyCodeEscape, false, false, true, true},
        {IE_KeyDown, kKeyCodeBackspace, false, false, true, false},
        {IE_KeyUp, kKeyCodeBackspace, false, false, true, true},
        {IE_KeyUp, JK_A, false, false, false, false},
        {IE_MouseUp, 1, false, false, false, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.type << " code " << r.code);
        InputEvent e(r.type);
        e.code = r.code;
        EXPECT_EQ(e.IsConfirmButton(), r.confirmButton);
        EXPECT_EQ(e.IsConfirmEvent(), r.confirmEvent);
        EXPECT_EQ(e.IsCancelButton(), r.cancelButton);
        EXPECT_EQ(e.IsCancelEvent(), r.cancelEvent);
    }
}

TEST(InputEvent, LabelsAndActions)
{
    // The first row wins: a face button always names itself by its letter.
    EXPECT_STREQ(InputEvent::TranslateActionToLabel(JK_X), "X");
    EXPECT_STREQ(InputEvent::TranslateActionToLabel(JK_A), "A");
    EXPECT_STREQ(InputEvent::TranslateActionToLabel(JK_START), "START");
    EXPECT_STREQ(InputEvent::TranslateActionToLabel(JK_DLeft), "DLeft");
    EXPECT_EQ(InputEvent::TranslateActionToLabel(JK_LeftStickDown), nullptr);
    EXPECT_EQ(InputEvent::TranslateActionToLabel(JK_None), nullptr);

    EXPECT_EQ(InputEvent::TranslateLabelToAction("start"), JK_START);
    EXPECT_EQ(InputEvent::TranslateLabelToAction("button south"), JK_A);
    EXPECT_EQ(InputEvent::TranslateLabelToAction("Button West"), JK_X);
    EXPECT_EQ(InputEvent::TranslateLabelToAction("BUTTON NORTH"), JK_Y);
    EXPECT_EQ(InputEvent::TranslateLabelToAction("Button East"), JK_B);
    EXPECT_EQ(InputEvent::TranslateLabelToAction("dright"), JK_DRight);
    EXPECT_EQ(InputEvent::TranslateLabelToAction("Z"), JK_None);
    EXPECT_EQ(InputEvent::TranslateLabelToAction(""), JK_None);
    EXPECT_EQ(InputEvent::TranslateLabelToAction(nullptr), JK_None);

    // Every label maps back to its own row's key.
    for (const sInputMapping& row : s_inputMappings) {
        EXPECT_EQ(InputEvent::TranslateLabelToAction(row.mLabel), row.mKey) << row.mLabel;
    }
}

}  // namespace
