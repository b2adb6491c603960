// The shipped sample level for a headless game test: its state graphs, the
// game's actions and attribute resources installed as the process instances,
// and the level loaded from the shipped data.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "game_world.h"
#include "level/level_data_manager.h"
#include "sim_game/drask_action_factory.h"
#include "sim_game/drask_attribute_resources.h"
#include "sim_triggers/level_script_services.h"
#include "stategraph/state_graph_manager.h"
#include "stategraph/transition.h"

namespace GameWorld {

class QuietScriptServices : public Sim::LevelScriptServices {
public:
    void LoadVBs(const std::string&) override {}
    void ClearCaches() override {}
    void QueueAnimation(const std::string&, const std::string&) override {}
};

class SampleLevel {
public:
    // Replaces `attributes` with records that load their state graphs, as the
    // game's do, and adds the level as "sample" to `levels`. Run it under
    // ASSERT_NO_FATAL_FAILURE. `poster`, when set, hears the application
    // messages of the level's checkpoints (their music).
    void Install(std::unique_ptr<Sim::cAttributesManager>& attributes, Levels& levels, sDraskSimStartParams& params,
                 Sim::LevelScriptServices::MessagePoster poster = nullptr)
    {
        mPreviousGraphs = StateGraph::cStateGraphManager::s_instance;
        StateGraph::cStateGraphManager::s_instance = &mGraphs;
        mPreviousTransitions = StateGraph::cTransitionFactory::mTheFactory;
        StateGraph::cTransitionFactory::mTheFactory = &mTransitions;
        Sim::SimActionFactory::mTheFactory = &mFactory;
        attributes = std::make_unique<Sim::cAttributesManager>(&mResourcesOfGame);
        Sim::cAttributesManager::s_instance = attributes.get();
        ASSERT_TRUE(attributes->LoadGameItemAttributes("Drask", "attributes/characters/drask.lua", false));

        mScripts.SetMessagePoster(std::move(poster));
        cDraskLevelDataManager loader(&mScripts);
        loader.SetArchiveRoot(std::string(DRASK_FIXTURES_DIR "/../..") + "/data-pc/levels/");
        ASSERT_TRUE(loader.LoadLevel("sample", "", false));
        levels.mLevels["sample"] = loader.GetLevel("sample");
        params.mLevelName = "sample";
    }
    // After the session and the level are gone: the level's actions hold
    // attribute records, which hold graphs.
    void Uninstall(std::unique_ptr<Sim::cAttributesManager>& attributes)
    {
        attributes.reset();
        Sim::cAttributesManager::s_instance = nullptr;
        Sim::SimActionFactory::mTheFactory = nullptr;
        StateGraph::cTransitionFactory::mTheFactory = mPreviousTransitions;
        StateGraph::cStateGraphManager::s_instance = mPreviousGraphs;
    }

private:
    StateGraph::cStateGraphManager mGraphs;
    StateGraph::cStateGraphManager* mPreviousGraphs = nullptr;
    StateGraph::cTransitionFactory mTransitions;
    StateGraph::cTransitionFactory* mPreviousTransitions = nullptr;
    Sim::cDraskActionFactory mFactory;
    Sim::cDraskAttributeResources mResourcesOfGame;
    QuietScriptServices mScripts;
};

}  // namespace GameWorld
