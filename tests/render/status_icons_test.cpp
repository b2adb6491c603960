#include "render/status_icons.h"

#include <gtest/gtest.h>

#include "foundation/hash.h"
#include "graphics/device_texture.h"
#include "graphics/texture_manager.h"
#include "support/recording_graphics.h"

namespace {

using namespace Rendering;
using test_support::RecordingGraphics;

struct IconFixture {
    IconFixture() : icons(&graphics, [this] { return now; })
    {
        auto texture = std::make_shared<Texture>("icons.dds", ALLOC_TYPE_FREE);
        texture->SetSize(256, 128);
        texture->SetHWTexture(new HWTexture(0, 256, 128));  // on the device; no GL name to free
        auto sub = std::make_shared<SubTexture>();
        sub->mTexture = texture;
        sub->mW = 0.25f;
        sub->mH = 0.5f;
        graphics.subTextures[{Util::HashI("globals"), Util::HashI("saving_icon")}] = sub;
        graphics.subTextures[{Util::HashI("globals"), Util::HashI("loading_icon")}] = sub;
        graphics.subTextures[{Util::HashI("globals"), Util::HashI("disconnected_icon")}] = sub;
        saving = icons.CreateStatusIcon(Util::HashI("globals"), Util::HashI("saving_icon"), false);
        loading = icons.CreateStatusIcon(Util::HashI("globals"), Util::HashI("loading_icon"), false);
        disconnected = icons.CreateStatusIcon(Util::HashI("globals"), Util::HashI("disconnected_icon"), true);
    }
    ~IconFixture()
    {
        icons.DeleteStatusIcon(disconnected);
        icons.DeleteStatusIcon(saving);
        icons.DeleteStatusIcon(loading);
    }
    // True when the icon is still in the shown list after a render at time t.
    bool ShownAt(double t, StatusIcon* icon)
    {
        now = t;
        icons.Render();
        for (StatusIcon* s : icons.GetShown())
            if (s == icon) return true;
        return false;
    }

    double now = 100.0;
    RecordingGraphics graphics;
    StatusIconRenderer icons;
    StatusIcon* saving;
    StatusIcon* loading;
    StatusIcon* disconnected;
};

TEST(StatusIconTest, ExpiryFollowsShowCountsAndTime)
{
    // Each step at a time (seconds after 100): 'a' add, 'r' remove, '?' expect shown, '-' expect gone.
    struct Step {
        double t;
        char op;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"show then hide quickly stays one second", {{0, 'a'}, {0.5, 'r'}, {0.9, '?'}, {1.0, '?'}, {1.01, '-'}}},
        {"hide after two seconds goes at three", {{0, 'a'}, {2, '?'}, {2, 'r'}, {2.9, '?'}, {3.0, '?'}, {3.01, '-'}}},
        {"two shows one hide stay until the second hide, three seconds after the last show",
         {{0, 'a'}, {0, 'a'}, {0.5, 'r'}, {50, '?'}, {50, 'r'}, {50.1, '-'}}},
        {"hide before any show does not go below zero", {{0, 'r'}, {0, 'r'}, {0, 'a'}, {2, '?'}, {2, 'r'}, {5.1, '-'}}},
        {"a later show restarts the timer", {{0, 'a'}, {0.5, 'r'}, {0.8, 'a'}, {0.9, 'r'}, {1.5, '?'}, {1.81, '-'}}},
    };
    for (const Case& c : cases) {
        IconFixture f;
        for (const Step& s : c.steps) {
            f.now = 100.0 + s.t;
            switch (s.op) {
                case 'a':
                    f.icons.AddIcon(f.saving, StatusIconTimerShort);
                    break;
                case 'r':
                    f.icons.RemoveIcon(f.saving);
                    break;
                case '?':
                    EXPECT_TRUE(f.ShownAt(f.now, f.saving)) << c.name << " at " << s.t;
                    break;
                case '-':
                    EXPECT_FALSE(f.ShownAt(f.now, f.saving)) << c.name << " at " << s.t;
                    break;
            }
        }
    }
}

TEST(StatusIconTest, TypeNeverDecreasesAndListHasNoDuplicates)
{
    IconFixture f;
    f.icons.AddIcon(f.saving, StatusIconTimerShort);
    f.now = 102;
    EXPECT_TRUE(f.ShownAt(102, f.saving));
    EXPECT_EQ(f.saving->GetTimerType(), StatusIconTimerLong);
    f.icons.AddIcon(f.saving, StatusIconTimerShort);
    EXPECT_EQ(f.saving->GetTimerType(), StatusIconTimerLong);
    EXPECT_EQ(f.icons.GetShown().size(), 1u);
    EXPECT_EQ(f.saving->GetShowCount(), 2);
}

TEST(StatusIconTest, DisconnectedIconShowsTenSecondsWhateverItsCount)
{
    IconFixture f;
    f.icons.AddIcon(f.disconnected, StatusIconTimerExtended);
    f.icons.AddIcon(f.disconnected, StatusIconTimerExtended);
    EXPECT_TRUE(f.ShownAt(110.0, f.disconnected));
    EXPECT_FALSE(f.ShownAt(110.01, f.disconnected));
}

TEST(StatusIconTest, OnlyTheOldestLiveIconDrawsAtTheLowerLeft)
{
    IconFixture f;
    f.icons.AddIcon(f.saving, StatusIconTimerShort);
    f.icons.AddIcon(f.loading, StatusIconTimerShort);
    f.icons.RemoveIcon(f.saving);
    f.icons.Render();  // first frame only finds the size
    EXPECT_EQ(f.graphics.Count("Submit_TexturedQuadAA"), 0);
    f.graphics.calls.clear();
    f.now = 100.0;
    f.icons.Render();
    const std::string bank = std::to_string(Util::HashI("globals"));
    EXPECT_EQ(f.graphics.calls, (std::vector<std::string>{"SetMatrix 2 0 0 0", "SetMatrix 1 -640 -360 0",
                                                          "Submit_TexturedQuadAA (64,36) (128,100) 1 1 1 1 " + bank +
                                                              " " + std::to_string(Util::HashI("saving_icon")),
                                                          "Submit_Batch"}));
    // Saving expires after its second; loading (still wanted) draws next, but first finds its size.
    f.graphics.calls.clear();
    EXPECT_FALSE(f.ShownAt(101.5, f.saving));
    f.graphics.calls.clear();
    f.icons.Render();
    ASSERT_EQ(f.graphics.Count("Submit_TexturedQuadAA"), 1);
    // Pulse: 0.75 + 0.25 cos(4 * 1.5).
    EXPECT_NE(f.graphics.Only("Submit_TexturedQuadAA")[0].find(" 0.990043 "), std::string::npos)
        << f.graphics.Only("Submit_TexturedQuadAA")[0];
}

// A picture that never comes is waited for up to the longest time an icon
// shows, never drawn, then given up.
TEST(StatusIconTest, MissingTextureNeverDrawsButStillExpires)
{
    IconFixture f;
    f.graphics.subTextures.clear();
    f.icons.AddIcon(f.saving, StatusIconTimerShort);
    f.icons.RemoveIcon(f.saving);
    for (int i = 0; i < 3; ++i) f.icons.Render();
    EXPECT_EQ(f.graphics.Count("GetSubTexture"), 3);
    EXPECT_TRUE(f.ShownAt(101.5, f.saving));
    EXPECT_TRUE(f.ShownAt(110.0, f.saving));
    EXPECT_FALSE(f.ShownAt(110.01, f.saving));
    EXPECT_EQ(f.graphics.Count("Submit_TexturedQuadAA"), 0);
}

// On a slow machine the load an icon stands for can end before its picture
// reaches the device: the icon then shows for its time from its picture's
// arrival, not never.
TEST(StatusIconTest, APictureLaterThanItsIconsTimeStillShowsForThatTime)
{
    const struct {
        const char* name;
        double arrives;  // seconds after the add
    } cases[] = {{"just after its second", 1.2}, {"near the longest wait", 9.5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        IconFixture f;
        auto texture = std::make_shared<Texture>("icons.dds", ALLOC_TYPE_FREE);
        texture->SetSize(256, 128);
        auto sub = std::make_shared<SubTexture>();
        sub->mTexture = texture;
        sub->mW = 0.25f;
        sub->mH = 0.5f;
        f.graphics.subTextures[{Util::HashI("globals"), Util::HashI("saving_icon")}] = sub;
        f.icons.AddIcon(f.saving, StatusIconTimerShort);
        f.icons.RemoveIcon(f.saving);
        EXPECT_TRUE(f.ShownAt(100.5, f.saving));
        EXPECT_TRUE(f.ShownAt(100.0 + c.arrives - 0.1, f.saving)) << "waits for its picture";
        texture->SetHWTexture(new HWTexture(0, 256, 128));
        const double at = 100.0 + c.arrives;
        EXPECT_TRUE(f.ShownAt(at, f.saving));  // takes the size
        EXPECT_TRUE(f.ShownAt(at + 0.5, f.saving));
        EXPECT_EQ(f.graphics.Count("Submit_TexturedQuadAA"), 1);
        EXPECT_TRUE(f.ShownAt(at + 1.0, f.saving));
        EXPECT_FALSE(f.ShownAt(at + 1.01, f.saving));
    }
}

// The bank names the icon's size before its image is on the device: until the
// image is there the icon is not drawn (it would show as a plain square), and
// it draws from the frame after the image arrives.
TEST(StatusIconTest, AnIconWaitsForItsImageOnTheDevice)
{
    IconFixture f;
    auto texture = std::make_shared<Texture>("icons.dds", ALLOC_TYPE_FREE);
    texture->SetSize(256, 128);
    auto sub = std::make_shared<SubTexture>();
    sub->mTexture = texture;
    sub->mW = 0.25f;
    sub->mH = 0.5f;
    f.graphics.subTextures[{Util::HashI("globals"), Util::HashI("saving_icon")}] = sub;
    f.icons.AddIcon(f.saving, StatusIconTimerShort);
    for (int i = 0; i < 3; ++i) f.icons.Render();
    EXPECT_EQ(f.graphics.Count("Submit_TexturedQuadAA"), 0);
    texture->SetHWTexture(new HWTexture(0, 256, 128));
    f.icons.Render();  // takes the size
    EXPECT_EQ(f.graphics.Count("Submit_TexturedQuadAA"), 0);
    f.icons.Render();
    EXPECT_EQ(f.graphics.Count("Submit_TexturedQuadAA"), 1);
}

}  // namespace
