// The camera actions read from Lua, and the camera requests they raise.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "action_parse_support.h"
#include "foundation/hash.h"
#include "sim/sim_events.h"
#include "stategraph/actions_camera.h"
#include "stategraph/camera_events.h"
#include "support/sim_harness.h"

namespace {

using action_test::Parse;
using Point = Util::KeyframedEnvelope<float>::EnvelopePoint;

// A copy of everything a camera request carries, whatever its kind.
struct CameraRecord {
    uint32_t mHash = 0;
    uint32_t mSubject = 0;
    uint32_t mCameraID = 0;
    CameraEase mEase;
    Vect2 mOffset, mSideOffset, mUpOffset, mPosition, mBuffer;
    float mZoom = 0.0f;
    float mMaxZoom = 0.0f;
    float mValue = 0.0f;
    bool mFlags[4] = {};  // game camera's presence flags; [0] also pan or relative zoom
    uint32_t mTarget = 0;
    uint32_t mTag = 0;
    int32_t mProperty = 0;
    int32_t mPropertyID = 0;
    std::string mSymbol;
    bool mHasNodes = false;
    std::vector<RailCameraNode> mNodes;
    CameraShakeData mShake;
};

class CameraRecorder {
public:
    explicit CameraRecorder(Sim::cSimEventManager* events) : mEvents(events)
    {
        mEvents->AddListener<CameraRecorder, &CameraRecorder::OnEvent>(this);
    }
    ~CameraRecorder() { mEvents->RemoveListener<CameraRecorder, &CameraRecorder::OnEvent>(this); }

    void OnEvent(const Sim::cSimEvent& event)
    {
        CameraRecord r;
        r.mHash = event.GetHashID();
        r.mSubject = event.mSubjectGUID;
        if (const auto* e = dynamic_cast<const Sim::cCameraEvent*>(&event)) {
            r.mCameraID = e->mCameraID;
            r.mEase = e->mEase;
        }
        if (const auto* e = dynamic_cast<const Sim::cGameCameraEvent*>(&event)) {
            r.mOffset = e->mOffset;
            r.mSideOffset = e->mSideOffset;
            r.mUpOffset = e->mUpOffset;
            r.mZoom = e->mZoom;
            r.mFlags[0] = e->mHasOffset;
            r.mFlags[1] = e->mHasSideOffset;
            r.mFlags[2] = e->mHasUpOffset;
            r.mFlags[3] = e->mHasZoom;
        } else if (const auto* e = dynamic_cast<const Sim::cPositionalCameraEvent*>(&event)) {
            r.mPosition = e->mCameraPosition;
            r.mZoom = e->mZoom;
            r.mFlags[0] = e->mEnablePan;
        } else if (const auto* e = dynamic_cast<const Sim::cFollowCameraEvent*>(&event)) {
            r.mTarget = e->mTargetGUID;
            r.mZoom = e->mZoom;
            r.mSymbol = e->mSymbol.c_str();
        } else if (const auto* e = dynamic_cast<const Sim::cZoomCameraEvent*>(&event)) {
            r.mTarget = e->mTargetGUID;
            r.mZoom = e->mZoom;
            r.mFlags[0] = e->mRelative;
            r.mSymbol = e->mSymbol.c_str();
        } else if (const auto* e = dynamic_cast<const Sim::cBossCameraEvent*>(&event)) {
            r.mTag = e->mTag;
            r.mMaxZoom = e->mMaxZoom;
            r.mBuffer = e->mBuffer;
            r.mOffset = e->mOffset;
            r.mFlags[0] = e->mEnablePan;
        } else if (const auto* e = dynamic_cast<const Sim::cRailCameraEvent*>(&event)) {
            r.mHasNodes = e->mNodes != nullptr;
            if (e->mNodes) r.mNodes = *e->mNodes;
        } else if (const auto* e = dynamic_cast<const Sim::cShakeCameraEvent*>(&event)) {
            r.mShake = e->mShake;
        } else if (const auto* e = dynamic_cast<const Sim::cPushCameraPropertyEvent*>(&event)) {
            r.mProperty = e->mProperty;
            r.mPropertyID = e->mPropertyID;
            r.mValue = e->mValue;
        } else if (const auto* e = dynamic_cast<const Sim::cPopCameraPropertyEvent*>(&event)) {
            r.mPropertyID = e->mPropertyID;
        }
        mRecords.push_back(r);
    }

    std::vector<CameraRecord> mRecords;

private:
    Sim::cSimEventManager* mEvents;
};

std::vector<std::pair<float, float>> Points(const std::vector<Point>& points)
{
    std::vector<std::pair<float, float>> out;
    for (const Point& p : points) out.emplace_back(p.mTime, p.mValue);
    return out;
}

using Pairs = std::vector<std::pair<float, float>>;

class CameraActions : public test_support::SimHarness {
public:
    // ITEM_AT_500: the item's context whose value store answers the item's
    // position (500, 0), as an item's physics object does.
    enum eContext { ITEM, ITEM_AT_500, LEVEL, EVENT, EVENT_NO_SUBJECT };

    CameraActions()
    {
        mItem = Item(0, Vect2(500.0f, 0.0f));
        mOther = Item(0, Vect2(-40.0f, 7.0f));
        mStore.mValues[Util::HashI("position")] = cVariant(Vect2(500.0f, 0.0f));
    }

    // Runs the action in a context of the kind and returns what it raised.
    std::vector<CameraRecord> Run(const Sim::SimAction& action, eContext kind)
    {
        CameraRecorder recorder(mSim->GetEventManager());
        Sim::cGenericEvent event(mSim.get(), kind == EVENT ? mOther->GetGUID() : Sim::cSimEvent::kNoSubject,
                                 Vect2(3.0f, 4.0f), Util::HashI("hit"), Vect2(), 0.0f, false, 0u);
        switch (kind) {
            case ITEM: action.Do(Sim::Context(*mItem)); break;
            case ITEM_AT_500: {
                Sim::Context context(*mItem);
                context.mValStore = &mStore;
                action.Do(context);
                break;
            }
            case LEVEL: action.Do(Sim::Context(*mSim)); break;
            case EVENT:
            case EVENT_NO_SUBJECT: action.Do(Sim::Context(event)); break;
        }
        return recorder.mRecords;
    }

    test_support::GraphItem* mItem = nullptr;
    test_support::GraphItem* mOther = nullptr;
    action_test::MapStore mStore;
};

TEST_F(CameraActions, EveryTypeRaisesItsRequest)
{
    struct Case {
        const char* table;
        eContext context;
        const char* event;  // the request's name; null when nothing is raised
        std::function<void(const CameraRecord&, const CameraActions&)> check;
    };
    const Case cases[] = {
        {"{ Type = 'WarpCamera', id = 4, zoom = 2, anything = { 1 } }", LEVEL, "OnCameraWarp",
         [](const CameraRecord& r, const CameraActions&) { EXPECT_EQ(r.mSubject, Sim::cSimEvent::kNoSubject); }},
        {"{ Type = 'PushGameCamera' }", ITEM, "OnGameCamera",
         [](const CameraRecord& r, const CameraActions&) {
             for (bool flag : r.mFlags) EXPECT_FALSE(flag);
             EXPECT_EQ(r.mZoom, 0.8f);
             EXPECT_EQ(r.mOffset, Vect2(0, 0));
             EXPECT_EQ(r.mSideOffset, Vect2(0, 0));
             EXPECT_EQ(r.mUpOffset, Vect2(0, 0));
             EXPECT_EQ(r.mCameraID, 0u);
             EXPECT_EQ(r.mEase.mDuration, 1.0f);
             EXPECT_EQ(r.mEase.mEasing, CameraEase::Custom);
             EXPECT_EQ(r.mEase.mBlend, CameraEase::Linear);
         }},
        {"{ Type = 'PushGameCamera', zoom = 0 }", ITEM, "OnGameCamera",
         [](const CameraRecord& r, const CameraActions&) {
             EXPECT_TRUE(r.mFlags[3]);
             EXPECT_EQ(r.mZoom, 0.0f);
             EXPECT_FALSE(r.mFlags[0] || r.mFlags[1] || r.mFlags[2]);
         }},
        {"{ Type = 'PushGameCamera', offset = { 1, 2 }, side_offset = { 3, 4 }, up_offset = { 'x', 4 },"
         "  zoom = 'near', id = 9, ease_duration = 0.25, ease_predefined = 1.9, ease_blend = 2 }",
         ITEM, "OnGameCamera",
         [](const CameraRecord& r, const CameraActions&) {
             EXPECT_TRUE(r.mFlags[0]);
             EXPECT_TRUE(r.mFlags[1]);
             EXPECT_FALSE(r.mFlags[2]) << "a vector with a non-number entry is not read";
             EXPECT_FALSE(r.mFlags[3]) << "a text zoom is not a number";
             EXPECT_EQ(r.mOffset, Vect2(1, 2));
             EXPECT_EQ(r.mSideOffset, Vect2(3, 4));
             EXPECT_EQ(r.mZoom, 0.8f);
             EXPECT_EQ(r.mCameraID, 9u);
             EXPECT_EQ(r.mEase.mDuration, 0.25f);
             EXPECT_EQ(r.mEase.mEasing, CameraEase::Normal);
             EXPECT_EQ(r.mEase.mBlend, CameraEase::Root);
         }},
        {"{ Type = 'PopCamera', id = -1, ease_predefined = 7 }", LEVEL, "OnCameraPop",
         [](const CameraRecord& r, const CameraActions&) {
             EXPECT_EQ(r.mCameraID, 0xFFFFFFFFu);
             EXPECT_EQ(int(r.mEase.mEasing), 7) << "kept as read";
         }},
        {"{ Type = 'PushCameraProperty', id = -1, property = 2, value = 1.5, propertyID = 12 }", LEVEL,
         "OnPushCameraProperty",
         [](const CameraRecord& r, const CameraActions&) {
             EXPECT_EQ(r.mCameraID, 0xFFFFFFFFu);
             EXPECT_EQ(r.mProperty, 2);
             EXPECT_EQ(r.mValue, 1.5f);
             EXPECT_EQ(r.mPropertyID, 12);
         }},
        {"{ Type = 'PopCameraProperty', id = 3, propertyID = -2.7 }", LEVEL, "OnPopCameraProperty",
         [](const CameraRecord& r, const CameraActions&) {
             EXPECT_EQ(r.mCameraID, 3u);
             EXPECT_EQ(r.mPropertyID, -2) << "truncated toward zero";
         }},
        {"{ Type = 'CameraShake', shake = 2, duration = 0.5, magnitude = 5, speed = 0.1 }", ITEM, "OnCameraShake",
         [](const CameraRecord& r, const CameraActions&) {
             EXPECT_EQ(r.mShake.mType, 2);
             EXPECT_EQ(r.mShake.mDuration, 0.5f);
             EXPECT_EQ(r.mShake.mPeriod, 0.1f);
             EXPECT_EQ(Points(r.mShake.mEnvelope.mPoints), (Pairs{{0, 5}, {1, 5}}));
         }},
        {"{ Type = 'CameraShake', magnitude = { { time = 0, val = 2 }, { val = 3 }, 'bad', { time = 0.5 },"
         "  { time = 1, val = 0 } } }",
         ITEM, "OnCameraShake",
         [](const CameraRecord& r, const CameraActions&) {
             EXPECT_EQ(Points(r.mShake.mEnvelope.mPoints), (Pairs{{0, 2}, {1, 0}}));
         }},
        {"{ Type = 'CameraShake' }", ITEM, "OnCameraShake",
         [](const CameraRecord& r, const CameraActions&) {
             EXPECT_EQ(Points(r.mShake.mEnvelope.mPoints), (Pairs{{0, 0}, {1, 0}}));
             EXPECT_EQ(r.mShake.mType, 0);
         }},
        {"{ Type = 'PushRailCamera', id = 2, node0 = { position = { 0, 10 } }, node1 = { position = { 5, 10 },"
         "  eyegain = { 1, 2 }, enablepan = true, zoom = 0.5, pushoffset = { 3, 4 }, nodeOffset = { 5, 6 },"
         "  pushfacing = 0.75 }, node3 = { position = { 99, 99 } } }",
         LEVEL, "OnRailCamera",
         [](const CameraRecord& r, const CameraActions&) {
             EXPECT_EQ(r.mCameraID, 2u);
             ASSERT_EQ(r.mNodes.size(), 2u) << "the first missing name ends the rail";
             const RailCameraNode& a = r.mNodes[0];
             EXPECT_EQ(a.mPosition, Vect2(0, 10));
             EXPECT_FALSE(a.mHasEyeGain);
             EXPECT_FALSE(a.mEnablePan);
             EXPECT_EQ(a.mZoom, 0.8f);
             const RailCameraNode& b = r.mNodes[1];
             EXPECT_TRUE(b.mHasEyeGain);
             EXPECT_EQ(b.mEyeGain, Vect2(1, 2));
             EXPECT_TRUE(b.mEnablePan);
             EXPECT_EQ(b.mZoom, 0.5f);
             EXPECT_EQ(b.mPushOffset, Vect2(3, 4));
             EXPECT_EQ(b.mNodeOffset, Vect2(5, 6));
             EXPECT_EQ(b.mPushFacing, 0.75f);
             EXPECT_EQ(b.mPosition, Vect2(5, 10));
         }},
        {"{ Type = 'PushRailCamera', node0 = { eyegain = { 0, 1 }, zoom = 0/0 }, node1 = { eyegain = { 1, -2 } },"
         "  node2 = { eyegain = { math.huge, 1 }, zoom = -1 } }",
         LEVEL, "OnRailCamera",
         [](const CameraRecord& r, const CameraActions&) {
             ASSERT_EQ(r.mNodes.size(), 3u);
             for (const RailCameraNode& node : r.mNodes) {
                 EXPECT_FALSE(node.mHasEyeGain) << "gains at or below 0 and infinite gains are refused";
                 EXPECT_EQ(node.mZoom, 0.8f) << "a zoom that is not a number or not above 0 is refused";
             }
         }},
        {"{ Type = 'PushRailCamera', node1 = { position = { 5, 10 } } }", LEVEL, "OnRailCamera",
         [](const CameraRecord& r, const CameraActions&) {
             EXPECT_TRUE(r.mHasNodes);
             EXPECT_TRUE(r.mNodes.empty());
         }},
        {"{ Type = 'PushFollowCamera', symbol = 'head', zoom = 0.9, id = 5 }", ITEM, "OnFollowCamera",
         [](const CameraRecord& r, const CameraActions& t) {
             EXPECT_EQ(r.mTarget, t.mItem->GetGUID());
             EXPECT_EQ(r.mSymbol, "head");
             EXPECT_EQ(r.mZoom, 0.9f);
             EXPECT_EQ(r.mCameraID, 5u);
         }},
        {"{ Type = 'PushFollowCamera' }", EVENT, "OnFollowCamera",
         [](const CameraRecord& r, const CameraActions& t) {
             EXPECT_EQ(r.mTarget, t.mOther->GetGUID()) << "the event's subject";
             EXPECT_EQ(r.mZoom, -1.0f);
             EXPECT_EQ(r.mSymbol, "");
         }},
        {"{ Type = 'PushFollowCamera' }", LEVEL, nullptr, nullptr},
        {"{ Type = 'PushFollowCamera' }", EVENT_NO_SUBJECT, nullptr, nullptr},
        {"{ Type = 'PushZoomCamera', relative_zoom = true, zoom = 2, symbol = 'chest' }", EVENT, "OnZoomCamera",
         [](const CameraRecord& r, const CameraActions& t) {
             EXPECT_EQ(r.mTarget, t.mOther->GetGUID());
             EXPECT_TRUE(r.mFlags[0]);
             EXPECT_EQ(r.mZoom, 2.0f);
             EXPECT_EQ(r.mSymbol, "chest");
         }},
        {"{ Type = 'PushZoomCamera', relative_zoom = 1 }", ITEM, "OnZoomCamera",
         [](const CameraRecord& r, const CameraActions&) {
             EXPECT_FALSE(r.mFlags[0]) << "only a boolean counts";
             EXPECT_EQ(r.mZoom, -1.0f);
         }},
        {"{ Type = 'PushZoomCamera' }", LEVEL, nullptr, nullptr},
        {"{ Type = 'PushPositionalCamera', useeventpos = true, target = { 0, 100 }, enablepan = true }", ITEM_AT_500,
         "OnPositionalCamera",
         [](const CameraRecord& r, const CameraActions&) {
             EXPECT_EQ(r.mPosition, Vect2(500, 100));
             EXPECT_EQ(r.mZoom, 1.0f);
             EXPECT_TRUE(r.mFlags[0]);
         }},
        {"{ Type = 'PushPositionalCamera', useeventpos = true, target = { 0, 100 } }", EVENT, "OnPositionalCamera",
         [](const CameraRecord& r, const CameraActions&) { EXPECT_EQ(r.mPosition, Vect2(3, 104)); }},
        {"{ Type = 'PushPositionalCamera', useeventpos = true, target = { 0, 100 } }", ITEM, "OnPositionalCamera",
         [](const CameraRecord& r, const CameraActions&) {
             EXPECT_EQ(r.mPosition, Vect2(0, 100)) << "no answer: the target as it is";
         }},
        {"{ Type = 'PushPositionalCamera', target = { 0, 100 }, zoom = 0.6 }", ITEM_AT_500, "OnPositionalCamera",
         [](const CameraRecord& r, const CameraActions&) {
             EXPECT_EQ(r.mPosition, Vect2(0, 100));
             EXPECT_EQ(r.mZoom, 0.6f);
         }},
        {"{ Type = 'PushBossCamera' }", LEVEL, "OnBossCamera",
         [](const CameraRecord& r, const CameraActions&) {
             EXPECT_EQ(r.mTag, 0u);
             EXPECT_EQ(r.mMaxZoom, 1.2f);
             EXPECT_EQ(r.mBuffer, Vect2(0, 0));
             EXPECT_FALSE(r.mFlags[0]);
         }},
        {"{ Type = 'PushBossCamera', tag = 'Ogre', xbuffer = 0.25, ybuffer = 0.5, maxzoom = 2, offset = { 7, 8 },"
         "  id = 6, enablepan = true, ease_blend = 1 }",
         LEVEL, "OnBossCamera",
         [](const CameraRecord& r, const CameraActions&) {
             EXPECT_EQ(r.mTag, Util::HashI("ogre"));
             EXPECT_EQ(r.mBuffer, Vect2(0.25f, 0.5f));
             EXPECT_EQ(r.mMaxZoom, 2.0f);
             EXPECT_EQ(r.mOffset, Vect2(7, 8));
             EXPECT_EQ(r.mCameraID, 6u);
             EXPECT_TRUE(r.mFlags[0]);
             EXPECT_EQ(r.mEase.mBlend, CameraEase::Quadratic);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        auto action = Parse(c.table);
        ASSERT_NE(action, nullptr);
        for (int run = 0; run < 2; ++run) {  // the same action runs again with the same result
            const std::vector<CameraRecord> records = Run(*action, c.context);
            if (!c.event) {
                EXPECT_TRUE(records.empty());
                continue;
            }
            ASSERT_EQ(records.size(), 1u);
            EXPECT_EQ(records[0].mHash, Util::HashI(c.event));
            if (c.check) c.check(records[0], *this);
        }
    }
}

// The rail request points at the action's own nodes rather than copying them.
TEST_F(CameraActions, RailRequestLendsTheActionsNodes)
{
    auto action = action_test::ParseAs<Sim::cPushRailCameraAction>(
        "{ Type = 'PushRailCamera', node0 = { position = { 1, 1 } }, node1 = {} }");
    ASSERT_NE(action, nullptr);
    const std::vector<RailCameraNode>* seen = nullptr;
    struct Listener {
        const std::vector<RailCameraNode>** mSeen;
        void OnEvent(const Sim::cSimEvent& event)
        {
            if (const auto* rail = dynamic_cast<const Sim::cRailCameraEvent*>(&event)) *mSeen = rail->mNodes;
        }
    } listener{&seen};
    mSim->GetEventManager()->AddListener<Listener, &Listener::OnEvent>(&listener);
    action->Do(Sim::Context(*mSim));
    mSim->GetEventManager()->RemoveListener<Listener, &Listener::OnEvent>(&listener);
    EXPECT_EQ(seen, &action->mNodes);
    EXPECT_EQ(action->mNodes.size(), 2u);
}

// Node names run on past one digit: "node10" follows "node9".
TEST_F(CameraActions, RailNodesBeyondTen)
{
    std::string table = "{ Type = 'PushRailCamera'";
    for (int i = 0; i < 12; ++i) table += ", node" + std::to_string(i) + " = { position = { " + std::to_string(i) + ", 0 } }";
    table += ", node13 = { } }";
    auto action = action_test::ParseAs<Sim::cPushRailCameraAction>(table);
    ASSERT_NE(action, nullptr);
    ASSERT_EQ(action->mNodes.size(), 12u);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(action->mNodes[i].mPosition, Vect2(float(i), 0.0f));
}

// Names up to 63 characters arrive whole; longer ones are cut to 63, always
// terminated, with a log line at parse time.
TEST_F(CameraActions, SymbolNamesFitTheRequestBuffer)
{
    struct Case {
        size_t length;
        size_t arrives;
        int lines;
    };
    const Case cases[] = {{0, 0, 0}, {15, 15, 0}, {63, 63, 0}, {64, 63, 1}, {300, 63, 1}};
    for (const char* type : {"PushFollowCamera", "PushZoomCamera"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(type) + " " + std::to_string(c.length));
            std::string name;
            for (size_t i = 0; i < c.length; ++i) name += char('a' + i % 26);
            const int before = mLog.Count("camera symbol name longer than 63 characters");
            auto action = Parse(std::string("{ Type = '") + type + "', symbol = '" + name + "' }");
            EXPECT_EQ(mLog.Count("camera symbol name longer than 63 characters") - before, c.lines);
            const std::vector<CameraRecord> records = Run(*action, ITEM);
            ASSERT_EQ(records.size(), 1u);
            EXPECT_EQ(records[0].mSymbol, name.substr(0, c.arrives));
        }
    }
    Sim::sCameraSymbol symbol;
    symbol.Set(std::string(200, 'x').c_str());
    EXPECT_EQ(std::string(symbol.c_str()), std::string(63, 'x'));
    symbol.Set(nullptr);
    EXPECT_STREQ(symbol.c_str(), "");
}

}  // namespace
