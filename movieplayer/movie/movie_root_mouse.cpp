// Mouse buttons as characters see them: the per-mouse state machine that
// makes press, release and roll/drag over and out events, the cursor that
// follows the character under the mouse, the host's hit test and the start
// of a script drag.
#include <cmath>

#include "movieplayer/loader/movie_states.h"
#include "movieplayer/movie/movie_root.h"
#include "movieplayer/script/as_environment.h"
#include "movieplayer/script/as_global_context.h"

namespace {

bool TracksAsMenu(const GMvASCharacter* ch)
{
    return ch && (ch->CharFlags & GMvASCharacter::Flag_TrackAsMenu) != 0;
}

// Sends one button event; over and out events carry the character's
// roll-over count, which they move.
void SendButtonEvent(GMvASCharacter* ch, uint32_t code, unsigned mouseIndex)
{
    if (!ch) return;
    GMvEventId id(code);
    id.MouseIndex = int8_t(mouseIndex);
    if (code == GMvEventId::Event_RollOver || code == GMvEventId::Event_DragOver) {
        id.RollOverCnt = ch->RollOverCnt;
        ch->RollOverCnt = uint8_t(ch->RollOverCnt + 1);
    } else if (code == GMvEventId::Event_RollOut || code == GMvEventId::Event_DragOut) {
        if (ch->RollOverCnt > 0) {
            ch->RollOverCnt = uint8_t(ch->RollOverCnt - 1);
            id.RollOverCnt = ch->RollOverCnt;
        } else {
            id.RollOverCnt = 255;
        }
    }
    ch->OnButtonEvent(id);
}

}  // namespace

void GMv_GenerateMouseButtonEvents(unsigned mouseIndex, GMvMouseState* state)
{
    if (!state) return;
    // Held for the call: a handler may drop the last other reference.
    GPtr<GMvASCharacter> active = state->GetActiveEntity();
    const GPtr<GMvASCharacter> top = state->GetTopmostEntity();
    bool inside = state->IsMouseInsideEntityLast();
    const unsigned i = mouseIndex;

    if (state->GetPrevButtonsState() & 1) {
        if (!inside && top.GetPtr() == active.GetPtr()) {
            SendButtonEvent(active.GetPtr(), GMvEventId::Event_DragOver, i);
            inside = true;
        }
        if (inside && top.GetPtr() != active.GetPtr()) {
            SendButtonEvent(active.GetPtr(), GMvEventId::Event_DragOut, i);
            inside = false;
        }
        // A press on a menu item moves on to the next menu item under the mouse.
        if ((!active || TracksAsMenu(active.GetPtr())) && top && top.GetPtr() != active.GetPtr() &&
            TracksAsMenu(top.GetPtr())) {
            active = top;
            SendButtonEvent(active.GetPtr(), GMvEventId::Event_DragOver, i);
            inside = true;
        }
        if (!(state->GetButtonsState() & 1) && active) {
            if (inside) {
                SendButtonEvent(active.GetPtr(), GMvEventId::Event_Release, i);
            } else {
                if (!TracksAsMenu(active.GetPtr()))
                    SendButtonEvent(active.GetPtr(), GMvEventId::Event_ReleaseOutside, i);
                active = nullptr;
            }
        }
    } else {
        if (top.GetPtr() != active.GetPtr()) {
            SendButtonEvent(active.GetPtr(), GMvEventId::Event_RollOut, i);
            active = top;
            SendButtonEvent(active.GetPtr(), GMvEventId::Event_RollOver, i);
            inside = true;
        }
        if (state->GetButtonsState() & 1) {
            SendButtonEvent(active.GetPtr(), GMvEventId::Event_Press, i);
            inside = true;
        }
    }
    state->SetActiveEntity(active.GetPtr());
    state->SetMouseInsideEntityLast(inside);
}

void GMvMovieRoot::GenerateMouseButtonEvents(unsigned mouseIndex)
{
    if (mouseIndex >= GMvInputEventsQueue::MaxMice) return;
    GMv_GenerateMouseButtonEvents(mouseIndex, &MouseStates[mouseIndex]);
}

void GMvMovieRoot::CheckMouseCursorType(unsigned mouseIndex, GMvASCharacter* top)
{
    if (mouseIndex >= GMvInputEventsQueue::MaxMice) return;
    GMvMouseState& state = MouseStates[mouseIndex];
    const GPtr<GMvASCharacter> now = state.GetTopmostEntity();
    const GPtr<GMvASCharacter> before = state.GetPrevTopmostEntity();
    const bool unchanged = (now && now.GetPtr() == before.GetPtr()) ||
                           (!now && !before && state.IsTopmostEntityNull() && state.WasPrevTopmostEntityNull());
    if (!unchanged) ChangeMouseCursorType(mouseIndex, top ? unsigned(top->GetCursorType()) : 0u);
}

bool GMvMovieRoot::SendCursorEvent(unsigned type, unsigned mouseIndex, unsigned cursorType)
{
    // The frame's copy while it is current; between frames (a host or a
    // text field changing the cursor) the states as they are now. Held
    // while it handles the event.
    const GPtr<GMvState> held = (Flags & Flag_CachedStatesValid)
                                    ? pHostEventHandler
                                    : GPtr<GMvState>::Adopt(GetStateAddRef(GMvUserEventHandler::StateTypeNumber));
    auto* handler = dynamic_cast<GMvUserEventHandler*>(held.GetPtr());
    if (!handler) return false;
    GMvEvent event(type);
    event.CursorShape = cursorType;
    event.MouseIndex = mouseIndex;
    handler->HandleEvent(this, event);
    return true;
}

void GMvMovieRoot::ChangeMouseCursorType(unsigned mouseIndex, unsigned cursorType)
{
    if (mouseIndex >= GMvInputEventsQueue::MaxMice) return;
    GMvMouseState& state = MouseStates[mouseIndex];
    GASGlobalContext* gc = pScriptContext.get();
    GASEnvironment* env = pLevelZeroSprite ? pLevelZeroSprite->GetASEnvironment() : nullptr;
    if ((Flags & Flag_CursorTypeOverridden) && gc && env &&
        gc->GetExtensionsState() == GASGlobalContext::Extensions_On) {
        // The script's own setCursorType decides; the host hears only what
        // it passes on.
        GASObject* global = gc->GetGlobal();
        GASValue mouse, fn;
        if (global && global->GetMember(env, "Mouse", &mouse)) {
            GASObject* mouseObject = mouse.ToObject(env);
            if (mouseObject && mouseObject->GetMember(env, "setCursorType", &fn) && fn.IsFunction()) {
                env->Push(GASValue(double(mouseIndex)));
                env->Push(GASValue(double(cursorType)));
                GASValue result;
                GASFnCall call(&result, mouseObject, env, 2, env->GetTopIndex());
                fn.ToFunction(env).Invoke(call);
                env->Drop(2);
            }
        }
    } else if (cursorType != state.GetCursorType()) {
        // The Mouse class's own cursor change (GASMouseCtorFunction::
        // SetCursorType, a layer above, sends the event through this root).
        SendCursorEvent(GMvEvent::SetCursor, mouseIndex, cursorType);
    }
    state.SetCursorType(cursorType);
}

bool GMvMovieRoot::HitTest(float x, float y, HitTestType type)
{
    const GPoint<float> p = HostPointToTwips(x, y);
    if (std::isnan(p.x) || std::isnan(p.y)) return false;
    for (size_t i = Levels.size(); i-- > 0;) {
        const GPtr<GMvSprite> level = Levels[i].pSprite;
        if (!level) continue;
        GPoint<float> local;
        level->GetWorldMatrix().TransformByInverse(&local, p);
        const GRect<float> b = level->GetBounds(GMatrix2D());
        if (!(local.x >= b.Left && local.x <= b.Right && local.y >= b.Top && local.y <= b.Bottom)) continue;
        bool hit = false;
        switch (type) {
            case HitTest_ButtonEvents:
                hit = level->GetTopMostMouseEntity(local, false, nullptr) != nullptr;
                break;
            case HitTest_Shapes:
                hit = level->PointTestLocal(local, 1);
                break;
            case HitTest_ShapesNoInvisible:
                hit = level->PointTestLocal(local, 3);
                break;
            default:
                hit = level->PointTestLocal(local, 0);
                break;
        }
        if (hit) return true;
    }
    return false;
}

void GMvMovieRoot::InitDragCenterDelta(bool lockCenter)
{
    Drag.LockCenter = lockCenter;
    // The delta of an earlier drag must not move a locked one.
    Drag.CenterDelta = GPoint<float>(0, 0);
    GMvCharacter* ch = Drag.pCharacter;
    if (lockCenter || !ch) return;
    GMatrix2D parentWorld;
    if (GMvCharacter* parent = ch->GetParent()) parent->GetWorldMatrix(&parentWorld);
    GPoint<float> mapped;
    parentWorld.TransformByInverse(&mapped, MouseStates[0].GetLastPosition());
    Drag.CenterDelta = GPoint<float>(ch->Matrix.GetX() - mapped.x, ch->Matrix.GetY() - mapped.y);
}

GMvResourceBinding* GMvMovieRoot::GetResourceBinding(GMvMovieDefImpl* def)
{
    return def && def->GetBindData() ? &def->GetBindData()->GetResourceBinding() : nullptr;
}
