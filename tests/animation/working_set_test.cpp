// Working sets: which animation a symbol stands for (renames, overrides, the
// pre-, skin and source banks, extra files) and the per-symbol tints.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "animation/animation.h"
#include "animation/animation_manager.h"
#include "animation/working_set.h"
#include "foundation/hash.h"
#include "support/handmade_anims.h"

namespace {

using Animation::cAnimation;
using Animation::cAnimationManager;
using Animation::cWorkingSet;
using test_support::HandmadeFile;
using Util::HashI;

// Files, each defining the listed symbols, published into one bank each:
//   pre.canim -> "pre":    arm
//   skin.canim -> "skin":  arm, leg
//   src.canim -> "src":    arm, leg, head, tail
//   extra1.canim, extra2.canim (no bank of their own): wing / wing, fin
class WorkingSetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        cAnimationManager::s_instance = &mManager;
        Publish("anims/pre.canim", "pre", {"arm"});
        Publish("anims/skin.canim", "skin", {"arm", "leg"});
        Publish("anims/src.canim", "src", {"arm", "leg", "head", "tail"});
        Publish("anims/extra1.canim", "x1", {"wing"});
        Publish("anims/extra2.canim", "x2", {"wing", "fin"});
    }
    void TearDown() override { cAnimationManager::s_instance = nullptr; }

    void Publish(const char* path, const char* bank, std::vector<const char*> names)
    {
        HandmadeFile file(mManager, path, bank);
        for (const char* name : names) file.Sprite(name);
        file.Publish();
    }
    // The path of the file the resolved animation comes from, or "none".
    std::string From(const cWorkingSet& set, const char* symbol)
    {
        const cAnimation* anim = set.GetAnimation(HashI(symbol));
        if (!anim) return "none";
        for (const char* path :
             {"anims/pre.canim", "anims/skin.canim", "anims/src.canim", "anims/extra1.canim", "anims/extra2.canim"})
            if (anim->GetFileHash() == HashI(path)) return path;
        return "unknown";
    }

    cAnimationManager mManager;
};

TEST_F(WorkingSetTest, ResolutionOrder)
{
    struct Case {
        const char* what;
        void (*fill)(cWorkingSet&);
        const char* symbol;
        const char* from;
    };
    const Case cases[] = {
        {"source bank only", [](cWorkingSet& s) { s.SetSourceBank(HashI("src")); }, "head", "anims/src.canim"},
        {"pre-bank before source",
         [](cWorkingSet& s) {
             s.SetSourceBank(HashI("src"));
             s.SetPreBank(HashI("pre"));
         },
         "arm", "anims/pre.canim"},
        {"skin before source",
         [](cWorkingSet& s) {
             s.SetSourceBank(HashI("src"));
             s.mSkinBank = HashI("skin");
         },
         "leg", "anims/skin.canim"},
        {"pre before skin",
         [](cWorkingSet& s) {
             s.SetPreBank(HashI("pre"));
             s.mSkinBank = HashI("skin");
         },
         "arm", "anims/pre.canim"},
        {"missing in pre falls through",
         [](cWorkingSet& s) {
             s.SetSourceBank(HashI("src"));
             s.SetPreBank(HashI("pre"));
         },
         "tail", "anims/src.canim"},
        {"override of file 0 hides",
         [](cWorkingSet& s) {
             s.SetSourceBank(HashI("src"));
             s.OverrideSymbol(HashI("head"), 0);
         },
         "head", "none"},
        {"override to a file that lacks it: banks not asked",
         [](cWorkingSet& s) {
             s.SetSourceBank(HashI("src"));
             s.OverrideSymbol(HashI("head"), HashI("anims/skin.canim"));
         },
         "head", "none"},
        {"override decides before the pre-bank",
         [](cWorkingSet& s) {
             s.SetPreBank(HashI("pre"));
             s.OverrideSymbol(HashI("arm"), HashI("anims/skin.canim"));
         },
         "arm", "anims/skin.canim"},
        {"extra files last, ascending hash",
         [](cWorkingSet& s) {
             s.SetSourceBank(HashI("src"));
             s.mExtraFiles = {HashI("anims/extra1.canim"), HashI("anims/extra2.canim")};
         },
         "wing",
         HashI("anims/extra1.canim") < HashI("anims/extra2.canim") ? "anims/extra1.canim" : "anims/extra2.canim"},
        {"extra file only one has", [](cWorkingSet& s) { s.mExtraFiles = {HashI("anims/extra2.canim")}; }, "fin",
         "anims/extra2.canim"},
        {"rename then look up", [](cWorkingSet& s) {
             s.SetSourceBank(HashI("src"));
             s.ReplaceSymbolName(HashI("claw"), HashI("tail"));
         },
         "claw", "anims/src.canim"},
        {"rename is one step", [](cWorkingSet& s) {
             s.SetSourceBank(HashI("src"));
             s.ReplaceSymbolName(HashI("claw"), HashI("paw"));
             s.ReplaceSymbolName(HashI("paw"), HashI("tail"));
         },
         "claw", "none"},
        // The override of the old name is never consulted: renames come first.
        {"rename then override of the old name", [](cWorkingSet& s) {
             s.SetSourceBank(HashI("src"));
             s.ReplaceSymbolName(HashI("arm"), HashI("leg"));
             s.OverrideSymbol(HashI("arm"), 0);
         },
         "arm", "anims/src.canim"},
        {"rename then override of the new name", [](cWorkingSet& s) {
             s.SetSourceBank(HashI("src"));
             s.ReplaceSymbolName(HashI("arm"), HashI("leg"));
             s.OverrideSymbol(HashI("leg"), HashI("anims/skin.canim"));
         },
         "arm", "anims/skin.canim"},
        {"nothing set", [](cWorkingSet&) {}, "arm", "none"},
    };
    for (const Case& c : cases) {
        cWorkingSet set;
        c.fill(set);
        EXPECT_EQ(From(set, c.symbol), c.from) << c.what;
    }
}

TEST_F(WorkingSetTest, SourceFileHashComesFromTheOverrideOrTheSourceBank)
{
    cWorkingSet set;
    set.SetSourceBank(HashI("src"));
    set.SetPreBank(HashI("pre"));
    set.OverrideSymbol(HashI("head"), 0);
    set.OverrideSymbol(HashI("leg"), HashI("anims/skin.canim"));
    set.ReplaceSymbolName(HashI("tail"), HashI("arm"));
    EXPECT_EQ(set.LookUpSourceFileHash(HashI("arm")), HashI("anims/src.canim"));  // the pre-bank is not asked
    EXPECT_EQ(set.LookUpSourceFileHash(HashI("head")), 0u);
    EXPECT_EQ(set.LookUpSourceFileHash(HashI("leg")), HashI("anims/skin.canim"));
    EXPECT_EQ(set.LookUpSourceFileHash(HashI("tail")), HashI("anims/src.canim"));  // renames are not applied
    EXPECT_EQ(set.LookUpSourceFileHash(HashI("wing")), 0u);
}

TEST(WorkingSet, OverridesStaySortedAndUnique)
{
    cWorkingSet set;
    set.OverrideSymbol(30, 3);
    set.OverrideSymbol(10, 1);
    set.OverrideSymbol(20, 2);
    set.OverrideSymbol(20, 7);
    EXPECT_EQ(set.GetOverrides(), (std::vector<std::pair<uint32_t, uint32_t>>{{10, 1}, {20, 7}, {30, 3}}));
    EXPECT_EQ(set.ReplaceSymbolName(5, 6), 6u);
}

TEST(WorkingSet, ColoursAndHDRSettingsDefaultAndOverwrite)
{
    cWorkingSet set;
    EXPECT_EQ(set.GetColour(1), Colour::WHITE);
    set.SetColour(1, Colour::RED);
    set.SetColour(2, Colour::GREEN);
    set.SetColour(1, Colour::BLUE);
    EXPECT_EQ(set.GetColour(1), Colour::BLUE);
    set.ResetColours();
    EXPECT_EQ(set.GetColour(1), Colour::WHITE);
    EXPECT_EQ(set.GetColour(2), Colour::WHITE);

    const cWorkingSet::tHDRSetting none = set.GetHDRSetting(1);
    EXPECT_EQ(none.add, 0.0f);
    EXPECT_EQ(none.mult, 0.0f);
    set.SetHDRSetting(1, 2.0f, 0.5f);  // multiply first
    EXPECT_EQ(set.GetHDRSetting(1).add, 0.5f);
    EXPECT_EQ(set.GetHDRSetting(1).mult, 2.0f);
    set.SetHDRSetting(1, 3.0f, 0.25f);
    EXPECT_EQ(set.GetHDRSetting(1).mult, 3.0f);
}

}  // namespace
