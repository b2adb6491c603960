// The movie root's input: host events into the input queue, and the input
// step of Advance that hands the queued entries to the movie.
#include <cmath>

#include "movieplayer/kernel/float_convert.h"
#include "movieplayer/movie/movie_root.h"
#include "movieplayer/script/as_global_context.h"
#include "movieplayer/script/as_object.h"
#include "movieplayer/services/keyboard_state.h"
#include "movieplayer/services/mouse_listener.h"
#include "movieplayer/movie/ime_manager_base.h"

namespace {

// Host points far outside any stage still compare and truncate sanely.
constexpr float kMaxTwips = 2147483520.0f;  // the largest float below 2^31

float SaturateTwips(float v)
{
    return v < -kMaxTwips ? -kMaxTwips : (v > kMaxTwips ? kMaxTwips : v);
}

GMvASCharacter* AsScriptCharacter(GMvCharacter* ch)
{
    return ch && ch->IsScriptCharacter() ? static_cast<GMvASCharacter*>(ch) : nullptr;
}

}  // namespace

GPoint<float> GMvMovieRoot::HostPointToTwips(float x, float y) const
{
    const float px = x * ViewMapping.InputScaleX + ViewMapping.InputOffsetX;
    const float py = y * ViewMapping.InputScaleY + ViewMapping.InputOffsetY;
    return GPoint<float>(SaturateTwips(GMvPixelsToTwips(px)), SaturateTwips(GMvPixelsToTwips(py)));
}

void GMvMovieRoot::SetMovieFocus(bool focused)
{
    if (focused) {
        Flags |= Flag_MovieFocused;
    } else {
        Flags &= ~uint32_t(Flag_MovieFocused);
        if (pKeyboardState) pKeyboardState->ResetState();
        ResetMouseState();
    }
    GPtr<GMvState> state = GPtr<GMvState>::Adopt(GetStateAddRef(GMvIMEManagerBase::StateTypeNumber));
    if (auto* ime = dynamic_cast<GMvIMEManagerBase*>(state.GetPtr())) ime->SetActiveMovie(this);
}

void GMvMovieRoot::ResetMouseState()
{
    for (GMvMouseState& m : MouseStates) m.ResetState();
}

unsigned GMvMovieRoot::HandleEvent(const GMvEvent& event)
{
    if (!IsMovieFocused() && event.Type != GMvEvent::FocusIn) return 0;
    const uint8_t keys = event.SpecialKeys.States;
    if (keys && pKeyboardState) {
        pKeyboardState->SetKeyToggled(144, (keys & GMvSpecialKeysState::Key_NumToggled) != 0);
        pKeyboardState->SetKeyToggled(20, (keys & GMvSpecialKeysState::Key_CapsToggled) != 0);
        pKeyboardState->SetKeyToggled(145, (keys & GMvSpecialKeysState::Key_ScrollToggled) != 0);
    }
    switch (event.Type) {
    case GMvEvent::FocusIn: SetMovieFocus(true); return 1;
    case GMvEvent::FocusOut: SetMovieFocus(false); return 0;
    case GMvEvent::MouseMove:
    case GMvEvent::MouseDown:
    case GMvEvent::MouseUp:
    case GMvEvent::MouseWheel: {
        if (event.MouseIndex >= MouseCursorCount) return 0;
        const GPoint<float> p = HostPointToTwips(event.X, event.Y);
        // A point that is no number cannot be placed or hit-tested.
        if (std::isnan(p.x) || std::isnan(p.y)) return 0;
        if (event.Type == GMvEvent::MouseMove) {
            InputQueue.AddMouseMove(event.MouseIndex, p);
        } else if (event.Type == GMvEvent::MouseWheel) {
            InputQueue.AddMouseWheel(event.MouseIndex, p, GSaturatingCast<int>(double(event.ScrollDelta)));
        } else {
            // The queue has room for sixteen buttons.
            if (event.Button >= 16) return 0;
            InputQueue.AddMouseButtonEvent(event.MouseIndex, p, 1u << event.Button,
                                           event.Type == GMvEvent::MouseUp ? GMvInputEventsQueue::Flag_MouseUp : 0);
        }
        return 3;
    }
    case GMvEvent::KeyDown:
        if (pKeyboardState) pKeyboardState->SetKeyDown(int(event.KeyCode), event.AsciiCode, keys);
        InputQueue.AddKeyEvent(int16_t(event.KeyCode & 0xFFFFu), event.AsciiCode, 0, true, keys);
        if (event.WcharCode > 31 && event.WcharCode != 127)
            InputQueue.AddKeyEvent(0, 0, event.WcharCode, true, GMvSpecialKeysState::Key_Initialized);
        return 3;
    case GMvEvent::KeyUp:
        if (pKeyboardState) pKeyboardState->SetKeyUp(int(event.KeyCode), event.AsciiCode, keys);
        InputQueue.AddKeyEvent(int16_t(event.KeyCode & 0xFFFFu), event.AsciiCode, 0, false, keys);
        return 3;
    case GMvEvent::CharEvent:
        InputQueue.AddKeyEvent(0, 0, event.WcharCode, true, GMvSpecialKeysState::Key_Initialized);
        return 3;
    case GMvEvent::IMEEvent: {
        const auto* ime = dynamic_cast<const GMvIMEEvent*>(&event);
        GPtr<GMvState> state = GPtr<GMvState>::Adopt(GetStateAddRef(GMvIMEManagerBase::StateTypeNumber));
        auto* manager = dynamic_cast<GMvIMEManagerBase*>(state.GetPtr());
        return ime && manager ? manager->HandleIMEEvent(this, *ime) : 0;
    }
    default: return 0;
    }
}

void GMvMovieRoot::NotifyMouseState(float x, float y, unsigned buttons, unsigned mouseIndex)
{
    const GPoint<float> p = HostPointToTwips(x, y);
    if (mouseIndex >= MouseCursorCount || mouseIndex >= GMvInputEventsQueue::MaxMice) return;
    if (std::isnan(p.x) || std::isnan(p.y)) return;
    InputQueue.AddMouseMove(mouseIndex, p);
    // Against the state of the last input step: each change is an entry.
    const unsigned held = MouseStates[mouseIndex].GetButtonsState();
    for (unsigned bit = 0; bit < 16; ++bit) {
        const unsigned mask = 1u << bit;
        if ((buttons & mask) && !(held & mask))
            InputQueue.AddMouseButtonEvent(mouseIndex, p, mask, 0);
        else if (!(buttons & mask) && (held & mask))
            InputQueue.AddMouseButtonEvent(mouseIndex, p, mask, GMvInputEventsQueue::Flag_MouseUp);
    }
}

void GMvMovieRoot::GetMouseState(unsigned mouseIndex, float* x, float* y, unsigned* buttons)
{
    if (mouseIndex >= GMvInputEventsQueue::MaxMice) return;
    const GMvMouseState& m = MouseStates[mouseIndex];
    const GPoint<float> pos = m.GetLastPosition();
    if (x) *x = (GMvTwipsToPixels(pos.x) - ViewMapping.InputOffsetX) / ViewMapping.InputScaleX;
    if (y) *y = (GMvTwipsToPixels(pos.y) - ViewMapping.InputOffsetY) / ViewMapping.InputScaleY;
    if (buttons) *buttons = m.GetButtonsState();
}

GMvASCharacter* GMvMovieRoot::GetTopMostEntity(const GPoint<float>& point, bool testAll,
                                               const GMvASCharacter* ignoreMe)
{
    for (size_t i = TopmostLevelCharacters.size(); i-- > 0;) {
        const GPtr<GMvASCharacter> ch = TopmostLevelCharacters[i];
        GPoint<float> local = point;
        if (GMvASCharacter* parent = ch->GetParent()) parent->GetWorldMatrix().TransformByInverse(&local, point);
        if (GMvASCharacter* hit = AsScriptCharacter(ch->GetTopMostMouseEntity(local, testAll, ignoreMe))) return hit;
    }
    for (size_t i = Levels.size(); i-- > 0;) {
        const GPtr<GMvSprite> level = Levels[i].pSprite;
        if (!level) continue;
        if (GMvASCharacter* hit = AsScriptCharacter(level->GetTopMostMouseEntity(point, testAll, ignoreMe)))
            return hit;
    }
    return nullptr;
}

void GMvMovieRoot::ProcessInput()
{
    ProcessFocusKeyInfo focusKeys;
    const GPtr<GMvASCharacter> focused = FocusedCharacter.Lock();
    if (!focused) ResetFocus();
    GASEnvironment* env = pLevelZeroSprite->GetASEnvironment();
    GASStringContext sc(pScriptContext.get());
    bool hadEntry[GMvInputEventsQueue::MaxMice] = {};
    // Levels from the highest down, held for the step.
    std::vector<GPtr<GMvSprite>> levels;
    for (auto it = Levels.rbegin(); it != Levels.rend(); ++it)
        if (it->pSprite) levels.push_back(it->pSprite);

    // Entries queued while the step runs wait for the next one.
    for (unsigned budget = GMvInputEventsQueue::Capacity + GMvInputEventsQueue::MaxMice; budget > 0; --budget) {
        const GMvInputEventsQueue::QueueEntry* next = InputQueue.GetEntry();
        if (!next) break;
        const GMvInputEventsQueue::QueueEntry e = *next;

        if (e.IsKey()) {
            if (e.IsCharEntry()) {
                if (e.Key.WcharCode && focused) focused->OnCharEvent(e.Key.WcharCode);
                continue;
            }
            const bool down = e.Key.KeyDown != 0;
            GMvEventId id(down ? GMvEventId::Event_KeyDown : GMvEventId::Event_KeyUp, e.Key.KeyCode, e.Key.AsciiCode,
                          e.Key.WcharCode);
            id.MouseIndex = 0;
            id.RollOverCnt = 0;
            id.KeysState = uint8_t(e.Key.SpecialKeys | GMvSpecialKeysState::Key_Initialized);
            int keyMask = 0;
            // Key.getCode inside the clips' key handlers reports this event.
            if (pKeyboardState) pKeyboardState->UpdateListeners(e.Key.KeyCode, e.Key.AsciiCode, e.Key.WcharCode);
            for (const GPtr<GMvSprite>& level : levels) level->PropagateKeyEvent(id, &keyMask);
            if (pKeyboardState)
                pKeyboardState->NotifyListeners(&sc, e.Key.KeyCode, e.Key.AsciiCode, e.Key.WcharCode,
                                                down ? GMvEvent::KeyDown : GMvEvent::KeyUp);
            if (!IsSelectionOptionOn(Option_DisableFocusKeys))
                ProcessFocusKey(e.Key.KeyCode, down ? GMvEvent::KeyDown : GMvEvent::KeyUp,
                                GMvSpecialKeysState(e.Key.SpecialKeys), &focusKeys);
            continue;
        }

        const unsigned i = e.Mouse.MouseIndex;
        if (i >= GMvInputEventsQueue::MaxMice) continue;
        GMvMouseState& state = MouseStates[i];
        hadEntry[i] = true;
        state.UpdateState(e);
        const GPtr<GMvASCharacter> top(GetTopMostEntity(e.GetPosition(), false, nullptr));
        state.ShiftTopmostEntity(top.GetPtr());

        if (e.Mouse.Buttons != 0) {
            GPtr<GMvState> imeState = GPtr<GMvState>::Adopt(GetStateAddRef(GMvIMEManagerBase::StateTypeNumber));
            auto* ime = dynamic_cast<GMvIMEManagerBase*>(imeState.GetPtr());
            if (ime && ime->IsMovieActive(this)) {
                if (e.IsPress())
                    ime->OnMouseDown(this, int(state.GetButtonsState()), top.GetPtr());
                else
                    ime->OnMouseUp(this, int(state.GetButtonsState()), top.GetPtr());
            }
        }

        for (const GPtr<GMvSprite>& level : levels) {
            if (e.Mouse.Buttons & 1) {
                GMvEventId id(e.IsPress() ? GMvEventId::Event_MouseDown : GMvEventId::Event_MouseUp);
                id.MouseIndex = int8_t(i);
                level->PropagateMouseEvent(id);
            }
            if (state.IsMouseMoved()) {
                GMvEventId id(GMvEventId::Event_MouseMove);
                id.MouseIndex = int8_t(i);
                level->PropagateMouseEvent(id);
            }
        }

        if (state.IsMouseMoved() && !IsSelectionOptionOn(Option_DisableFocusAutoRelease)) HideFocusRect();
        if (e.IsWheel() && top) top->OnMouseWheelEvent(e.Mouse.WheelDelta);

        if (pMouseListener && !pMouseListener->IsEmpty()) {
            if (state.IsMouseMoved()) pMouseListener->OnMouseMove(env, i);
            if (e.IsWheel() || e.Mouse.Buttons != 0) {
                const GPtr<GMvASCharacter> target(GetTopMostEntity(e.GetPosition(), true, nullptr));
                if (e.IsWheel()) {
                    pMouseListener->OnMouseWheel(env, i, e.Mouse.WheelDelta, target.GetPtr());
                } else {
                    // Every changed button while script extensions are on,
                    // lowest first; otherwise the first button only.
                    const bool extensions =
                        pScriptContext->GetExtensionsState() == GASGlobalContext::Extensions_On;
                    const unsigned last = extensions ? 16 : 1;
                    for (unsigned button = 1; button <= last; ++button) {
                        if (!(e.Mouse.Buttons & (1u << (button - 1)))) continue;
                        if (e.IsPress())
                            pMouseListener->OnMouseDown(env, i, button, target.GetPtr());
                        else
                            pMouseListener->OnMouseUp(env, i, button, target.GetPtr());
                    }
                }
            }
        }

        CheckMouseCursorType(i, top.GetPtr());
        // A click hands focus to what takes it from the mouse.
        if (e.IsPress() && (e.Mouse.Buttons & 1)) {
            const GPtr<GMvASCharacter> f = FocusedCharacter.Lock();
            const bool topTakes = top && top->DoesAcceptMouseFocus();
            if (f.GetPtr() != top.GetPtr()) {
                if (f && f->DoesAcceptMouseFocus())
                    QueueSetFocusTo(topTakes ? top.GetPtr() : nullptr, top.GetPtr(), GMvFocusMovedByMouse);
                else if (topTakes)
                    QueueSetFocusTo(top.GetPtr(), top.GetPtr(), GMvFocusMovedByMouse);
            }
        }
        GenerateMouseButtonEvents(i);
    }

    // Roll over and out under a mouse that stands still while the display
    // changed beneath it.
    if (Flags & Flag_NeedMouseUpdate) {
        const unsigned mice = MouseCursorCount < GMvInputEventsQueue::MaxMice ? MouseCursorCount
                                                                             : GMvInputEventsQueue::MaxMice;
        for (unsigned i = 0; i < mice; ++i) {
            GMvMouseState& state = MouseStates[i];
            if (hadEntry[i] || !state.IsActivated()) continue;
            state.SetPrevButtonsState(state.GetButtonsState());
            const GPtr<GMvASCharacter> top(GetTopMostEntity(state.GetLastPosition(), false, nullptr));
            state.ShiftTopmostEntity(top.GetPtr());
            CheckMouseCursorType(i, top.GetPtr());
            GenerateMouseButtonEvents(i);
        }
    }
    FinalizeProcessFocusKey(&focusKeys);
    Flags &= ~uint32_t(Flag_NeedMouseUpdate);
}

void GMvMovieRoot::UpdateKeyListeners(int keyCode, unsigned char asciiCode, unsigned wcharCode)
{
    if (pKeyboardState) pKeyboardState->UpdateListeners(short(keyCode), asciiCode, wcharCode);
}
