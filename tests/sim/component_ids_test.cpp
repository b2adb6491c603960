#include <gtest/gtest.h>

#include <set>
#include <string>

#include "sim/compile_time_hashes.h"
#include "sim/sim_component.h"

namespace {

// Component ids are compile-time constants, so no registrar can be dropped by
// the linker; this checks every one of them against an independent hash.
TEST(ComponentIDTest, EveryComponentIdIsTheHashOfItsName)
{
    using namespace Sim::ComponentID;
    struct {
        uint32_t id, expected;
    } const ids[] = {
        {kTriggerManager, 0x7A43ADD5u},
        {kStrategizer, 0xADF41024u},
        {kPathfinder, 0x595DF92Bu},
        {kMovingPlatformManager, 0xCB42430Cu},
        {kGameItemManager, 0xE7419B88u},
        {kCombatManager, 0xD57EE3F9u},
        {kFullScreenEffectManager, 0x05CF59C1u},
        {kSplatManager, 0x1277F68Bu},
        {kSimFXManager, 0xA1689744u},
        {kGauntlet, 0x5EE6613Au},
        {kEnemyGenerator, 0xE12D886Bu},
        {kDraskGameMode, 0x8711B140u},
        {kAreaEffectManager, 0x3D370AAFu},
        {kPhysicsObject, 0xE54EB006u},
        {kGrappleInterface, 0x3B31296Au},
        {kMissileBrain, 0x0C869330u},
        {kCombatInterface, 0xA3BF9925u},
        {kCharacterControlValues, 0x9BFFA876u},
        {kGameItemQueryCache, 0x939456FFu},
        {kStateGraphState, 0xB87D3E54u},
        {kBrain, 0xE8B24D96u},
        {kDraskBossHelpers, 0x58338D26u},
    };
    std::set<uint32_t> unique;
    for (const auto& entry : ids) {
        EXPECT_EQ(entry.id, entry.expected);
        unique.insert(entry.id);
    }
    EXPECT_EQ(unique.size(), std::size(ids));
}

TEST(ComponentIDTest, HashStringTableIsCompleteAndDistinct)
{
    ASSERT_EQ(Sim::kCompileTimeHashStringCount, 471);
    std::set<uint32_t> hashes;
    std::string joined;
    for (const char* name : Sim::gCompileTimeHashStrings) {
        ASSERT_NE(name, nullptr);
        hashes.insert(Util::HashI(name));
        joined.append(name, std::strlen(name) + 1);
    }
    EXPECT_EQ(hashes.size(), 471u);
    // CRC-32 of all names, each with its terminator, computed with zlib.
    EXPECT_EQ(Util::GenerateCRC32(joined.data(), unsigned(joined.size())), 0xA5A034F0u);
    EXPECT_STREQ(Sim::gCompileTimeHashStrings[0], "x");
    EXPECT_STREQ(Sim::gCompileTimeHashStrings[470], "ONATTACHTOLEDGEHIGH");
    Sim::HashCompileTimeStrings();
}

}  // namespace
