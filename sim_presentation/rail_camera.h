#pragma once

// A camera running along a polyline of nodes: it looks at the rail point
// nearest to the players, pushed along the rail, and each node sets the zoom
// and optionally the eye gains of its stretch. With two players the zoom
// widens to keep both in view.

#include <vector>

#include "sim_presentation/camera.h"

namespace Sim {
class cGameItem;
}

class RailCamera : public Camera {
public:
    using RailNode = RailCameraNode;

    RailCamera(const Camera& from, const std::vector<RailNode>& nodes);

    void UpdateBehaviour(const Sim::cSimulation* sim, float dt) override;
    bool ApplyProperty(eCameraProperty, float, float&) override { return false; }
    bool ProcessInputFrame(const Input::tInputFrame&) override;
    void SetSideFacing(const Vect2&, float time) override { mSideFacingTime = time; }
    const char* GetDebugName() const override { return "RailCam"; }
    void DebugRender(Sim::cDebugRender& render) const override;

    // The nearest point over all segments; segment -1 when the rail has none.
    void GetRailPosition(const Vect2& point, float& t, int& segment) const;
    // Over segments first - 1 ... count - 2; sets nothing with no segment.
    void SearchRailPosition(const Vect2& point, float& t, int& segment, unsigned first, unsigned count) const;
    // The segment of the players' average; -1 without players or segments.
    int UpdateCurrentNode(const Sim::cSimulation* sim, float dt);
    // Moves pos by offset (x along the rail, y across it), carrying what
    // passes a node into the neighbouring segment.
    Vect2 OffsetRailPosition(Vect2 pos, int from, int segment, const Vect2& offset) const;
    const Sim::cGameItem* GetLeaderPlayer(const Sim::cSimulation* sim, Vect2& railPosition, int& segment) const;

    int GetCurrentNode() const { return mCurrentNode; }
    const Vect2& GetRailPosition() const { return mRailPosition; }
    const Vect2& GetRailTarget() const { return mRailTarget; }
    bool GetFacing() const { return mFacing; }

private:
    // The leader (greatest segment, then greatest t; the first wins a tie),
    // the sum of the players' positions and their count.
    const Sim::cGameItem* FindLeader(const Sim::cSimulation* sim, Vect2& sum, unsigned& count) const;
    Vect2 SearchPoint(size_t node) const { return mNodes[node].mPosition + mNodes[node].mNodeOffset; }

    std::vector<RailNode> mNodes;
    Vect2 mDefaultEyeGain;
    int mCurrentNode = 0;
    Vect2 mRailPosition;
    Vect2 mRailTarget;
    float mSideFacingTime = 0.0f;
    float mFacingTimer = 0.0f;
    bool mFacing = false;  // true right
};
