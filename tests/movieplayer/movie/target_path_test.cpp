// Paths to characters: level names, dot and slash forms, parents and roots,
// resolved through the level sprites' display lists; character values give
// the path their handle keeps while it names something.
#include <string>
#include <vector>

#include "movieplayer/binding/movie_fixture.h"
#include "movieplayer/movie/movie_root.h"

namespace {

class TargetPathTest : public moviefixture::MovieTest {
protected:
    void SetUp() override
    {
        MovieTest::SetUp();
        Root = GPtr<GMvMovieRoot>::Adopt(new GMvMovieRoot(nullptr));
    }
    void TearDown() override
    {
        Clips.clear();
        Root = nullptr;
        MovieTest::TearDown();
    }
    GASString S(const char* text) { return Root->GetStringManager()->CreateString(text); }
    GMvSprite* Level(int level)
    {
        auto s = GPtr<GMvSprite>::Adopt(new GMvSprite(nullptr, nullptr, Root.GetPtr(), nullptr, 0x40000));
        s->SetLevel(level);
        EXPECT_TRUE(Root->SetLevelMovie(level, s.GetPtr()));
        return s.GetPtr();
    }
    GMvSprite* Child(GMvSprite* parent, const char* name, int depth)
    {
        auto s = GPtr<GMvSprite>::Adopt(new GMvSprite(nullptr, nullptr, Root.GetPtr(), parent, 0x40001));
        s->SetName(S(name));
        GMvCharPosInfo pos;
        pos.Depth = depth;
        parent->GetDisplayList().AddDisplayObject(pos, s.GetPtr(), 0);
        Clips.push_back(s);
        return s.GetPtr();
    }

    GPtr<GMvMovieRoot> Root;
    std::vector<GPtr<GMvSprite>> Clips;
};

TEST_F(TargetPathTest, PathsResolveThroughTheDisplayLists)
{
    EXPECT_EQ(Root->FindTarget(S("_level0")), nullptr);  // no level 0 yet
    GMvSprite* level0 = Level(0);
    GMvSprite* level3 = Level(3);
    GMvSprite* a = Child(level0, "a", 1);
    GMvSprite* b = Child(a, "b", 1);
    GMvSprite* c = Child(level3, "c", 7);
    struct Case {
        const char* Path;
        GMvASCharacter* Found;
    };
    const Case cases[] = {
        {"_level0", level0},   {"_level3", level3},   {"_level3.c", c},       {"_level0.a.b", b},
        {"a", a},              {"a.b", b},            {"/a/b", b},            {"/", level0},
        {"/a", a},             {"a/b/", b},           {"a.b._parent", a},     {"/a/b/..", a},
        {"/a/../a/b", b},      {"_root.a", a},        {"a.b._root", level0},  {"a.this.b", b},
        {"", nullptr},         {"_level1", nullptr},  {"_level0.x", nullptr}, {"a.b.c", nullptr},
        {"a..b", nullptr},     {"a//b", a},     {"..", nullptr},        {"_level0._parent", nullptr},
        {"a._level3", nullptr}, {"_levelx", nullptr}, {"_level0000000000", level0},
        // Names compare exactly in newer movies.
        {"A", nullptr},        {"_LEVEL0", nullptr},
    };
    for (const Case& t : cases) EXPECT_EQ(Root->FindTarget(S(t.Path)), t.Found) << t.Path;
    level0->GetDisplayList().Clear();
    a->GetDisplayList().Clear();
    level3->GetDisplayList().Clear();
}

TEST_F(TargetPathTest, CharacterValuesGiveTheirHandlesPath)
{
    GMvSprite* level0 = Level(0);
    GMvSprite* a = Child(level0, "a", 1);
    GMvSprite* b = Child(a, "b", 1);
    ASSERT_NE(Root->GetGlobalContext(), nullptr);
    GASEnvironment env(Root->GetGlobalContext(), Root.GetPtr(), level0, nullptr, 8);
    GASValue vb(b);
    EXPECT_EQ(std::string(vb.GetCharacterNamePath(&env).ToCStr()), "_level0.a.b");
    EXPECT_EQ(std::string(GASValue(level0).GetCharacterNamePath(&env).ToCStr()), "_level0");
    // Gone, with nothing else at its path: no path.
    b->OnEventUnload();
    a->GetDisplayList().Clear();
    EXPECT_EQ(std::string(vb.GetCharacterNamePath(&env).ToCStr()), "");
    // Something new at the same path takes the name over.
    GMvSprite* again = Child(a, "b", 2);
    EXPECT_EQ(vb.ToASCharacter(&env), again);
    EXPECT_EQ(std::string(vb.GetCharacterNamePath(&env).ToCStr()), "_level0.a.b");
    a->GetDisplayList().Clear();
    level0->GetDisplayList().Clear();
}

}  // namespace
