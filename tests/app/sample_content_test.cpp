// The shipped sample content holds together: every animation a character's
// state graph asks for is in the animation set its attributes load, and
// every sound the data plays is an event of the shipped sound project.
#include <gtest/gtest.h>
#include <physfs.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "animation/animation_manager.h"
#include "foundation/hash.h"
#include "foundation/lua/lua_lib.h"
#include "foundation/lua/lua_object.h"
#include "platform/sound_test_util.h"
#include "sim_game/drask_attribute_resources.h"
#include "sound/quor_sound.h"

namespace fs = std::filesystem;

namespace {

const fs::path kData = fs::path(DRASK_FIXTURES_DIR) / "../../data";

std::string ReadDataText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) out.push_back(line);
    return out;
}

// Runs a data file, then `collect`, which leaves what it found in the
// global string "found", one name a line. A file of the mounted data folder
// loads as the game loads it, through the file cache with the data
// libraries (a hero's file loads its base); another runs as plain text.
std::vector<std::string> CollectFromData(const fs::path& file, const std::string& collect)
{
    LuaLibManager::Initialize();
    RegisterLuaAttribFunctions();
    const bool ownCache = LuaObjectManager::s_instance == nullptr;
    if (ownCache) LuaObjectManager::s_instance = new LuaObjectManager();
    const std::string inData = fs::relative(file, kData).generic_string();
    LuaObject lua;
    bool ran = false;
    if (inData.rfind("..", 0) != 0 && PHYSFS_exists(inData.c_str())) {
        ran = lua.LoadFile(inData.c_str(), DefaultLibTypes);
    } else {
        lua.NewState(nullptr);
        ran = lua.DoString(ReadDataText(file).c_str());
    }
    std::string found;
    ran = ran && lua.DoString(collect.c_str()) && lua.GetString("found", found);
    lua.CloseState();
    if (ownCache) {
        delete LuaObjectManager::s_instance;
        LuaObjectManager::s_instance = nullptr;
    }
    LuaLibManager::Finalize();
    EXPECT_TRUE(ran) << file;
    return SplitLines(found);
}

// The walk every collector shares: `visit(t)` on each table under `root`.
const std::string kLuaWalk = R"(
found = ""
local function add(s) found = found .. s .. "\n" end
local function walk(t, visit)
    visit(t)
    for _, v in pairs(t) do if type(v) == "table" then walk(v, visit) end end
end
)";

// The animations a state graph's states and substates play.
const std::string kLuaAnims = kLuaWalk + R"(
walk(StateGraph, function(t) if type(t.anim) == "string" then add(t.anim) end end)
)";

// The character sounds a data file plays ("cue" actions name music cues).
const std::string kLuaSounds = kLuaWalk + R"(
for _, root in pairs({ StateGraph or {}, Level or {} }) do
    walk(root, function(t)
        if type(t.Type) == "string" and string.lower(t.Type) == "playsound" and type(t.sound) == "string"
           and not (type(t.action) == "string" and string.lower(t.action) == "cue") then
            add(t.sound)
        end
    end)
end
)";

struct SampleCharacter {
    const char* attributes;  // under data/
    const char* table;
};
const SampleCharacter kSampleCharacters[] = {
    {"attributes/characters/drask.lua", "drask"},
    {"attributes/characters/drask2.lua", "drask2"},
    {"attributes/characters/drask_mp.lua", "drask_mp"},
    {"attributes/characters/thug.lua", "thug"},
};

class SampleContent : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!PHYSFS_isInit()) {
            ASSERT_NE(PHYSFS_init(nullptr), 0);
        }
        ASSERT_NE(PHYSFS_mount(kData.c_str(), nullptr, 1), 0);
        Animation::cAnimationManager::s_instance = &mManager;
    }
    void TearDown() override
    {
        Animation::cAnimationManager::s_instance = nullptr;
        PHYSFS_unmount(kData.c_str());
    }

    Animation::cAnimationManager mManager;
    Sim::cDraskAttributeResources mResources;
};

TEST_F(SampleContent, EveryAnimationAStateGraphPlaysIsInItsCharactersSet)
{
    for (const SampleCharacter& c : kSampleCharacters) {
        SCOPED_TRACE(c.attributes);
        const std::string table = c.table;
        const std::vector<std::string> sources = CollectFromData(
            kData / c.attributes, "found = table.concat(" + table + ".Viz.Sources, '\\n')");
        const std::vector<std::string> graph = CollectFromData(
            kData / c.attributes, "found = " + table + ".StateGraph.StateFile");
        ASSERT_FALSE(sources.empty());
        ASSERT_EQ(graph.size(), 1u);
        for (const std::string& source : sources) ASSERT_TRUE(mResources.LoadAnimDefs(c.table, source.c_str())) << source;
        const std::vector<std::string> anims = CollectFromData(kData / graph[0], kLuaAnims);
        EXPECT_GE(anims.size(), 8u) << graph[0];
        for (const std::string& anim : anims)
            EXPECT_NE(mManager.GetAnimFromBank(Util::HashI(c.table), Util::HashI(anim.c_str())), nullptr)
                << graph[0] << " plays \"" << anim << "\", which " << c.table << "'s set lacks";
        for (const std::string& source : sources) mResources.UnloadAnimDefs(source.c_str());
    }
}

// The player and the enemy are drawn with sets of their own, and each of the
// player's outfits is a file that loads.
TEST_F(SampleContent, ThePlayerAndTheEnemyHaveSetsOfTheirOwnAndThePlayersOutfitsLoad)
{
    const auto first = [](const char* attributes, const char* table) {
        const std::vector<std::string> sources =
            CollectFromData(kData / attributes, std::string("found = ") + table + ".Viz.Sources[1]");
        return sources.empty() ? std::string() : sources[0];
    };
    EXPECT_NE(first("attributes/characters/drask.lua", "drask"), first("attributes/characters/thug.lua", "thug"));
    const std::vector<std::string> skins = CollectFromData(
        kData / "attributes/characters/drask.lua",
        "found = '' for _, s in ipairs(drask.Viz.SwapSkins) do found = found .. s.source .. '\\n' end");
    ASSERT_EQ(skins.size(), 2u);
    for (const std::string& skin : skins) {
        EXPECT_TRUE(mResources.LoadAnimDefs(skin.c_str(), skin.c_str())) << skin;
        // A skin dresses the figure: it replaces the parts the poses use.
        for (const char* part : {"head", "torso", "arm", "leg"})
            EXPECT_NE(mManager.GetAnimFromBank(Util::HashI(skin.c_str()), Util::HashI(part)), nullptr) << skin << " " << part;
        mResources.UnloadAnimDefs(skin.c_str());
    }
}

// Every sound the data names is played through the game's sound layer from
// the shipped project, without a "Could not play" or a sound error.
TEST(SampleSounds, EverySoundTheDataPlaysIsInTheShippedProject)
{
    using namespace soundtest;
    soundtest::FakeOutputScope output{{snd::OutputType::Primary}};
    soundtest::LogCapture log;
    if (!PHYSFS_isInit()) {
        ASSERT_NE(PHYSFS_init(nullptr), 0);
    }
    const fs::path bootstrap = kData / "bootstrap";
    ASSERT_NE(PHYSFS_mount(bootstrap.c_str(), "/", 0), 0);
    ASSERT_TRUE(QuorSound::Initialize());
    QuorSound::Load("drask.fev");

    // The game's character sounds carry its prefix; UI sounds name events.
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(kData / "stategraphs"))
        for (const std::string& sound : CollectFromData(entry.path(), kLuaSounds)) names.insert("Drask/Character/" + sound);
    for (const std::string& event :
         CollectFromData(kData / "uisounds.lua", kLuaWalk + "walk(uisounds, function(t) if t.event then add(t.event) end end)"))
        names.insert(event);
    for (const char* required : {"hit", "swing", "death", "jump", "land"})
        EXPECT_EQ(names.count(std::string("Drask/Character/") + required), 1u) << "the data never plays " << required;

    log.lines.clear();
    for (const std::string& name : names) QuorSound::playSound(name.c_str(), Vect2(0, 0));
    for (const std::string& line : log.Texts(db::SND__ID)) ADD_FAILURE() << line;
    QuorSound::Finalize();
    PHYSFS_unmount(bootstrap.c_str());
}

}  // namespace
