#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "app/input/pad_control.h"
#include "mapping_test_helpers.h"

namespace {

using Input::GIControl;
using Input::PadMapping;
using Input::SDLGCControl;
using namespace input_test;

TEST(GIControl, OverlapRules)
{
    struct Row {
        GIControl a, b;
        bool overlaps;
    };
    const Row rows[] = {
        {Analog(0), Analog(0), true},
        {Analog(0), Analog(1), false},
        {Digital(3), Digital(3), true},
        {Digital(3), Digital(4), false},
        {Digital(3), Analog(3), false},
        {Dir(0, 4), Dir(0, 4), true},
        {Dir(0, 4), Dir(0, 8), false},   // "Move Left" and "Move Right" are apart
        {Dir(0, 4), Dir(0, 12), false},  // flags must be exactly equal
        {Dir(0, 4), Dir(1, 4), false},
        {Analog(0), Dir(0, 4), true},
        {Analog(0), Dir(0, 8), true},
        {Analog(0), Dir(0, 1), false},
        {Analog(0), Dir(1, 4), false},
        {Analog(1), Dir(0, 1), true},
        {Analog(1), Dir(0, 2), true},
        {Analog(1), Dir(0, 8), false},
        {Analog(2), Dir(1, 12), true},
        {Analog(2), Dir(0, 8), false},
        {Analog(3), Dir(1, 3), true},
        {Analog(3), Dir(1, 4), false},
        {Analog(4), Dir(0, 15), false},
        {Analog(1), Dir(0, 0x10), false},
        {GIControl::None(), GIControl::None(), false},
        {GIControl::None(), Digital(0), false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << Describe(r.a) << " vs " << Describe(r.b));
        EXPECT_EQ(r.a.Overlaps(r.b), r.overlaps);
        EXPECT_EQ(r.b.Overlaps(r.a), r.overlaps);
    }
    // Equality ignores the fields that the kind does not use.
    GIControl a = Digital(5);
    a.mAnalogChannel = Input::AC_Stick1Y;
    EXPECT_TRUE(a == Digital(5));
    EXPECT_TRUE(GIControl::None() == GIControl::None());
}

TEST(SDLGCControl, EqualityRules)
{
    struct Row {
        SDLGCControl a, b;
        bool equal;
    };
    SDLGCControl oddKind;
    oddKind.mType = 7;
    const Row rows[] = {
        {Thumb(0, true), Thumb(0, true), true},
        {Thumb(0, true), Thumb(0, false), false},
        {Thumb(0, true), Thumb(1, true), false},
        {Trigger(1), Trigger(1), true},
        {Trigger(1), Trigger(0), false},
        {Button(3), Button(3), true},
        {Button(3), Trigger(3), false},
        {SDLGCControl(), SDLGCControl(), false},
        {oddKind, oddKind, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << Describe(r.a) << " vs " << Describe(r.b));
        EXPECT_EQ(r.a == r.b, r.equal);
    }
}

TEST(SDLGCControl, DisplayStrings)
{
    struct Row {
        SDLGCControl c;
        const char* text;
    };
    const Row rows[] = {
        {Thumb(0, true), "Left Thumb Right"},
        {Thumb(0, false), "Left Thumb Left"},
        {Thumb(1, true), "Left Thumb Up"},
        {Thumb(1, false), "Left Thumb Down"},
        {Thumb(2, false), "Right Thumb Left"},
        {Thumb(3, true), "Right Thumb Up"},
        {Thumb(4, true), ""},
        {Trigger(0), "Left Trigger"},
        {Trigger(1), "Right Trigger"},
        {Trigger(2), ""},
        {Button(0), "Button A"},
        {Button(4), "Back"},
        {Button(5), ""},
        {Button(9), "Left Shoulder"},
        {Button(10), "Right Shoulder"},
        {Button(14), "DPad Right"},
        {Button(15), ""},
        {Button(-1), ""},
        {SDLGCControl(), ""},
    };
    for (const Row& r : rows) EXPECT_EQ(r.c.DisplayString(), r.text) << Describe(r.c);
}

TEST(ControlMapping, AddMappingCases)
{
    struct Case {
        const char* name;
        PadList before;
        GIControl control;
        SDLGCControl device;
        PadList after;
    };
    const Case cases[] = {
        {"appends to an empty list", {}, Digital(1), Button(0), {{Digital(1), Button(0)}}},
        {"rebinding a control moves it to the end",
         {{Digital(1), Button(0)}, {Digital(2), Button(2)}},
         Digital(1),
         Button(3),
         {{Digital(2), Button(2)}, {Digital(1), Button(3)}}},
        {"a button bound elsewhere moves: both old bindings go",
         {{Digital(1), Button(0)}, {Digital(2), Button(2)}, {Digital(3), Button(1)}},
         Digital(1),
         Button(2),
         {{Digital(3), Button(1)}, {Digital(1), Button(2)}}},
        {"the same pair again is re-added at the end",
         {{Digital(1), Button(0)}, {Digital(2), Button(2)}},
         Digital(1),
         Button(0),
         {{Digital(2), Button(2)}, {Digital(1), Button(0)}}},
        {"an analogue channel over both of its directions removes one and adds nothing",
         {{Dir(0, 4), Thumb(0, false)}, {Dir(0, 8), Thumb(0, true)}, {Digital(0), Button(3)}},
         Analog(0),
         Thumb(2, true),
         {{Dir(0, 8), Thumb(0, true)}, {Digital(0), Button(3)}}},
        {"a direction over an analogue binding replaces it",
         {{Analog(0), Thumb(0, true)}, {Digital(0), Button(3)}},
         Dir(0, 8),
         Thumb(2, true),
         {{Digital(0), Button(3)}, {Dir(0, 8), Thumb(2, true)}}},
        {"a device still used by a second binding blocks the add",
         {{Dir(0, 4), Button(1)}, {Dir(0, 8), Button(1)}},
         Digital(5),
         Button(1),
         {{Dir(0, 8), Button(1)}}},
        {"a control of kind none overlaps nothing",
         {{GIControl::None(), Button(1)}},
         GIControl::None(),
         Button(2),
         {{GIControl::None(), Button(1)}, {GIControl::None(), Button(2)}}},
        {"a device of no kind equals nothing, so it never replaces",
         {{Digital(1), SDLGCControl()}},
         Digital(2),
         SDLGCControl(),
         {{Digital(1), SDLGCControl()}, {Digital(2), SDLGCControl()}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PadMapping mapping = Make(c.before);
        mapping.AddMapping(c.control, c.device);
        EXPECT_EQ(ToList(mapping), c.after);
    }
}

TEST(ControlMapping, ClearAndLookUp)
{
    PadMapping mapping = Make(PadDefaults());
    EXPECT_EQ(mapping.GetMappedControlString(Dir(0, 8)), "Left Thumb Right");  // via analogue 0
    EXPECT_EQ(mapping.GetMappedControlString(Digital(4)), "Left Shoulder");
    EXPECT_EQ(mapping.GetMappedControlString(Digital(5)), "Left Trigger");
    EXPECT_EQ(mapping.GetMappedControlString(Analog(4)), "");
    EXPECT_EQ(mapping.GetMappedControlString(GIControl::None()), "");

    EXPECT_TRUE(mapping.ClearMappedControl(Dir(0, 4)));  // removes the whole stick binding
    EXPECT_EQ(mapping.Size(), 19u);
    EXPECT_EQ(mapping.GetMappedControlString(Dir(0, 8)), "");
    EXPECT_FALSE(mapping.ClearMappedControl(Analog(0)));
    EXPECT_FALSE(mapping.ClearMappedControl(GIControl::None()));

    mapping.SplitAnalogIntoDirectionals();
    EXPECT_EQ(mapping.GetMappedControlString(Dir(0, 2)), "Left Thumb Down");
    EXPECT_EQ(mapping.GetMappedControlString(Dir(1, 4)), "Right Thumb Left");
    // An analogue query finds the first of its two directions.
    EXPECT_EQ(mapping.GetMappedControlString(Analog(1)), "Left Thumb Down");
    EXPECT_TRUE(mapping.ClearMappedControl(Analog(1)));
    EXPECT_EQ(mapping.GetMappedControlString(Analog(1)), "Left Thumb Up");
}

PadList SplitDefaults()
{
    PadList list = {
        {Dir(0, 4), Thumb(0, false)}, {Dir(0, 8), Thumb(0, true)},  {Dir(0, 2), Thumb(1, false)},
        {Dir(0, 1), Thumb(1, true)},  {Dir(1, 4), Thumb(2, false)}, {Dir(1, 8), Thumb(2, true)},
        {Dir(1, 2), Thumb(3, false)}, {Dir(1, 1), Thumb(3, true)},
    };
    const PadList defaults = PadDefaults();
    list.insert(list.end(), defaults.begin() + 4, defaults.end());
    return list;
}

TEST(ControlMapping, SplitAndMergeTheDefaults)
{
    PadMapping mapping = Make(PadDefaults());
    ASSERT_EQ(mapping.Size(), 20u);
    mapping.SplitAnalogIntoDirectionals();
    EXPECT_EQ(ToList(mapping), SplitDefaults());
    mapping.MergeDirectionalsIntoAnalog();
    EXPECT_EQ(ToList(mapping), PadDefaults());
    // Both are idempotent.
    mapping.MergeDirectionalsIntoAnalog();
    EXPECT_EQ(ToList(mapping), PadDefaults());
    mapping.SplitAnalogIntoDirectionals();
    mapping.SplitAnalogIntoDirectionals();
    EXPECT_EQ(ToList(mapping), SplitDefaults());
}

TEST(ControlMapping, SplitKeepsOtherChannelsAndDropsUnknownOnes)
{
    PadMapping mapping = Make({{Analog(4), Thumb(0, true)},
                               {Analog(6), Thumb(1, true)},
                               {Analog(3), Thumb(0, false)},
                               {Analog(5), Trigger(1)},
                               {Digital(1), Button(0)},
                               {Digital(2), Button(0)}});
    mapping.SplitAnalogIntoDirectionals();
    // Channel 4 is carried over, channel 6 dropped. Channel 3 on the left X
    // axis, not positive, splits into down = (0, positive), which takes that
    // device from the channel 4 binding, and up = (0, not positive). The
    // repeated button is dropped.
    EXPECT_EQ(ToList(mapping), (PadList{{Dir(1, 2), Thumb(0, true)},
                                        {Dir(1, 1), Thumb(0, false)},
                                        {Analog(5), Trigger(1)},
                                        {Digital(1), Button(0)}}));
}

TEST(ControlMapping, MergeAfterRebinding)
{
    struct Case {
        const char* name;
        PadList rebinds;
        PadList merged;
    };
    const PadList defaults = PadDefaults();
    const PadList digitals(defaults.begin() + 4, defaults.end());
    auto with = [&](PadList head, PadList tail) {
        head.insert(head.end(), digitals.begin(), digitals.end());
        head.insert(head.end(), tail.begin(), tail.end());
        return head;
    };
    const Case cases[] = {
        {"no change gives the sticks back", {}, PadDefaults()},
        {"\"Move Left\" on the right stick: both halves stay directions",
         {{Dir(0, 4), Thumb(2, false)}},
         with({{Dir(0, 8), Thumb(0, true)},
               {Analog(1), Thumb(1, true)},
               {Dir(1, 8), Thumb(2, true)},
               {Analog(3), Thumb(3, true)}},
              {{Dir(0, 4), Thumb(2, false)}})},
        {"both halves moved to one axis with opposite signs rebuild the stick",
         {{Dir(0, 4), Thumb(2, false)}, {Dir(0, 8), Thumb(2, true)}},
         with({{Analog(1), Thumb(1, true)}, {Analog(3), Thumb(3, true)}}, {{Analog(0), Thumb(2, true)}})},
        {"swapped signs: the right half's device becomes the stick's",
         {{Dir(0, 4), Thumb(0, true)}, {Dir(0, 8), Thumb(0, false)}},
         with({{Analog(1), Thumb(1, true)}, {Analog(2), Thumb(2, true)}, {Analog(3), Thumb(3, true)}},
              {{Analog(0), Thumb(0, false)}})},
        {"a direction on a button stays as it is",
         {{Dir(0, 1), Button(2)}},
         // Button 2 leaves "Quick Attack" for "Look Up"; "Crouch" loses its partner.
         Without(with({{Analog(0), Thumb(0, true)},
                       {Dir(0, 2), Thumb(1, false)},
                       {Analog(2), Thumb(2, true)},
                       {Analog(3), Thumb(3, true)}},
                      {{Dir(0, 1), Button(2)}}),
                 Digital(2))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PadMapping mapping = Make(PadDefaults());
        mapping.SplitAnalogIntoDirectionals();
        for (const auto& b : c.rebinds) mapping.AddMapping(b.mControl, b.mDevice);
        mapping.MergeDirectionalsIntoAnalog();
        EXPECT_EQ(ToList(mapping), c.merged);
    }
}

}  // namespace
