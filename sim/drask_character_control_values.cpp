#include "sim/drask_character_control_values.h"

#include <algorithm>
#include <cmath>

#include "foundation/hash.h"
#include "foundation/log.h"
#include "sim/game_item.h"
#include "sim/game_item_attributes.h"
#include "sim/input_parse_nodes.h"
#include "sim/sim_events.h"

namespace Sim {

namespace {

using eControlVal = cDraskCharacterControlValues::eControlVal;

constexpr uint32_t kAirControlTag = Util::HashI("aircontrol");
constexpr uint32_t kOnSwitchMelee = Util::HashI("onswitchmelee");
constexpr uint32_t kOnSwitchRanged = Util::HashI("onswitchranged");

// Holding back this long in the air turns the character around.
constexpr float kAirTurnAroundTime = 0.116666675f;

constexpr float kStickAngleStep = 0.09817477f;  // 2 pi / 64
constexpr float kPi = 3.1415927f;
constexpr float kTwoPi = 6.2831855f;
constexpr float kQuarterPi = 0.7853982f;
constexpr float kThreeQuarterPi = 2.3561945f;

// Debug names, padded as the debug line shows them.
constexpr const char* kControlNames[cDraskCharacterControlValues::CONTROL_COUNT] = {
    "JUMP", "BLK1", "FRWD", "BACK", "UP  ", "DOWN", "FULLS", "MLEN",  "MLEP",  "GUNN",  "GUNP",
    "TANT", "BLK2", "MELE", "GUN ", "SCND", "THRW", "FRWD2", "BACK2", "UP2  ", "DOWN2",
};

// The names of the controls and check types as the data write them, spelled
// as the enumerators are.
constexpr sDataConstant kDataConstants[] = {
    {"CONTROL_JUMP", int32_t(cDraskCharacterControlValues::CONTROL_JUMP)},
    {"CONTROL_BLK1", int32_t(cDraskCharacterControlValues::CONTROL_BLK1)},
    {"CONTROL_FRWD", int32_t(cDraskCharacterControlValues::CONTROL_FRWD)},
    {"CONTROL_BACK", int32_t(cDraskCharacterControlValues::CONTROL_BACK)},
    {"CONTROL_UP", int32_t(cDraskCharacterControlValues::CONTROL_UP)},
    {"CONTROL_DOWN", int32_t(cDraskCharacterControlValues::CONTROL_DOWN)},
    {"CONTROL_FULLS", int32_t(cDraskCharacterControlValues::CONTROL_FULLS)},
    {"CONTROL_MLEN", int32_t(cDraskCharacterControlValues::CONTROL_MLEN)},
    {"CONTROL_MLEP", int32_t(cDraskCharacterControlValues::CONTROL_MLEP)},
    {"CONTROL_GUNN", int32_t(cDraskCharacterControlValues::CONTROL_GUNN)},
    {"CONTROL_GUNP", int32_t(cDraskCharacterControlValues::CONTROL_GUNP)},
    {"CONTROL_TANT", int32_t(cDraskCharacterControlValues::CONTROL_TANT)},
    {"CONTROL_BLK2", int32_t(cDraskCharacterControlValues::CONTROL_BLK2)},
    {"CONTROL_MELE", int32_t(cDraskCharacterControlValues::CONTROL_MELE)},
    {"CONTROL_GUN", int32_t(cDraskCharacterControlValues::CONTROL_GUN)},
    {"CONTROL_SCND", int32_t(cDraskCharacterControlValues::CONTROL_SCND)},
    {"CONTROL_THRW", int32_t(cDraskCharacterControlValues::CONTROL_THRW)},
    {"CONTROL_FRWD2", int32_t(cDraskCharacterControlValues::CONTROL_FRWD2)},
    {"CONTROL_BACK2", int32_t(cDraskCharacterControlValues::CONTROL_BACK2)},
    {"CONTROL_UP2", int32_t(cDraskCharacterControlValues::CONTROL_UP2)},
    {"CONTROL_DOWN2", int32_t(cDraskCharacterControlValues::CONTROL_DOWN2)},
    {"CHECK_HELD", CharacterControl_ParseNode::CHECK_HELD},
    {"CHECK_NOT_HELD", CharacterControl_ParseNode::CHECK_NOT_HELD},
    {"CHECK_PRESSED", CharacterControl_ParseNode::CHECK_PRESSED},
    {"CHECK_RELEASED", CharacterControl_ParseNode::CHECK_RELEASED},
    {"CHECK_TIME_PRESSED", CharacterControl_ParseNode::CHECK_TIME_PRESSED},
    {"CHECK_TIME_RELEASED", CharacterControl_ParseNode::CHECK_TIME_RELEASED},
    {"CHECK_MASH_RATE", CharacterControl_ParseNode::CHECK_MASH_RATE},
    {"CHECK_HELD_NOT_RELEASED", CharacterControl_ParseNode::CHECK_HELD_NOT_RELEASED},
    {"CHECK_NEVER", CharacterControl_ParseNode::CHECK_NEVER},
};

struct sButton {
    eControlVal control;
    int bit;  // across the two digital bytes
};
constexpr sButton kButtons[] = {
    {cDraskCharacterControlValues::CONTROL_JUMP, 1},  {cDraskCharacterControlValues::CONTROL_BLK1, 7},
    {cDraskCharacterControlValues::CONTROL_MLEN, 11}, {cDraskCharacterControlValues::CONTROL_MLEP, 10},
    {cDraskCharacterControlValues::CONTROL_GUNN, 9},  {cDraskCharacterControlValues::CONTROL_GUNP, 8},
    {cDraskCharacterControlValues::CONTROL_TANT, 6},  {cDraskCharacterControlValues::CONTROL_BLK2, 5},
    {cDraskCharacterControlValues::CONTROL_MELE, 2},  {cDraskCharacterControlValues::CONTROL_GUN, 3},
    {cDraskCharacterControlValues::CONTROL_SCND, 0},  {cDraskCharacterControlValues::CONTROL_THRW, 4},
};

struct sStickDirections {
    eControlVal forward, back, up, down;
};

// Radians in (-pi, pi] from the character's forward direction.
float StickAngle(unsigned angleIndex, bool facingRight)
{
    if (!facingRight) angleIndex = angleIndex > 32 ? 96 - angleIndex : 32 - angleIndex;
    float angle = float(angleIndex) * kStickAngleStep;
    if (angle > kPi) angle -= kTwoPi;
    return angle;
}

}  // namespace

std::span<const sDataConstant> GetControlDataConstants()
{
    return kDataConstants;
}

cDraskCharacterControlValues::cDraskCharacterControlValues(cGameItem* owner)
    : cCharacterControlValues(owner, CONTROL_COUNT)
{
    cDraskCharacterControlValues::Clear();
}

void cDraskCharacterControlValues::Clear()
{
    cCharacterControlValues::Clear();
    mTimeSinceMeleeSwitch = kNoSwitch;
    mTimeSinceRangedSwitch = kNoSwitch;
}

const char* cDraskCharacterControlValues::GetControlName(uint32_t index) const
{
    return index < CONTROL_COUNT ? kControlNames[index] : "";
}

void cDraskCharacterControlValues::ReadInput()
{
    const cSimulation* simulation = mOwner->GetSimulation();
    if (!simulation) return;
    const Input::tInputFrame& frame = simulation->GetInputFrame(mOwner->GetControllerID());

    for (const sButton& button : kButtons) SetControlValue(button.control, frame.digital.Get(button.bit));
    SetControlValue(CONTROL_FULLS, (frame.directional.mData[0] & 0x10) != 0);

    // "Forward" is the facing direction, so the frame's angle is mirrored
    // for a character that faces left.
    const bool facingRight = mOwner->IsFacingRight();
    const auto readStick = [&](Input::StickIdentifier stick, unsigned minMagnitude, const sStickDirections& dirs,
                               int32_t& magnitudeOut, float& angleOut) {
        const unsigned magnitude = frame.sticks.GetMag(stick);
        const float angle = StickAngle(frame.sticks.GetAngle(stick), facingRight);
        const bool deflected = magnitude >= minMagnitude;
        // Strict bounds: a stick exactly on a diagonal sets no direction.
        SetControlValue(dirs.forward, deflected && std::fabs(angle) < kQuarterPi);
        SetControlValue(dirs.back, deflected && std::fabs(angle) > kThreeQuarterPi);
        SetControlValue(dirs.up, deflected && angle > kQuarterPi && angle < kThreeQuarterPi);
        SetControlValue(dirs.down, deflected && angle > -kThreeQuarterPi && angle < -kQuarterPi);
        magnitudeOut = int32_t(magnitude);
        angleOut = magnitude > 0 ? angle : 0.0f;
    };
    readStick(Input::STICK_0, 2, {CONTROL_FRWD, CONTROL_BACK, CONTROL_UP, CONTROL_DOWN}, mLeftStickMagnitude,
              mLeftStickAngle);
    readStick(Input::STICK_1, 3, {CONTROL_FRWD2, CONTROL_BACK2, CONTROL_UP2, CONTROL_DOWN2}, mRightStickMagnitude,
              mRightStickAngle);
}

void cDraskCharacterControlValues::DoGameSpecificUpdate(float dt)
{
    UpdateAirControl();
    UpdateWeaponCycling();
    UpdateSwitchEvents(dt);
}

void cDraskCharacterControlValues::UpdateAirControl()
{
    cItemPhysics* physics = mOwner->GetPhysicsObject();
    const cItemStateGraph* state = mOwner->GetStateGraph();
    const sGameItemAttributes* attributes = mOwner->GetAttributes();
    if (!physics || !state || !attributes || mOwner->IsDead()) return;
    if (physics->mCollisionStatus == COLLISION_GROUND || !state->HasTag(kAirControlTag) ||
        physics->mBouncesThisTick != 0)
        return;

    Vect2 velocity = physics->mAirVelocity;
    const float speed = attributes->mAirControlSpeed;
    if (IsHeld(CONTROL_FRWD) && IsHeld(CONTROL_BACK)) {
        velocity.x = 0.0f;
    } else if (IsHeld(CONTROL_FRWD)) {
        velocity.x = physics->mFacingRight ? std::max(velocity.x, speed) : std::min(velocity.x, -speed);
    } else if (IsHeld(CONTROL_BACK) && GetTimePressed(CONTROL_BACK) > kAirTurnAroundTime) {
        physics->TurnAround();
    }
    physics->SetVelocity(velocity);
}

void cDraskCharacterControlValues::UpdateWeaponCycling()
{
    const bool nextGun = PressedThisTick(CONTROL_GUNN);
    const bool previousGun = PressedThisTick(CONTROL_GUNP);
    const bool nextMelee = PressedThisTick(CONTROL_MLEN);
    const bool previousMelee = PressedThisTick(CONTROL_MLEP);
    if (!nextGun && !previousGun && !nextMelee && !previousMelee) return;
    const bool gunSwitch = nextGun || previousGun;
    const bool forward = nextGun || nextMelee;

    sGameItemInfo& info = mOwner->GetGameItemInfo();
    uint32_t& current = gunSwitch ? info.mSelectedGun : info.mSelectedMelee;
    if (const sGameItemAttributes* attributes = mOwner->GetAttributes()) {
        const auto& list = gunSwitch ? attributes->mGunItems : attributes->mMeleeItems;
        const size_t count = list.size();
        const auto found =
            std::find_if(list.begin(), list.end(),
                         [&](const sGameItemAttributes::tInventoryItem& entry) { return entry.mItemHash == current; });
        if (found != list.end()) {
            size_t index = size_t(found - list.begin());
            // One full turn at most: the first held entry after the current one.
            for (size_t step = 0; step < count; ++step) {
                index = forward ? (index + 1) % count : (index + count - 1) % count;
                if (info.HasItem(list[index].mItemHash)) {
                    current = list[index].mItemHash;
                    break;
                }
            }
        }
    }

    if (gunSwitch) {
        ResetPressed(CONTROL_GUN);
        db::Log(db::GAME_ID, "selected new gun: %s", Util::LookUpHash(current));
        mTimeSinceRangedSwitch = 0.0f;
    } else {
        ResetPressed(CONTROL_SCND);
        db::Log(db::GAME_ID, "selected new melee: %s", Util::LookUpHash(current));
        mTimeSinceMeleeSwitch = 0.0f;
    }

    cSimulation* simulation = mOwner->GetSimulation();
    if (simulation && simulation->GetEventManager())
        simulation->GetEventManager()->AddEvent(cSelectedWeaponChangeEvent(simulation, mOwner->GetGUID()));
}

void cDraskCharacterControlValues::UpdateSwitchEvents(float dt)
{
    cItemStateGraph* state = mOwner->GetStateGraph();
    const auto passes = [dt](float since) { return since <= kSwitchEventDelay && since + dt > kSwitchEventDelay; };
    if (state && passes(mTimeSinceMeleeSwitch)) state->ProcessEvent(kOnSwitchMelee);
    if (state && passes(mTimeSinceRangedSwitch)) state->ProcessEvent(kOnSwitchRanged);
    mTimeSinceMeleeSwitch += dt;
    mTimeSinceRangedSwitch += dt;
}

void cDraskCharacterControlValues::Serialize(Serializer& s)
{
    cCharacterControlValues::Serialize(s);
    s.Serialize(mTimeSinceMeleeSwitch, "mTimeSinceMeleeSwitch");
    s.Serialize(mTimeSinceRangedSwitch, "mTimeSinceRangedSwitch");
}

}  // namespace Sim
