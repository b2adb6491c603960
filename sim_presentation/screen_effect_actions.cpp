#include "sim_presentation/screen_effect_actions.h"

#include <bit>
#include <string>
#include <strings.h>

#include "app_messages/messages.h"
#include "combat/combat_interface.h"
#include "foundation/hash.h"
#include "foundation/lua/lua_object.h"
#include "sim/game_item.h"
#include "sim/game_item_info.h"
#include "sim/game_item_manager.h"
#include "sim/sim_event.h"
#include "sim/simulation.h"
#include "sim_presentation/full_screen_effect_manager.h"

namespace Sim {

namespace {

constexpr uint32_t kNone = 0xFFFFFFFFu;
constexpr uint32_t kPouncingTag = Util::HashI("pouncing");

struct sOperationName {
    const char* mName;
    int32_t mOperation;
};
constexpr sOperationName kOperations[] = {
    {"adjustzoomblur", cSetFullScreenEffectParamatersAction::OP_ZOOM_BLUR},
    {"flash", cSetFullScreenEffectParamatersAction::OP_FLASH},
    {"fadein", cSetFullScreenEffectParamatersAction::OP_FADE_IN},
    {"fadeout", cSetFullScreenEffectParamatersAction::OP_FADE_OUT},
    {"hslmask", cSetFullScreenEffectParamatersAction::OP_HSL_MASK},
    {"bgbloom", cSetFullScreenEffectParamatersAction::OP_BG_BLOOM},
    {"property", cSetFullScreenEffectParamatersAction::OP_PROPERTY},
};

int32_t OperationOf(const std::string& text)
{
    for (const sOperationName& op : kOperations)
        if (strcasecmp(text.c_str(), op.mName) == 0) return op.mOperation;
    return cSetFullScreenEffectParamatersAction::OP_NONE;
}

void ReadBloom(LuaObject& lua, cSetFullScreenEffectParamatersAction& action)
{
    LuaHelper::GetValue(lua, "timetotake", action.mTimeToTake);
    LuaHelper::GetValue(lua, "bgbloomscale", action.mBGBloomScale);
    LuaHelper::GetValue(lua, "bgbloom_minlum", action.mBGBloomMinLuminance);
    LuaHelper::GetValue(lua, "bgbloom_maxlum", action.mBGBloomMaxLuminance);
}

// The item a zoom blur centres on: the context event's subject when there is
// an event, else the context's item.
cGameItem* ZoomBlurSubject(const Context& context)
{
    if (context.mEvent) return context.mEvent->GetSubject();
    return context.mGameItem;
}

// The second item of a zoom blur: whom the subject pounces on, else whom it
// last hit in full.
uint32_t ZoomBlurOther(const cGameItem& subject)
{
    const cItemStateGraph* graph = subject.GetStateGraph();
    if (graph && graph->HasTag(kPouncingTag)) return subject.GetGameItemInfo().mPounceTarget;
    const auto* combat = dynamic_cast<const cCombatInterface*>(subject.GetCombatInterface());
    return combat ? combat->mLastFullHitOtherGUID : kNone;
}

}  // namespace

SimAction* cSetFullScreenEffectParamatersAction::ParseLua(LuaObject& lua, LevelResourceTracker*)
{
    auto* action = new cSetFullScreenEffectParamatersAction();
    std::string operation;
    lua.GetString("action", operation);
    action->mOperation = OperationOf(operation);
    switch (action->mOperation) {
        case OP_ZOOM_BLUR:
            LuaHelper::GetValue(lua, "zoomblur", action->mZoomBlur);
            LuaHelper::GetValue(lua, "zoomblursize", action->mZoomBlurSize);
            LuaHelper::GetValue(lua, "zoomblurlerpmult", action->mZoomBlurLerpMult);
            ReadBloom(lua, *action);
            break;
        case OP_FLASH:
            LuaHelper::GetValue(lua, "flashlength", action->mFlashLength);
            break;
        case OP_FADE_IN:
        case OP_FADE_OUT:
            LuaHelper::GetValue(lua, "time", action->mFadeTime);
            break;
        case OP_HSL_MASK:
            lua.GetVector2("maskoffset", action->mMaskOffset.x, action->mMaskOffset.y);
            LuaHelper::GetValue(lua, "maskradius", action->mMaskRadius);
            LuaHelper::GetValue(lua, "maskheight", action->mMaskHeight);
            LuaHelper::GetValue(lua, "duration", action->mMaskDuration);
            LuaHelper::GetValue(lua, "rampup", action->mMaskRampUp);
            LuaHelper::GetValue(lua, "rampdown", action->mMaskRampDown);
            break;
        case OP_BG_BLOOM:
            ReadBloom(lua, *action);
            break;
        case OP_PROPERTY: {
            std::string name;
            lua.GetString("name", name);
            action->mPropertyName = Util::Hash(name.c_str());
            LuaHelper::GetValue(lua, "value", action->mPropertyValue);
            LuaHelper::GetValue(lua, "duration", action->mPropertyDuration);
            LuaHelper::GetValue(lua, "rampup", action->mPropertyRampUp);
            LuaHelper::GetValue(lua, "rampdown", action->mPropertyRampDown);
            break;
        }
        default:
            break;
    }
    return action;
}

void cSetFullScreenEffectParamatersAction::Do(const Context& context) const
{
    cSimulation* sim = context.mSimulation;
    cFullScreenEffectManager* effects = sim ? sim->GetComponent<cFullScreenEffectManager>() : nullptr;
    if (!effects) return;
    switch (mOperation) {
        case OP_ZOOM_BLUR: {
            const cGameItem* subject = ZoomBlurSubject(context);
            const uint32_t first = subject ? subject->GetGUID() : kNone;
            const uint32_t second = subject ? ZoomBlurOther(*subject) : kNone;
            effects->AdjustZoomBlur(mZoomBlur, mZoomBlurSize, mZoomBlurLerpMult, first, second, mTimeToTake,
                                    mBGBloomScale, mBGBloomMinLuminance, mBGBloomMaxLuminance);
            break;
        }
        case OP_FLASH:
            effects->Flash(mFlashLength);
            break;
        case OP_FADE_IN:
        case OP_FADE_OUT: {
            const cGameItemManager* items = sim->GetGameItemManager();
            if (!items) break;
            sMessage message(MSG_FullScreenEffect);
            message.mValue = std::bit_cast<int32_t>(mFadeTime);
            message.mFlag = mOperation == OP_FADE_IN;
            items->PostMessage(message);
            break;
        }
        case OP_HSL_MASK: {
            if (!context.mEvent) break;
            Vect2 position;
            Vect2 offset;
            float rotation = 0.0f;
            bool flip = false;
            unsigned bone = 0;
            context.mEvent->GetTransformComponents(position, offset, rotation, flip, bone);
            offset += mMaskOffset;
            const cGameItem* subject = context.mEvent->GetSubject();
            const cItemPhysics* physics = subject ? subject->GetPhysicsObject() : nullptr;
            if (physics && !physics->mFacingRight) offset.x = -offset.x;
            effects->MaskHSL(position + offset, mMaskRadius, mMaskHeight, mMaskDuration, mMaskRampUp, mMaskRampDown);
            break;
        }
        case OP_BG_BLOOM:
            effects->BGBloom(mTimeToTake, mBGBloomScale, mBGBloomMinLuminance, mBGBloomMaxLuminance);
            break;
        case OP_PROPERTY:
            effects->AddOverride(mPropertyName, mPropertyValue, mPropertyRampUp, mPropertyDuration,
                                 mPropertyRampDown);
            break;
        default:
            break;
    }
}

}  // namespace Sim
