#include "movieplayer/loader/movie_def_key.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "movieplayer/kernel/heap_fixture.h"
#include "movieplayer/loader/file_opener.h"
#include "movieplayer/loader/image_creator.h"
#include "movieplayer/loader/load_process.h"
#include "movieplayer/loader/movie_data_def.h"
#include "movieplayer/loader/state_bag.h"
#include "movieplayer/loader/translator.h"

namespace {

class NullOpener : public GMvFileOpener {
public:
    GFile* OpenFile(const char*, int, int) override { return nullptr; }
};

class MovieDefKeyPlainState : public GMvState {
public:
    explicit MovieDefKeyPlainState(unsigned type) : GMvState(GMvState::StateType(type)) {}
};

// Written out from the rule rather than through the kernel's string hash:
// h = h * 33 ^ byte, last byte first, seed 5381.
uint32_t ReferenceUrlHash(const char* url)
{
    std::vector<unsigned char> bytes(url, url + std::strlen(url));
    uint32_t h = 5381;
    for (size_t i = bytes.size(); i > 0; --i) h = (h * 33u) ^ bytes[i - 1];
    return h;
}

uint32_t Fold(const void* p)
{
    const uint64_t a = reinterpret_cast<uintptr_t>(p);
    return uint32_t(a) ^ uint32_t(a >> 32);
}

class MovieDefKeyTest : public GameHeapTest {
protected:
    void SetUp() override
    {
        GameHeapTest::SetUp();
        OpenerA = GPtr<GMvFileOpener>::Adopt(new NullOpener);
        OpenerB = GPtr<GMvFileOpener>::Adopt(new NullOpener);
        Creator = GPtr<GMvImageCreator>::Adopt(new GMvImageCreator);
        Params = GPtr<GMvPreprocessParams>::Adopt(new GMvPreprocessParams);
    }
    void TearDown() override
    {
        OpenerA = nullptr;
        OpenerB = nullptr;
        Creator = nullptr;
        Params = nullptr;
        EXPECT_EQ(Global->GetUsedSpace(), 0u);
        GameHeapTest::TearDown();
    }
    GPtr<GMvFileOpener> OpenerA, OpenerB;
    GPtr<GMvImageCreator> Creator;
    GPtr<GMvPreprocessParams> Params;
};

TEST_F(MovieDefKeyTest, FileKeysCompareUrlTimeAndStatesByIdentity)
{
    GMvResourceKey base = GMvMovieDataDef::CreateMovieFileKey("ui/Menu.gmv", 0x1234567890LL, OpenerA.GetPtr(),
                                                              Creator.GetPtr(), Params.GetPtr());
    ASSERT_EQ(base.GetKeyType(), GMvResourceKey::Key_File);
    EXPECT_STREQ(base.GetFileURL(), "ui/Menu.gmv");

    struct Case {
        const char* Name;
        GMvResourceKey Other;
        bool Equal;
    };
    const Case cases[] = {
        {"same parts", GMvMovieDataDef::CreateMovieFileKey("ui/Menu.gmv", 0x1234567890LL, OpenerA.GetPtr(),
                                                           Creator.GetPtr(), Params.GetPtr()),
         true},
        {"url case", GMvMovieDataDef::CreateMovieFileKey("ui/menu.gmv", 0x1234567890LL, OpenerA.GetPtr(),
                                                         Creator.GetPtr(), Params.GetPtr()),
         false},
        {"modify time", GMvMovieDataDef::CreateMovieFileKey("ui/Menu.gmv", 0x1234567891LL, OpenerA.GetPtr(),
                                                            Creator.GetPtr(), Params.GetPtr()),
         false},
        // Equal low 32 bits: the hash collides, equality still tells them apart.
        {"modify time high bits", GMvMovieDataDef::CreateMovieFileKey("ui/Menu.gmv", 0x3234567890LL,
                                                                      OpenerA.GetPtr(), Creator.GetPtr(),
                                                                      Params.GetPtr()),
         false},
        {"other opener", GMvMovieDataDef::CreateMovieFileKey("ui/Menu.gmv", 0x1234567890LL, OpenerB.GetPtr(),
                                                             Creator.GetPtr(), Params.GetPtr()),
         false},
        {"no image creator", GMvMovieDataDef::CreateMovieFileKey("ui/Menu.gmv", 0x1234567890LL, OpenerA.GetPtr(),
                                                                 nullptr, Params.GetPtr()),
         false},
        {"no preprocess", GMvMovieDataDef::CreateMovieFileKey("ui/Menu.gmv", 0x1234567890LL, OpenerA.GetPtr(),
                                                              Creator.GetPtr(), nullptr),
         false},
        {"url prefix", GMvMovieDataDef::CreateMovieFileKey("ui/Menu.gm", 0x1234567890LL, OpenerA.GetPtr(),
                                                           Creator.GetPtr(), Params.GetPtr()),
         false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(base == c.Other, c.Equal) << c.Name;
        EXPECT_EQ(c.Other == base, c.Equal) << c.Name;
        if (c.Equal) {
            EXPECT_EQ(base.GetHashCode(), c.Other.GetHashCode()) << c.Name;
        }
    }

    const uint32_t o = Fold(OpenerA.GetPtr()), cr = Fold(Creator.GetPtr()), p = Fold(Params.GetPtr());
    const uint32_t t = 0x34567890u;
    EXPECT_EQ(base.GetHashCode(),
              ReferenceUrlHash("ui/Menu.gmv") ^ (o ^ t ^ cr ^ p ^ (o >> 7) ^ (cr >> 7) ^ (p >> 7)));
    EXPECT_EQ(cases[3].Other.GetHashCode(), base.GetHashCode());

    // A key of another kind never equals a file key.
    GMvResourceKey none;
    EXPECT_FALSE(base == none);
    EXPECT_EQ(GMvMovieDataDef::CreateMovieFileKey("a.gmv", 0, nullptr, nullptr, nullptr).GetHashCode(),
              ReferenceUrlHash("a.gmv"));
}

TEST_F(MovieDefKeyTest, FileKeyHoldsItsStates)
{
    EXPECT_EQ(OpenerA->GetRefCount(), 1);
    {
        GMvResourceKey key =
            GMvMovieDataDef::CreateMovieFileKey("x.gmv", 0, OpenerA.GetPtr(), Creator.GetPtr(), Params.GetPtr());
        GMvResourceKey copy = key;
        EXPECT_EQ(OpenerA->GetRefCount(), 2);
        EXPECT_EQ(Creator->GetRefCount(), 2);
        EXPECT_EQ(Params->GetRefCount(), 2);
    }
    EXPECT_EQ(OpenerA->GetRefCount(), 1);
    EXPECT_EQ(Creator->GetRefCount(), 1);
}

TEST_F(MovieDefKeyTest, DefinitionKeysCompareDataDefAndBindStateMembers)
{
    GPtr<GMvStateBagImpl> bag = GPtr<GMvStateBagImpl>::Adopt(new GMvStateBagImpl(nullptr));
    std::vector<GPtr<MovieDefKeyPlainState>> states;
    for (unsigned type : GMvMovieDefBindStates::StateTypes) {
        states.push_back(GPtr<MovieDefKeyPlainState>::Adopt(new MovieDefKeyPlainState(type)));
        bag->SetState(GMvState_None, states.back().GetPtr());
    }
    auto dataA = GPtr<GMvMovieDataDef>::Adopt(new GMvMovieDataDef(GMvResourceKey(), GMvMovieDataDef::MT_Movie, "a.gmv"));
    auto dataB = GPtr<GMvMovieDataDef>::Adopt(new GMvMovieDataDef(GMvResourceKey(), GMvMovieDataDef::MT_Movie, "a.gmv"));
    auto bindA = GPtr<GMvMovieDefBindStates>::Adopt(new GMvMovieDefBindStates(bag.GetPtr()));
    auto bindEqual = GPtr<GMvMovieDefBindStates>::Adopt(new GMvMovieDefBindStates(bag.GetPtr()));
    auto other = GPtr<MovieDefKeyPlainState>::Adopt(new MovieDefKeyPlainState(GMvState_FontCompaction));
    bag->SetState(GMvState_None, other.GetPtr());
    auto bindOther = GPtr<GMvMovieDefBindStates>::Adopt(new GMvMovieDefBindStates(bag.GetPtr()));

    // Independent reference for the bind-state hash.
    uint32_t statesHash = 0;
    for (unsigned i = 0; i < GMvMovieDefBindStates::StateCount; ++i) {
        const uint32_t a = Fold(states[i].GetPtr());
        statesHash ^= a ^ (a >> 7);
    }
    EXPECT_EQ(bindA->GetHashCode(), statesHash);

    GMvResourceKey base = GMvMovieDefImplKey::Create(dataA.GetPtr(), bindA.GetPtr());
    ASSERT_EQ(base.GetKeyType(), GMvResourceKey::Key_MovieDefImpl);
    EXPECT_EQ(base.GetFileURL(), nullptr);
    const uint32_t d = Fold(dataA.GetPtr());
    EXPECT_EQ(base.GetHashCode(), d ^ (d >> 7) ^ statesHash);

    struct Case {
        const char* Name;
        GMvResourceKey Other;
        bool Equal;
    };
    const Case cases[] = {
        {"same objects", GMvMovieDefImplKey::Create(dataA.GetPtr(), bindA.GetPtr()), true},
        {"distinct bind states, equal members", GMvMovieDefImplKey::Create(dataA.GetPtr(), bindEqual.GetPtr()), true},
        {"one other state", GMvMovieDefImplKey::Create(dataA.GetPtr(), bindOther.GetPtr()), false},
        {"other data definition", GMvMovieDefImplKey::Create(dataB.GetPtr(), bindA.GetPtr()), false},
        {"file key", GMvMovieDataDef::CreateMovieFileKey("a.gmv", 0, nullptr, nullptr, nullptr), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(base == c.Other, c.Equal) << c.Name;
        if (c.Equal) {
            EXPECT_EQ(base.GetHashCode(), c.Other.GetHashCode()) << c.Name;
        }
    }
    EXPECT_EQ(dataA->GetRefCount(), 1 + 4);  // ours and four keys
}

}  // namespace
