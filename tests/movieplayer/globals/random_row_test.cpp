// The player table's random row against a real movie root: a recording or
// playing-back state in the root's state bag supplies the numbers that
// Math.random divides, and without one (or with a foreign state under the
// same type) the process-wide sequence does.

#include <map>
#include <string>

#include "movieplayer/builtins/as_math.h"
#include "movieplayer/globals/player_class_table.h"
#include "movieplayer/kernel/mv_random.h"
#include "movieplayer/script/as_class_table.h"
#include "tests/movieplayer/globals/globals_fixture.h"

class RandomRowState : public GMvRecordPlaybackState {
public:
    unsigned GetMode() const override { return Mode; }
    bool GetParam(const char* name, GString* out) const override
    {
        const auto it = Params.find(name);
        if (it == Params.end()) return false;
        *out = GString(it->second.c_str());
        return true;
    }
    void SetParam(const char* name, const char* text) override { Params[name] = text; }
    unsigned Mode = 0;
    std::map<std::string, std::string> Params;
};

// Some other state a host put under the same type number.
class RandomRowForeignState : public GMvState {
public:
    RandomRowForeignState() : GMvState(GMvRecordPlaybackState::StateTypeNumber) {}
};

class RandomRowTest : public GlobalsTest {
protected:
    void SetUp() override
    {
        GlobalsTest::SetUp();
        // After the built-in classes filled their own stand-in row.
        Table.GetNextRandom = &GMvMovieRootNextRandom;
    }
    // Math.random called in an environment of the root.
    double MathRandom()
    {
        GASEnvironment* env = Env(8, MovieRoot());
        GASValue random;
        GlobalObject("Math")->GetMemberRaw(env->GetSC(), N("random"), &random);
        GASFunctionObject* f = random.ToFunction(env).Function;
        EXPECT_NE(f, nullptr);
        return f ? CallIn(env, f, nullptr, {}).ToNumber(env) : -1;
    }
};

TEST_F(RandomRowTest, ThePlayerTableCarriesTheRootRow)
{
    EXPECT_EQ(GMvPlayerClassTable().GetNextRandom, &GMvMovieRootNextRandom);
}

TEST_F(RandomRowTest, WithoutARecordPlaybackStateTheProcessSequenceServes)
{
    GMvRandom::Generator reference;
    GMvRandom::SeedRandom(7);
    reference.SeedRandom(7);
    EXPECT_EQ(GMvMovieRootNextRandom(nullptr), reference.NextRandom());
    EXPECT_EQ(GMvMovieRootNextRandom(MovieRoot()), reference.NextRandom());
    GPtr<RandomRowForeignState> foreign = GPtr<RandomRowForeignState>::Adopt(new RandomRowForeignState);
    MovieRoot()->SetState(GMvRecordPlaybackState::StateTypeNumber, foreign.GetPtr());
    EXPECT_EQ(GMvMovieRootNextRandom(MovieRoot()), reference.NextRandom());
    EXPECT_EQ(MathRandom(), double(reference.NextRandom()) / 4294967296.0);
}

TEST_F(RandomRowTest, PlaybackReadsAndRecordStoresTheDecimalText)
{
    GPtr<RandomRowState> state = GPtr<RandomRowState>::Adopt(new RandomRowState);
    MovieRoot()->SetState(GMvRecordPlaybackState::StateTypeNumber, state.GetPtr());

    state->Mode = 1;
    const struct {
        const char* Text;
        uint32_t Value;
    } playback[] = {{"42", 42}, {"4294967295", 4294967295u}, {"abc", 0}, {"17xyz", 17}};
    for (const auto& p : playback) {
        state->Params["random"] = p.Text;
        EXPECT_EQ(GMvMovieRootNextRandom(MovieRoot()), p.Value) << p.Text;
        EXPECT_EQ(MathRandom(), p.Value / 4294967296.0) << p.Text;
    }
    state->Params.clear();
    EXPECT_EQ(GMvMovieRootNextRandom(MovieRoot()), 0u);

    // Record: the process sequence, each number left behind as text.
    state->Mode = 0;
    GMvRandom::Generator reference;
    GMvRandom::SeedRandom(99);
    reference.SeedRandom(99);
    for (int i = 0; i < 20; ++i) {
        const uint32_t want = reference.NextRandom();
        const double got = i % 2 ? MathRandom() * 4294967296.0 : double(GMvMovieRootNextRandom(MovieRoot()));
        EXPECT_EQ(got, double(want)) << i;
        EXPECT_EQ(state->Params["random"], std::to_string(want)) << i;
    }
}
