// Plain instances of definitions: bounds and hit tests through the
// definition, and which sprite above takes the mouse for them.
#include <vector>

#include <gtest/gtest.h>

#include "movieplayer/display/event_id.h"
#include "movieplayer/loader/generic_character.h"
#include "tests/movieplayer/display/display_fixture.h"

namespace {

// A 100 x 100 twip square at the origin.
class SquareDef : public GMvCharacterDef {
public:
    unsigned GetResourceTypeCode() const override { return 0; }
    bool DefPointTestLocal(float x, float y, bool) const override { return x >= 0 && x <= 100 && y >= 0 && y <= 100; }
    GRect<float> GetBoundsLocal() const override { return GRect<float>(0, 0, 100, 100); }
    GRect<float> GetRectBoundsLocal() const override { return GRect<float>(0, 0, 100, 100); }
};

// An ancestor of a given kind that may act as a button.
class Ancestor : public GMvCharacter {
public:
    Ancestor(GMvCharacter* parent, int type, bool button, bool hitArea = false)
        : GMvCharacter(parent), Type(type), Button(button), HitArea(hitArea)
    {
    }
    int GetCharacterType() const override { return Type; }
    bool ActsAsButton() const override { return Button; }
    bool IsButtonHitArea() const override { return HitArea; }
    int Type;
    bool Button;
    bool HitArea;
};

class CountingGeneric : public GMvGenericCharacter {
public:
    using GMvGenericCharacter::GMvGenericCharacter;
    bool OnEvent(const GMvEventId& id) override
    {
        Events.push_back(id.Id);
        return true;
    }
    std::vector<uint32_t> Events;
};

// Instances come from the global heap.
using GenericCharacterHeap = DisplayTest;

constexpr int Sprite = 2;
constexpr int Plain = 1;

TEST(GenericCharacter, MouseGoesToTheFirstSpriteThatTakesIt)
{
    SquareDef def;
    Ancestor top(nullptr, Sprite, true);
    Ancestor mid(&top, Sprite, false);
    GMvGenericCharacter shape(&def, &mid, 7);
    shape.Matrix = GMatrix2D(1, 0, 1000, 0, 1, 0);
    const GPoint<float> on(1050, 50), off(50, 50);

    EXPECT_EQ(shape.GetTopMostMouseEntity(on, false, nullptr), &top);
    EXPECT_EQ(shape.GetTopMostMouseEntity(off, false, nullptr), nullptr);  // the point is moved into local space
    EXPECT_EQ(shape.GetTopMostMouseEntity(on, true, nullptr), &mid);       // test-all takes any sprite
    EXPECT_EQ(shape.GetTopMostMouseEntity(on, true, &mid), &top);          // the ignored one passes it on
    EXPECT_EQ(shape.GetTopMostMouseEntity(on, false, &top), nullptr);

    mid.HitArea = true;
    EXPECT_EQ(shape.GetTopMostMouseEntity(on, false, nullptr), &mid);

    // A mask never takes the mouse, even right under it.
    shape.ClipDepth = 20;
    EXPECT_EQ(shape.GetTopMostMouseEntity(on, true, nullptr), nullptr);
    shape.ClipDepth = 0;

    // Anything but a sprite on the way stops the walk.
    mid.Type = Plain;
    EXPECT_EQ(shape.GetTopMostMouseEntity(on, true, nullptr), nullptr);
}

TEST_F(GenericCharacterHeap, BoundsAndPointTestsComeFromTheDefinition)
{
    SquareDef def;
    GMvCharacter* made = def.CreateCharacterInstance(nullptr, 9, nullptr);
    ASSERT_NE(made, nullptr);
    auto* shape = static_cast<GMvGenericCharacter*>(made);
    EXPECT_EQ(shape->GetId(), 9u);
    EXPECT_EQ(shape->GetCharacterDef(), &def);

    const GRect<float> b = shape->GetBounds(GMatrix2D(2, 0, 10, 0, 3, -20));
    EXPECT_EQ(b.Left, 10);
    EXPECT_EQ(b.Top, -20);
    EXPECT_EQ(b.Right, 210);
    EXPECT_EQ(b.Bottom, 280);
    EXPECT_TRUE(shape->PointTestLocal(GPoint<float>(50, 50), 1));
    EXPECT_FALSE(shape->PointTestLocal(GPoint<float>(150, 50), 1));

    // The one-entry cache answers only at its exact point.
    shape->SetLastHitResult(50, 50, true);
    EXPECT_TRUE(shape->CheckLastHitResult(50, 50));
    EXPECT_FALSE(shape->CheckLastHitResult(50, 51));
    EXPECT_FALSE(shape->CheckLastHitResult(51, 50));
    made->Release();
}

TEST(GenericCharacter, UnloadIsSentOnce)
{
    SquareDef def;
    CountingGeneric shape(&def, nullptr, 1);
    shape.OnEventUnload();
    shape.OnEventUnload();
    EXPECT_EQ(shape.Events, std::vector<uint32_t>{uint32_t(GMvEventId::Event_Unload)});
}

}  // namespace
