// Debug views with a recording text renderer and network: the selected
// character's ruler and text, the selected effect's id, location harvest
// and the cursor, network and build overlays with their length limits.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app_messages/messages.h"
#include "net/network.h"
#include "render/character_viz.h"
#include "render/item_viz.h"
#include "render/renderer.h"
#include "support/recording_graphics.h"
#include "ui_text/text_renderer.h"

namespace {

using Replay::sGameItemReplayPacket;

struct RecordingText : TextRenderer {
    struct Call {
        std::string kind;
        Vect2 position;
        std::string text;
        Colour colour;
    };
    std::vector<Call> calls;
    int begins = 0;
    int ends = 0;
    void Begin() override { ++begins; }
    void End() override { ++ends; }
    void RenderText(const Style& style, const Vect2& p, const char* text, Colour colour, Colour, bool) override
    {
        EXPECT_EQ(style, (Style{0, 2, 10.0f}));
        calls.push_back({"text", p, text, colour});
    }
    void RenderHTML(const Style& style, const Vect2& p, const char* text, Colour colour, Colour, bool) override
    {
        EXPECT_EQ(style, (Style{0, 2, 10.0f}));
        calls.push_back({"html", p, text, colour});
    }
};

struct Slot : Net::PlayerSlot {
    int state = 0;
    std::wstring name;
    int GetState() const override { return state; }
    const char* GetSlotStateString(int) const override { return "ready"; }
    std::wstring GetName() const override { return name; }
    int GetPlayerID() const override { return 5; }
    bool IsHost() const override { return true; }
    bool IsPrivate() const override { return true; }
};
struct Session : Net::SessionInfo {
    Slot slots[8];
    const Net::PlayerSlot& GetSlot(unsigned i) const override { return slots[i]; }
};
struct P2P : Net::P2PInterface {
    void DownloadDebugInfo(Net::P2PDebugInfo& text) override { text = "peers: 2"; }
};
struct FakeNetwork : Net::Network {
    bool inSession = true;
    Session session;
    P2P p2p;
    bool InSession() const override { return inSession; }
    const Net::SessionInfo& GetSessionInfo() const override { return session; }
    Net::P2PInterface& GetP2PInterface() override { return p2p; }
};

class DebugRenderer : public Rendering::cDraskRenderer {
public:
    explicit DebugRenderer(test_support::RecordingGraphics& g) : cDraskRenderer(60.0f, &g) {}
    using cRenderer::OnMessage;
};

class DebugVizTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        mCtx.mCameraView = &mFrame.mCameraView;
        mCtx.mPacket = &mFrame;
        mCtx.mDebugRendering = true;
        mCtx.mSelectedItem = 2;
        mFrame.mCameraView = CameraView(Vect2(0, 0), Vect2(1280, 720));
    }
    static std::unique_ptr<sGameItemReplayPacket> Item(uint32_t guid, Vect2 position)
    {
        auto item = std::make_unique<sGameItemReplayPacket>();
        item->mGUID = guid;
        item->mPosition = position;
        item->mDebugText = "<b>%s%n</b>";  // data, never a format
        return item;
    }
    void Debug(Replay::cRenderableObjectPacket& p) { Viz::cCharacterViz::DebugRenderCharacter(mG, mText, mCtx, &p); }

    test_support::RecordingGraphics mG;
    RecordingText mText;
    Replay::sReplayPacket mFrame;
    Rendering::RendererContext mCtx;
};

TEST_F(DebugVizTest, TheSelectedItemGetsA27LineRulerInOneCallAndItsText)
{
    auto item = Item(2, Vect2(640, 180));
    Debug(*item);
    ASSERT_EQ(mG.Only("Submit_Lines"), std::vector<std::string>{"Submit_Lines 27"});
    EXPECT_EQ(mG.lines[0].a, Vect2(640 - 768, 244));
    EXPECT_EQ(mG.lines[0].b, Vect2(640 + 768, 244));
    int atItem = 0;
    for (const auto& l : mG.lines) {
        atItem += l.a.x == 640 && l.a.y == 212 && l.b.y == 276;
        EXPECT_EQ(l.colour, Colour(0.8f, 0.8f, 0.8f, 0.75f));
    }
    EXPECT_EQ(atItem, 2);  // the tick at the item is drawn twice
    EXPECT_EQ(mG.lines[25].a, Vect2(640 + 768, 212));
    EXPECT_EQ(mG.lines[26].a, Vect2(640 - 768, 212));
    ASSERT_EQ(mText.calls.size(), 1u);
    EXPECT_EQ(mText.calls[0].kind, "html");
    EXPECT_EQ(mText.calls[0].text, "<b>%s%n</b>");
    EXPECT_EQ(mText.calls[0].position, Vect2(640, 180));  // y up
    EXPECT_EQ(mText.begins, 1);
    EXPECT_EQ(mText.ends, 1);
}

TEST_F(DebugVizTest, OnlyTheSelectedItemNearTheViewWithDebugOn)
{
    struct Case {
        const char* name;
        uint32_t guid;
        Vect2 position;
        bool debug;
        bool drawn;
    };
    const Case cases[] = {
        {"selected", 2, {100, 100}, true, true},
        {"not selected", 3, {100, 100}, true, false},
        {"debug off", 2, {100, 100}, false, false},
        {"319 left of the view", 2, {-319, 100}, true, true},
        {"321 left of the view", 2, {-321, 100}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mG = test_support::RecordingGraphics();
        mText.calls.clear();
        mCtx.mDebugRendering = c.debug;
        auto item = Item(c.guid, c.position);
        Debug(*item);
        EXPECT_EQ(mG.Count("Submit_Lines"), c.drawn ? 1 : 0);
        EXPECT_EQ(mText.calls.size(), c.drawn ? 1u : 0u);
    }
}

TEST_F(DebugVizTest, AHeldItemThatIsSelectedShowsItsRuler)
{
    auto grappler = Item(1, Vect2(100, 100));
    grappler->mGrapplees[1].mGUID = 2;
    grappler->mGrapplees[1].mPacket = Item(2, Vect2(300, 100));
    Debug(*grappler);
    ASSERT_EQ(mG.Count("Submit_Lines"), 1);
    EXPECT_EQ(mG.lines[0].a, Vect2(300 - 768, 164));
}

TEST_F(DebugVizTest, TheSelectedEffectShowsItsId)
{
    Replay::sFXReplayPacket fx;
    fx.mFXID = 77;
    fx.mFXObject.m_spawnParams.m_xform(0, 3) = 320.0f;
    fx.mFXObject.m_spawnParams.m_xform(1, 3) = 90.0f;
    Viz::cFXViz::RenderFXDebug(mText, mCtx, &fx);
    EXPECT_TRUE(mText.calls.empty());
    mCtx.mSelectedFX = 77;
    Viz::cFXViz::RenderFXDebug(mText, mCtx, &fx);
    ASSERT_EQ(mText.calls.size(), 1u);
    EXPECT_EQ(mText.calls[0].kind, "text");
    EXPECT_EQ(mText.calls[0].text, "FX:77");
    EXPECT_EQ(mText.calls[0].position, Vect2(320, 90));
}

class DebugOverlayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        mRenderer.SetTextRenderer(&mText);
        mRenderer.SetNetwork(&mNetwork);
    }
    void MoveMouse(int x, int y)
    {
        sMessage m(MSG_InputEvent);
        m.mInputEvent = InputEvent(IE_MouseDown);
        m.mInputEvent.code = 2;  // not a pick
        m.mInputEvent.x = x;
        m.mInputEvent.y = y;
        mRenderer.OnMessage(m);
    }
    test_support::RecordingGraphics mG;
    RecordingText mText;
    FakeNetwork mNetwork;
    DebugRenderer mRenderer{mG};
};

TEST_F(DebugOverlayTest, CursorTextSaturatesAndIsCutAt80Bytes)
{
    MoveMouse(12, -33);  // screen height 1: y = 1 - (-33)
    mRenderer.RenderDebugCursor(nullptr);
    MoveMouse(-5, 1000);  // off the window: both clamp to 0
    mRenderer.RenderDebugCursor(nullptr);
    ASSERT_EQ(mText.calls.size(), 2u);
    EXPECT_EQ(mText.calls[0].text, "* (12, 34)");
    EXPECT_EQ(mText.calls[0].position, Vect2(12, 720 - 34));
    EXPECT_EQ(mText.calls[1].text, "* (0, 0)");

    // With the selected item in the packet: world and relative positions, cut.
    Replay::sReplayPacket frame;
    frame.mCameraView = CameraView(Vect2(0, 0), Vect2(1280e20f, 720e20f));
    auto item = std::make_unique<sGameItemReplayPacket>();
    item->mGUID = 0;  // the renderer's selection at construction
    item->mFacingRight = false;
    frame.mRenderables.push_back(std::move(item));
    MoveMouse(64, -35);
    mRenderer.RenderDebugCursor(&frame);
    ASSERT_EQ(mText.calls.size(), 3u);
    const std::string& text = mText.calls[2].text;
    EXPECT_EQ(text.size(), 79u);
    EXPECT_EQ(text.rfind("* (64, 36)s\n(", 0), 0u);
}

TEST_F(DebugOverlayTest, NetworkSlotsAreListedOnlyInASessionAndCutAt2048Bytes)
{
    mNetwork.inSession = false;
    mRenderer.RenderDebugNetwork();
    EXPECT_TRUE(mText.calls.empty());

    mNetwork.inSession = true;
    mNetwork.session.slots[1].state = 2;
    mNetwork.session.slots[1].name = L"Ann\u00e9";
    mRenderer.RenderDebugNetwork();
    ASSERT_EQ(mText.calls.size(), 2u);
    EXPECT_EQ(mText.calls[0].text, "[ 1] 'Ann\xc3\xa9' (ready), H-P, pid = 5\n");
    EXPECT_EQ(mText.calls[0].position, Vect2(100, 100));
    EXPECT_EQ(mText.calls[1].text, "peers: 2");
    EXPECT_EQ(mText.calls[1].position, Vect2(100, 400));
    EXPECT_EQ(mText.calls[1].colour, Colour(1.0f, 1.0f, 0.0f, 1.0f));

    mText.calls.clear();
    for (auto& slot : mNetwork.session.slots) {
        slot.state = 1;
        slot.name = std::wstring(400, L'x');
    }
    mRenderer.RenderDebugNetwork();
    ASSERT_EQ(mText.calls.size(), 2u);
    EXPECT_EQ(mText.calls[0].text.size(), 2047u);
    EXPECT_EQ(mText.calls[0].text.rfind("[ 0] 'xxx", 0), 0u);
}

TEST_F(DebugOverlayTest, BuildInfoFitsIn512Bytes)
{
    mRenderer.RenderDebugBuildInfo();
    ASSERT_EQ(mText.calls.size(), 1u);
    EXPECT_EQ(mText.calls[0].text.rfind("BUILD NUMBER: ", 0), 0u);
    EXPECT_NE(mText.calls[0].text.find(" | Date Built: "), std::string::npos);
    EXPECT_LE(mText.calls[0].text.size(), 511u);
    EXPECT_EQ(mText.calls[0].position, Vect2(0, 720));
}

TEST_F(DebugOverlayTest, HarvestKeepsFirstPositionsAndReachesHeldItems)
{
    const CameraView view(Vect2(100, 0), Vect2(640, 360));
    Rendering::cRenderer::Renderables list;
    auto grappler = std::make_unique<sGameItemReplayPacket>();
    grappler->mGUID = 1;
    grappler->mPosition = Vect2(200, 90);
    grappler->mGrapplees[0].mGUID = 2;
    grappler->mGrapplees[0].mPacket = std::make_unique<sGameItemReplayPacket>();
    grappler->mGrapplees[0].mPacket->mPosition = Vect2(300, 180);
    auto again = std::make_unique<sGameItemReplayPacket>();
    again->mGUID = 1;
    again->mPosition = Vect2(0, 0);
    auto fx = std::make_unique<Replay::sFXReplayPacket>();
    fx->mFXID = 9;
    fx->mFXObject.m_spawnParams.m_xform(0, 3) = 420.0f;
    list.push_back(std::move(grappler));
    list.push_back(std::move(again));
    list.push_back(std::move(fx));
    mRenderer.HarvestLocations(list, view);
    EXPECT_EQ(mRenderer.GetItemScreenPositions().at(1), Vect2(200, 180));
    EXPECT_EQ(mRenderer.GetItemScreenPositions().at(2), Vect2(400, 360));
    EXPECT_EQ(mRenderer.GetFXScreenPositions().at(9), Vect2(640, 0));
}

}  // namespace
