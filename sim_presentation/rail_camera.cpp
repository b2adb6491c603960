#include "sim_presentation/rail_camera.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "foundation/colour.h"
#include "foundation/geometry/segment2d.h"
#include "sim/debug_render.h"
#include "sim/game_item.h"
#include "sim/simulation.h"

namespace {
// A push carried over nodes gets at most this many hops; the walk only
// shrinks the push, but data decides the node layout.
constexpr int kMaxOffsetHops = 1024;
}  // namespace

RailCamera::RailCamera(const Camera& from, const std::vector<RailNode>& nodes)
    : Camera(from), mNodes(nodes), mDefaultEyeGain(from.GetParameters().mEyeGain)
{
}

bool RailCamera::ProcessInputFrame(const Input::tInputFrame&)
{
    return mCurrentNode >= 0 && size_t(mCurrentNode) < mNodes.size() && mNodes[mCurrentNode].mEnablePan;
}

void RailCamera::GetRailPosition(const Vect2& point, float& t, int& segment) const
{
    t = 0.0f;
    segment = -1;
    SearchRailPosition(point, t, segment, 1, unsigned(mNodes.size()));
}

void RailCamera::SearchRailPosition(const Vect2& point, float& t, int& segment, unsigned first, unsigned count) const
{
    if (first == 0 || count < 2) return;
    count = std::min<unsigned>(count, unsigned(mNodes.size()));
    float best = FLT_MAX;
    for (unsigned i = first - 1; i + 1 < count; ++i) {
        const Segment2d line(SearchPoint(i), SearchPoint(i + 1));
        const float d = line.GetDistSqToPoint(point, nullptr);
        if (d < best) {
            best = d;
            segment = int(i);
            t = line.GetClosestParameterizedPoint(point);
        }
    }
}

const Sim::cGameItem* RailCamera::FindLeader(const Sim::cSimulation* sim, Vect2& sum, unsigned& count) const
{
    const Sim::cGameItem* leader = nullptr;
    int leaderSegment = -1;
    float leaderT = 0.0f;
    sum = Vect2(0.0f, 0.0f);
    count = 0;
    const unsigned players = sim->GetPlayerCount();
    for (unsigned i = 0; i < players; ++i) {
        const Sim::cGameItem* player = sim->GetCharacterByPlayerIndex(i);
        if (!player) continue;
        sum += player->GetPosition();
        ++count;
        float t = 0.0f;
        int segment = -1;
        GetRailPosition(player->GetCameraFocusPosition(), t, segment);
        if (!leader || segment > leaderSegment || (segment == leaderSegment && t > leaderT)) {
            leader = player;
            leaderSegment = segment;
            leaderT = t;
        }
    }
    return leader;
}

int RailCamera::UpdateCurrentNode(const Sim::cSimulation* sim, float dt)
{
    if (!sim) return -1;
    Vect2 sum;
    unsigned count = 0;
    const Sim::cGameItem* leader = FindLeader(sim, sum, count);
    if (count == 0) return -1;
    float t = 0.0f;
    int s = -1;
    GetRailPosition(sum / float(count), t, s);
    if (s < 0) return -1;
    mRailPosition = mNodes[s].mPosition * (1.0f - t) + mNodes[s + 1].mPosition * t;
    if (count == 1 && leader) {
        if (leader->IsFacingRight() != mFacing) {
            mFacingTimer += dt;
            if (mFacingTimer >= mSideFacingTime) {
                mFacing = leader->IsFacingRight();
                mFacingTimer = 0.0f;
            }
        } else {
            mFacingTimer = 0.0f;
        }
    }
    return s;
}

const Sim::cGameItem* RailCamera::GetLeaderPlayer(const Sim::cSimulation* sim, Vect2& railPosition, int& segment) const
{
    segment = -1;
    if (!sim) return nullptr;
    Vect2 sum;
    unsigned count = 0;
    const Sim::cGameItem* leader = FindLeader(sim, sum, count);
    if (count == 0) return leader;
    float t = 0.0f;
    GetRailPosition(sum / float(count), t, segment);
    if (segment >= 0) railPosition = mNodes[segment].mPosition * (1.0f - t) + mNodes[segment + 1].mPosition * t;
    return leader;
}

Vect2 RailCamera::OffsetRailPosition(Vect2 pos, int from, int seg, const Vect2& offset) const
{
    Vect2 push = offset;
    for (int hop = 0; hop < kMaxOffsetHops; ++hop) {
        const int n = int(mNodes.size());
        if (seg < 0 || seg + 1 >= n || push.LengthSquared() < 0.1f) return pos;
        const Vect2 a = mNodes[seg].mPosition;
        const Vect2 b = mNodes[seg + 1].mPosition;
        const Vect2 delta = b - a;
        const float length = delta.Length();
        if (length <= 0.0f) return pos;  // two nodes on one spot have no direction
        const Vect2 u = delta / length;
        const Vect2 o(a.x > b.x ? -push.x : push.x, a.y > b.y ? -push.y : push.y);
        const Vect2 p = pos + o;
        const float t = (p - a).Dot(u) / length;
        const float along = std::fabs(u.Dot(o));
        if (t > 1.0f && along >= 0.01f) {
            if (seg + 1 == from) return pos;
            const float k = 1.0f - (b - pos).Length() / along;
            pos = b;
            from = seg;
            seg = seg + 1;
            push = push * k;
        } else if (t < 0.0f && along >= 0.01f) {
            if (seg - 1 == from) return pos;
            const float k = 1.0f - (pos - a).Length() / along;
            pos = a;
            from = seg;
            seg = seg - 1;
            push = push * k;
        } else {
            return a + delta * t;
        }
    }
    return pos;
}

void RailCamera::UpdateBehaviour(const Sim::cSimulation* sim, float dt)
{
    const int current = UpdateCurrentNode(sim, dt);
    // No segment (fewer than two nodes, or no player): keep the last target and zoom.
    if (current < 0) return;
    mCurrentNode = current;
    const RailNode& node = mNodes[current];
    const RailNode& next = mNodes[current + 1];

    const unsigned players = sim->GetPlayerCount();
    Vect2 push = node.mPushOffset;
    if (players == 1 && std::fabs(node.mPushFacing) >= 0.1f) {
        const bool along =
            (mFacing && next.mPosition.x > node.mPosition.x) || (!mFacing && node.mPosition.x > next.mPosition.x);
        push.x += along ? node.mPushFacing : -node.mPushFacing;
    }
    mRailTarget = OffsetRailPosition(mRailPosition, mCurrentNode, mCurrentNode, push);
    mParameters.mTarget = mRailTarget;
    mParameters.mZoom = node.mZoom;
    mParameters.mEyeGain = node.mHasEyeGain ? node.mEyeGain : mDefaultEyeGain;

    if (players > 1) {
        Vect2 lo(FLT_MAX, FLT_MAX), hi(-FLT_MAX, -FLT_MAX);
        bool any = false;
        for (unsigned i = 0; i < players; ++i) {
            const Sim::cGameItem* player = sim->GetCharacterByPlayerIndex(i);
            if (!player) continue;
            const Vect2 p = player->GetPosition();
            lo = Vect2(std::min(lo.x, p.x), std::min(lo.y, p.y));
            hi = Vect2(std::max(hi.x, p.x), std::max(hi.y, p.y));
            any = true;
        }
        if (any) {
            const MultiplayerRailCameraParameters& m = mParameters.mMultiplayerRail;
            const float diagonal = (hi - lo).Length();
            const float a =
                std::clamp((diagonal - m.mMaxEdgeBuffer) / (m.mMaxPlayerDistance - m.mMaxEdgeBuffer), 0.0f, 1.0f);
            const float buffer = m.mMaxEdgeBuffer * (1.0f - a) + m.mMinEdgeBuffer * a;
            const Vect2 size = mParameters.mViewPortSize;
            const float zoomX = size.x / ((hi.x - lo.x) + 2.0f * buffer);
            const float zoomY = std::min(size.y / ((hi.y - lo.y) + 2.0f * m.mYBuffer), m.mMaxZoom);
            mParameters.mZoom = std::min(zoomX, zoomY);
            mParameters.mZoomGain = m.mMaxZoomSpeed;
        }
    }
    ConstrainToBounds(sim, mParameters.mViewPortSize);
}

void RailCamera::DebugRender(Sim::cDebugRender& render) const
{
    Camera::DebugRender(render);
    for (size_t i = 0; i + 1 < mNodes.size(); ++i) {
        const bool current = int(i) == mCurrentNode;
        render.Line(mNodes[i].mPosition, mNodes[i + 1].mPosition, current ? Colour::RED : Colour::WHITE, 0);
        render.Line(SearchPoint(i), SearchPoint(i + 1), Colour(current ? 0x770000ffu : 0x77ffffffu), 0);
    }
    const Vect2 half(16.0f, 16.0f);
    render.FilledBox(mRailPosition - half, mRailPosition + half, Colour::WHITE, 0);
    render.Text(Colour::WHITE, mRailPosition + Vect2(17.0f, 17.0f), "(%.2f, %.2f)", double(mRailPosition.x),
                double(mRailPosition.y));
    render.Box(mRailTarget - half, mRailTarget + half, Colour::YELLOW, 0);
    render.Text(Colour::YELLOW, mRailTarget + Vect2(17.0f, 17.0f), "(%.2f, %.2f)", double(mRailTarget.x),
                double(mRailTarget.y));
    render.Text(Colour::YELLOW, mRailTarget + Vect2(17.0f, 34.0f), "(%.2f, %.2f)", double(mParameters.mEyeGain.x),
                double(mParameters.mEyeGain.y));
}
