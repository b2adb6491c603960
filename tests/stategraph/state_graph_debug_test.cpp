#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/binary_stream.h"
#include "foundation/hash.h"
#include "foundation/string_builder.h"
#include "stategraph/state_graph_state.h"
#include "support/sim_harness.h"

namespace {

using namespace StateGraph;
using test_support::GraphItem;
using test_support::SimHarness;
using Util::HashI;

class DebugAndPersistence : public SimHarness {
protected:
    GraphItem* ItemInIdle()
    {
        auto graph = std::make_unique<cStateGraph>("g", "G");
        cState* idle = test_support::AddState(*graph, "idle");
        test_support::AddSubState(*idle, 10.0f)->AddTimeTag("swing", 0.0f, 5.0f);
        Publish(std::move(graph));
        GraphItem* item = Item(HashI("g"));
        item->GoToState(HashI("idle"));
        Step(2);
        return item;
    }
    static std::string Text(const cStateGraphState& c)
    {
        cStringBuilder out(16);
        c.GetDebugString(out);
        return out.c_str();
    }
    static std::vector<char> Save(cStateGraphState& c)
    {
        std::vector<char> bytes;
        Serializer s(bytes, nullptr);
        c.Serialize(s);
        return bytes;
    }
};

TEST_F(DebugAndPersistence, NotTakenRunsAreGroupedNewestFirst)
{
    GraphItem* item = ItemInIdle();
    cStateGraphState* c = item->Graph();
    c->ClearTransitionLog();
    // Oldest first: three not taken, one taken, two not taken.
    for (int i = 0; i < 3; ++i) c->AddToTransitionLog({HashI("f.lua"), uint32_t(i), false, 0});
    c->AddToTransitionLog({HashI("f.lua"), 9, true, HashI("idle")});
    for (int i = 0; i < 2; ++i) c->AddToTransitionLog({HashI("f.lua"), uint32_t(i), false, 0});
    const std::string text = Text(*c);
    const std::string two = "<font color='#aa0000'>   2 not taken</font>\n";
    const std::string taken = "<font color='#00FF00'>   [";
    const std::string three = "<font color='#aa0000'>   3 not taken</font>\n";
    ASSERT_EQ(text.rfind(two, 0), 0u) << text;
    const size_t takenAt = text.find(taken);
    const size_t threeAt = text.find(three);
    EXPECT_EQ(takenAt, two.size()) << text;
    EXPECT_NE(text.find(":9]</font> to ", takenAt), std::string::npos) << text;
    EXPECT_GT(threeAt, takenAt);
    EXPECT_EQ(text.find("not taken", threeAt + three.size()), std::string::npos);
    EXPECT_NE(text.find("<font color='#FF8800'>STATE:</font> "), std::string::npos);
    EXPECT_NE(text.find("<font color='#FF8800'>Tags: </font>"), std::string::npos);
    EXPECT_NE(text.find(" / 300\n"), std::string::npos) << text;  // 10 s at 30 frames a second
    // The animation line names the animation's source file, then the animation
    // (this build's reverse hash table answers every name alike).
    EXPECT_NE(text.find("\nANIM: PRODUCTION PRODUCTION "), std::string::npos) << text;
}

TEST_F(DebugAndPersistence, ItemInNoStateSaysSo)
{
    GraphItem* item = Item(HashI("nothing"));
    const std::string text = Text(*item->Graph());
    EXPECT_NE(text.find("<font color='#FF0000'>NOT IN A STATE!</font>\n"), std::string::npos);
    EXPECT_EQ(text.find("Deferred Events:"), std::string::npos);
    item->Graph()->ProcessDeferredEvent(HashI("later"), 2.0f);
    item->Graph()->AddTagWatch(HashI("a"), HashI("b"));
    const std::string withMore = Text(*item->Graph());
    EXPECT_NE(withMore.find(" Deferred Events:"), std::string::npos);
    EXPECT_NE(withMore.find(" in 2.00sec  "), std::string::npos) << withMore;
    EXPECT_NE(withMore.find("TagWatches: "), std::string::npos);
    EXPECT_NE(withMore.find("->"), std::string::npos);
}

// Field layout as stored: five 32-bit values and a flag before the
// deferred-event count.
TEST_F(DebugAndPersistence, InflatedCountsFailWithoutReadingOn)
{
    GraphItem* item = ItemInIdle();
    cStateGraphState* c = item->Graph();
    c->ProcessDeferredEvent(HashI("later"), 2.0f);
    c->AddTagWatch(HashI("swing"), HashI("done"));
    const size_t tags = c->GetTagCache().size();
    const std::vector<char> bytes = Save(*c);
    constexpr size_t kDeferredCountAt = 6 * 4 + 1;
    uint32_t count;
    std::memcpy(&count, bytes.data() + kDeferredCountAt, 4);
    ASSERT_EQ(count, 1u);  // the layout is what this test patches
    constexpr size_t kWatchCountAt = kDeferredCountAt + 4 + 12;
    std::memcpy(&count, bytes.data() + kWatchCountAt, 4);
    ASSERT_EQ(count, 1u);

    for (size_t at : {kDeferredCountAt, kWatchCountAt, bytes.size() - 4 - tags * 4}) {
        for (uint32_t inflated : {0xFFFFFFFFu, 0x10000000u, 2u}) {
            SCOPED_TRACE(testing::Message() << at << " " << inflated);
            std::vector<char> bad = bytes;
            std::memcpy(bad.data() + at, &inflated, 4);
            BinaryReaderChecked reader(bad);
            Serializer in(reader);
            GraphItem* target = Item(0);
            target->Graph()->Serialize(in);
            EXPECT_TRUE(in.Failed());
            EXPECT_LE(target->Graph()->GetDeferredEvents().size(), 2u);
            EXPECT_LE(target->Graph()->GetTagWatches().size(), 2u);
        }
    }
}

}  // namespace
