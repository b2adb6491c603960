#include "stategraph/camera_events.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Every camera request answers the hash of the name the camera stack listens for.
TEST(CameraEventsTest, NamesAndHashesAgree)
{
    std::vector<std::unique_ptr<Sim::cSimEvent>> events;
    events.push_back(std::make_unique<Sim::cGameCameraEvent>(nullptr));
    events.push_back(std::make_unique<Sim::cPositionalCameraEvent>(nullptr));
    events.push_back(std::make_unique<Sim::cFollowCameraEvent>(nullptr));
    events.push_back(std::make_unique<Sim::cZoomCameraEvent>(nullptr));
    events.push_back(std::make_unique<Sim::cBossCameraEvent>(nullptr));
    events.push_back(std::make_unique<Sim::cRailCameraEvent>(nullptr));
    events.push_back(std::make_unique<Sim::cPopCameraEvent>(nullptr));
    events.push_back(std::make_unique<Sim::cShakeCameraEvent>(nullptr));
    events.push_back(std::make_unique<Sim::cPushCameraPropertyEvent>(nullptr));
    events.push_back(std::make_unique<Sim::cPopCameraPropertyEvent>(nullptr));
    events.push_back(std::make_unique<Sim::cCameraWarpEvent>(nullptr));
    // The name listeners switch on, and the debug text each describes itself with.
    const char* names[][2] = {{"OnGameCamera", "GameCamera"},
                              {"OnPositionalCamera", "PositionalCamera"},
                              {"OnFollowCamera", "FollowCamera"},
                              {"OnZoomCamera", "OnZoomCamera"},
                              {"OnBossCamera", "BossCamera"},
                              {"OnRailCamera", "RailCamera"},
                              {"OnCameraPop", "CameraPop"},
                              {"OnCameraShake", "CameraShake"},
                              {"OnPushCameraProperty", "OnPushCameraProperty"},
                              {"OnPopCameraProperty", "OnPopCameraProperty"},
                              {"OnCameraWarp", "OnCameraWarp"}};
    ASSERT_EQ(events.size(), std::size(names));
    for (size_t i = 0; i < events.size(); ++i) {
        EXPECT_EQ(events[i]->GenerateString(), names[i][1]);
        EXPECT_EQ(events[i]->GetHashID(), Util::HashI(names[i][0])) << names[i][0];
    }
    // A pushed camera's ease defaults to one second, custom, linear.
    const Sim::cPositionalCameraEvent positional(nullptr);
    EXPECT_EQ(positional.mEase.mDuration, 1.0f);
    EXPECT_EQ(positional.mEase.mEasing, CameraEase::Custom);
    EXPECT_EQ(positional.mEase.mBlend, CameraEase::Linear);
}

}  // namespace
