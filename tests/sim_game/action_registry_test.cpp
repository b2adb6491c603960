// The game's factory makes every registered action type from its smallest
// table, each of its own class, and its memory report lists them all.

#include <cxxabi.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <typeinfo>
#include <vector>

#include "foundation/hash.h"
#include "foundation/string_builder.h"
#include "sim/attribute_test_env.h"
#include "sim/attributes_manager.h"
#include "sim_game/drask_action_factory.h"
#include "tools/probes/minimal_action_tables.h"

namespace {

using Util::HashI;

// The class each type name makes, as the compiler spells it.
const std::map<std::string, std::string> kClassOfType = {
    {"PushCameraProperty", "Sim::cPushCameraPropertyAction"},
    {"PopCameraProperty", "Sim::cPopCameraPropertyAction"},
    {"CameraShake", "Sim::cCameraShakeAction"},
    {"PushGameCamera", "Sim::cPushGameCameraAction"},
    {"PushPositionalCamera", "Sim::cPushPositionalCameraAction"},
    {"PushFollowCamera", "Sim::cPushFollowCameraAction"},
    {"PushZoomCamera", "Sim::cPushZoomCameraAction"},
    {"PushBossCamera", "Sim::cPushBossCameraAction"},
    {"PushRailCamera", "Sim::cPushRailCameraAction"},
    {"PopCamera", "Sim::cPopCameraAction"},
    {"WarpCamera", "Sim::cWarpCameraAction"},
    {"playcinematic", "Sim::PlayCinematicAction"},
    {"stopcinematic", "Sim::StopCinematicAction"},
    {"helpbox", "Sim::ShowHelpBoxAction"},
    {"showkillstats", "Sim::cShowKillStats"},
    {"LoopLayer", "Sim::LoopLayerAction"},
    {"settranslatorevent", "Sim::SetEventTranslatorAction"},
    {"adjustsimspeed", "Sim::cAdjustSimSpeedAction"},
    {"settimewarper", "Sim::cSetTimeWarperAction"},
    {"spawnFX", "Sim::cSpawnEffectAction"},
    {"despawnFX", "Sim::cDespawnEffectAction"},
    {"killfollowFX", "Sim::cKillFollowingEffectAction"},
    {"playsound", "Sim::cSpawnSoundAction"},
    {"footstep", "Sim::cFootStepAction"},
    {"fmodaction", "Sim::cFMODAction"},
    {"setvar", "Sim::cSetVarBankAction"},
    {"SBankIndirectionGenEvent", "Sim::SBankIndirectionGenEventAction"},
    {"spawnsplat", "Sim::cSpawnSplatAction"},
    {"symboloverrideaction", "Sim::cSymbolOverrideAction"},
    {"spawnAR", "Sim::cSpawnActionRegionAction"},
    {"spawnShot", "Sim::cSpawnShotAction"},
    {"globalattack", "Sim::cGlobalAttackAction"},
    {"signalattack", "Sim::cSignalAttackAction"},
    {"vulnerabilityaction", "Sim::cVulnerabilityListAction"},
    {"endgrapple", "Sim::cEndGrappleAction"},
    {"stealgrapple", "Sim::cStealGrappleAction"},
    {"sendgrappleevent", "Sim::cSendGrappleEventAction"},
    {"grapplelastattacker", "Sim::cGrappleLastHitter"},
    {"sendgrapplepartnertostate", "Sim::cGrappleSendPartnerToState"},
    {"hitgrapplepartner", "Sim::cHitGrapplePartnerAction"},
    {"matchgrappleepos", "Sim::cMatchGrappleePosAction"},
    {"healthdelta", "Sim::cHealthAction"},
    {"givepowerup", "Sim::cPowerupAction"},
    {"giveitem", "Sim::cGiveItemAction"},
    {"auraaction", "Sim::cAuraAction"},
    {"targetedjump", "Sim::cTargetedJumpAction"},
    {"jumpdown", "Sim::cJumpDownAction"},
    {"landonenemy", "Sim::cLandOnEnemyAction"},
    {"setspeed", "Sim::cSetSpeedAction"},
    {"teleport", "Sim::cTeleportAction"},
    {"pin", "Sim::cPinAction"},
    {"setpath", "Sim::cSetPhysicsPathAction"},
    {"setonground", "Sim::cSetOnGroundAction"},
    {"setbounds", "Sim::cSetBoundsAction"},
    {"reparent", "Sim::cReParentAction"},
    {"changepositioning", "Sim::cChangePositioningAction"},
    {"depthaction", "Sim::cDepthAction"},
    {"setfullscreeneffectparameters", "Sim::cSetFullScreenEffectParamatersAction"},
    {"setflash", "Sim::cSetFlashAction"},
    {"setrumble", "Sim::SetRumbleAction"},
    {"spawncharacter", "Sim::SpawnGameObjectAction"},
    {"spawnprop", "Sim::SpawnGameObjectAction"},
    {"spawngameobject", "Sim::SpawnGameObjectAction"},
    {"retire", "Sim::cRetireObjectAction"},
    {"spawntrigger", "Sim::SpawnTriggerAction"},
    {"spawnregiontrigger", "Sim::SpawnRegionTriggerAction"},
    {"despawntrigger", "Sim::DespawnTriggerAction"},
    {"selectcontext", "Sim::SelectContextAction"},
    {"ifthenelse", "Sim::IfThenElseAction"},
    {"randomaction", "Sim::RandomAction"},
    {"timedseq", "Sim::cTimedSequenceAction"},
    {"docommonaction", "Sim::cDoCommonActions"},
    {"setint", "Sim::SetValStore<unsigned int>"},
    {"setfloat", "Sim::SetValStore<float>"},
    {"setbool", "Sim::SetValStore<bool>"},
    {"setvect2", "Sim::SetValStore<Vect2>"},
    {"togglebool", "Sim::cSetBoolAction"},
    {"counteraction", "Sim::cCounterAction"},
    {"resettimer", "Sim::cResetTimerAction"},
    {"setcountdown", "Sim::cSetCountDownAction"},
    {"incrementprofilecounteraction", "Sim::cIncrementProfileCounterAction"},
    {"unlockitem", "Sim::UnlockItemAction"},
    {"genevent", "Sim::cGenEventAction"},
    {"sendevent", "Sim::cSendEventAction"},
    {"sendstategraphevent", "Sim::cSendStateGraphEventAction"},
    {"gotostate", "Sim::cGoToStateAction"},
    {"addtagwatch", "Sim::cAddTagWatchAction"},
    {"playoverrideanim", "Sim::cPlayOverrideAnimAction"},
    {"bp", "Sim::cBreakpointAction"},
    {"logaction", "Sim::LogAction"},
    {"setcontroller", "Sim::SetControllerAction"},
    {"disablecontrol", "Sim::DisableControlAction"},
    {"clearcontrolbuffer", "Sim::cClearControlBufferAction"},
    {"gauntletaction", "Sim::cGauntletAction"},
    {"enemygeneratoraction", "Sim::cEnemyGeneratorAction"},
    {"addareaeffect", "Sim::cAddAreaEffectAction"},
    {"toggleareaeffect", "Sim::cToggleAreaEffectAction"},
    {"setmovingplatformstatus", "Sim::cSetMovingPlatformStatusAction"},
    {"addwaypoint", "Sim::cAddWayPointAction"},
    {"setgameover", "Sim::SetGameOverAction"},
    {"restartlevel", "Sim::cRestartLevelAction"},
    {"tutorial", "Sim::TutorialAction"},
};

std::string ClassName(const Sim::SimAction& action)
{
    int status = 0;
    char* name = abi::__cxa_demangle(typeid(action).name(), nullptr, nullptr, &status);
    std::string out = status == 0 && name ? name : typeid(action).name();
    std::free(name);
    return out;
}

class ActionRegistry : public attrtest::AttributesEnv {
protected:
    void SetUp() override
    {
        attrtest::AttributesEnv::SetUp();
        Sim::cAttributesManager::s_instance = &mAttributes;
        mPrevious = Sim::SimActionFactory::mTheFactory;
        Sim::SimActionFactory::mTheFactory = &mFactory;
    }
    void TearDown() override
    {
        Sim::SimActionFactory::mTheFactory = mPrevious;
        Sim::cAttributesManager::s_instance = nullptr;
        attrtest::AttributesEnv::TearDown();
    }

    // Every table: the base's in registry order, then the game's.
    static std::vector<ActionTables::sMinimalTable> AllTables()
    {
        std::vector<ActionTables::sMinimalTable> all(std::begin(ActionTables::kBaseTables),
                                                     std::end(ActionTables::kBaseTables));
        all.insert(all.end(), std::begin(ActionTables::kGameTables), std::end(ActionTables::kGameTables));
        return all;
    }

    Sim::cAttributesManager mAttributes;
    Sim::cDraskActionFactory mFactory;
    Sim::SimActionFactory* mPrevious = nullptr;
};

TEST_F(ActionRegistry, TablesCoverTheRegistryOnceEach)
{
    ASSERT_EQ(ActionTables::kBaseTableCount, size_t(Sim::SimActionFactory::kRegistrySize));
    const Sim::SimActionFactory::sRegistryEntry* registry = Sim::SimActionFactory::GetRegistry();
    for (unsigned i = 0; i < Sim::SimActionFactory::kRegistrySize; ++i)
        EXPECT_STREQ(ActionTables::kBaseTables[i].mType, registry[i].mName) << i;

    // 102 names, no two with one hash, each registered with the game's factory.
    std::set<uint32_t> hashes;
    for (const auto& table : AllTables()) {
        EXPECT_TRUE(hashes.insert(HashI(table.mType)).second) << table.mType;
        EXPECT_TRUE(mFactory.IsRegistered(HashI(table.mType))) << table.mType;
        EXPECT_EQ(kClassOfType.count(table.mType), 1u) << table.mType;
    }
    EXPECT_EQ(hashes.size(), 102u);
    EXPECT_EQ(mFactory.GetRegisteredCount(), 102u);
    EXPECT_EQ(kClassOfType.size(), 102u);
}

TEST_F(ActionRegistry, EveryTypeMakesAnActionOfItsClass)
{
    std::vector<std::unique_ptr<Sim::SimAction>> made;
    for (const auto& table : AllTables()) {
        SCOPED_TRACE(table.mType);
        std::unique_ptr<Sim::SimAction> action(ActionTables::CreateAction(mFactory, table));
        EXPECT_NE(action, nullptr) << table.mLua;
        if (!action) continue;
        EXPECT_EQ(ClassName(*action), kClassOfType.at(table.mType));
        EXPECT_EQ(mFactory.GetCreationCount(HashI(table.mType)), 1u);
        made.push_back(std::move(action));
    }
    EXPECT_EQ(made.size(), 102u);
}

TEST_F(ActionRegistry, MemoryReportListsEveryType)
{
    const std::vector<ActionTables::sMinimalTable> tables = AllTables();
    for (const auto& table : tables) std::unique_ptr<Sim::SimAction>(ActionTables::CreateAction(mFactory, table));

    cStringBuilder report(8192);
    mFactory.MemReport(report);
    std::istringstream in(report.c_str());
    std::string line;
    ASSERT_TRUE(std::getline(in, line));
    EXPECT_EQ(line, "");
    ASSERT_TRUE(std::getline(in, line));
    EXPECT_EQ(line, "ACTION MEMORY REPORT");

    // One line per registered type, each made once: name, count, heap
    // bytes, small-object bytes; the grand total adds the byte figures.
    size_t typeLines = 0;
    long long bytes = 0;
    while (std::getline(in, line) && line.rfind("grand total: ", 0) != 0) {
        SCOPED_TRACE(line);
        std::istringstream fields(line);
        std::string name, count, heap, small;
        ASSERT_TRUE(std::getline(fields, name, '\t'));
        ASSERT_TRUE(std::getline(fields, count, '\t'));
        ASSERT_TRUE(std::getline(fields, heap, '\t'));
        ASSERT_TRUE(std::getline(fields, small, '\t'));
        EXPECT_EQ(name, "PRODUCTION");
        EXPECT_EQ(count, "1");
        bytes += std::stoll(heap) + std::stoll(small);
        ++typeLines;
    }
    EXPECT_EQ(typeLines, tables.size());
    EXPECT_EQ(line, "grand total: " + std::to_string(bytes));
    EXPECT_FALSE(std::getline(in, line)) << "nothing after the total";
}

}  // namespace
