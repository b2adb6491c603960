// The input side of the text field: focus, the tab order, keys queued for
// the editor kit, mouse selection and wheel scrolling, hit tests, link
// zones and "asfunction:" links.
#include <algorithm>
#include <string>

#include "movieplayer/loader/log.h"
#include "movieplayer/loader/text_clipboard.h"
#include "movieplayer/loader/text_key_map.h"
#include "movieplayer/movie/input_queue.h"
#include "movieplayer/movie/movie_root.h"
#include "movieplayer/script/character/sprite.h"
#include "movieplayer/textfields/edit_text_character.h"

GMvTextEditorKit* GMvEditTextCharacter::CreateEditorKit()
{
    GMvTextEditorKit* kit = GMvTextEditorKit::Of(*pDocument);
    if (kit) return kit;
    kit = GMvTextEditorKit::CreateFor(*pDocument);
    if (!kit) return nullptr;
    if (pMovieRoot) {
        // The movie's shared key map and clipboard, so a host can rebind
        // editing keys and fields share one clipboard.
        GPtr<GMvState> keys = GPtr<GMvState>::Adopt(pMovieRoot->GetStateAddRef(GMvTextKeyMap::StateTypeNumber));
        if (auto* map = dynamic_cast<GMvTextKeyMap*>(keys.GetPtr())) kit->SetKeyMap(map);
        GPtr<GMvState> clip = GPtr<GMvState>::Adopt(pMovieRoot->GetStateAddRef(GMvTextClipboard::StateTypeNumber));
        if (auto* board = dynamic_cast<GMvTextClipboard*>(clip.GetPtr())) kit->SetClipboard(board);
    }
    kit->SetUseRichClipboard((TextFlags & GMvEditText_RichTextClipboard) != 0);
    return kit;
}

bool GMvEditTextCharacter::DoesAcceptMouseFocus() const
{
    return IsEditable() || IsSelectable();
}

bool GMvEditTextCharacter::IsTabable() const
{
    if (!GetVisible() || !IsEditable()) return false;
    if (CharFlags & Flag_TabEnabledDefined) return (CharFlags & Flag_TabEnabled) != 0;
    if (GASObject* proto = Get__proto__()) {
        GASEnvironment* env = const_cast<GMvEditTextCharacter*>(this)->GetASEnvironment();
        if (env) {
            GASValue v;
            if (proto->GetMemberRaw(env->GetSC(), env->CreateConstString("tabEnabled"), &v) && !v.IsUndefined() &&
                v.GetType() != GASValue::UNSET)
                return v.ToBool(env);
        }
    }
    return true;
}

void GMvEditTextCharacter::ApplyAdvanceRule()
{
    TextFlags |= GMvEditText_AdvanceRecheck;
    if (pMovieRoot) pMovieRoot->ModifyOptimizedPlayList(this);
}

void GMvEditTextCharacter::SelectAllForFocus()
{
    if (!IsSelectable() || (TextFlags & GMvEditText_NoAutoSelection)) return;
    const unsigned len = pDocument->GetLength();
    if (GMvTextEditorKit* kit = GMvTextEditorKit::Of(*pDocument)) {
        kit->SetSelection(0, len);
        SetDirtyFlag();
    } else {
        pDocument->SetSelection(0, len);
    }
}

void GMvEditTextCharacter::OnFocusAskedAgain()
{
    SelectAllForFocus();
}

void GMvEditTextCharacter::OnFocus(FocusEventType type, GMvASCharacter* other, GMvFocusMovedType moved)
{
    GMvTextEditorKit* kit = GMvTextEditorKit::Of(*pDocument);
    if (IsSelectable()) {
        if (type == Focus_Gained) {
            if (moved != GMvFocusMovedByMouse) SelectAllForFocus();
            if (kit) {
                kit->OnSetFocus();
                SetDirtyFlag();
            }
        } else if (kit) {
            if (!(TextFlags & GMvEditText_AlwaysShowSelection)) pDocument->SetSelection(0, 0);
            kit->OnKillFocus();
            SetDirtyFlag();
        }
    }
    if (!IsEditable() && !IsSelectable()) return;
    if (type == Focus_Gained && kit) {
        kit->ResetBlink(true, true);
        SetDirtyFlag();
    }
    GMvASCharacter::OnFocus(type, other, moved);
    if (kit && IsEditable()) ApplyAdvanceRule();
}

int GMvEditTextCharacter::GetCursorType() const
{
    if (TextFlags & GMvEditText_MouseOverLink) return 1;
    return IsSelectable() ? 2 : 0;
}

bool GMvEditTextCharacter::OnKeyEvent(const GMvEventId& id, int* keyMask)
{
    if (keyMask && (*keyMask & 0x20)) return false;
    if (!pMovieRoot || !pMovieRoot->IsClipKeyboardFocused(this)) return false;
    const bool down = id.Id == GMvEventId::Event_KeyDown, up = id.Id == GMvEventId::Event_KeyUp;
    if ((down || up) && GMvTextEditorKit::Of(*pDocument) && (IsEditable() || IsSelectable())) {
        const unsigned value = (unsigned(uint16_t(id.KeyCode))) | (unsigned(id.KeysState) << 16);
        std::vector<GASValue> args{GASValue(int(down ? Key_Down : Key_Up)), GASValue(int(value))};
        pMovieRoot->QueueCFunction(this, &GMvEditTextCharacter::KeyProcessing, args, GMvMovieRoot::AP_Frame);
    }
    if (keyMask) *keyMask |= 0x20;
    return true;
}

bool GMvEditTextCharacter::OnCharEvent(unsigned code)
{
    if (pMovieRoot && GMvTextEditorKit::Of(*pDocument) && (IsEditable() || IsSelectable())) {
        std::vector<GASValue> args{GASValue(int(Key_Char)), GASValue(int(code))};
        pMovieRoot->QueueCFunction(this, &GMvEditTextCharacter::KeyProcessing, args, GMvMovieRoot::AP_Frame);
    }
    return true;
}

void GMvEditTextCharacter::KeyProcessing(const GASFnCall& fn)
{
    auto* field = dynamic_cast<GMvEditTextCharacter*>(fn.ThisPtr);
    if (!field || fn.NArgs < 2) return;
    const GASValue* kind = fn.Arg(0);
    const GASValue* value = fn.Arg(1);
    if (!kind || !value) return;
    field->ProcessKey(kind->ToInt32(fn.Env), unsigned(value->ToInt32(fn.Env)));
}

void GMvEditTextCharacter::ProcessKey(int kind, unsigned value)
{
    GMvTextEditorKit* kit = GMvTextEditorKit::Of(*pDocument);
    if (!kit || (!IsEditable() && !IsSelectable())) return;
    const int code = int(value & 0xFFFFu);
    const GMvSpecialKeysState keys(uint8_t(((value >> 16) & 0xFFu) | GMvSpecialKeysState::Key_Initialized));
    switch (kind) {
    case Key_Up: kit->OnKeyUp(code, keys); break;
    case Key_Char: kit->OnChar(value); break;
    case Key_Down: {
        // Insert toggles overwrite only on its own: Ctrl+Insert and
        // Shift+Insert are copy and paste and must not flip the mode.
        const GMvTextKeyMap* map = kit->GetKeyMap();
        const bool mapped = map && map->Find(unsigned(code), keys, GMvTextKeyMap::KeyDown);
        kit->OnKeyDown(code, keys);
        if (code == 45 && !mapped && !keys.IsShiftPressed() && !keys.IsCtrlPressed())
            kit->SetOverwriteMode(!kit->IsOverwriteMode());
        break;
    }
    default: break;
    }
    SetDirtyFlag();
}

GMatrix2D GMvEditTextCharacter::WorldMatrix() const
{
    return GetWorldMatrix();
}

bool GMvEditTextCharacter::LocalMousePosition(unsigned mouseIndex, GPoint<float>* local) const
{
    if (!pMovieRoot) return false;
    GMvMouseState* state = pMovieRoot->GetMouseStateRecord(mouseIndex);
    if (!state) return false;
    WorldMatrix().TransformByInverse(local, state->GetLastPosition());
    return true;
}

bool GMvEditTextCharacter::HasLinks() const
{
    return IsHtml() && pDocument->GetStyledText()->MayHaveUrl();
}

bool GMvEditTextCharacter::IsUrlUnderMouseCursor(unsigned mouseIndex, GPoint<float>* localOut, GRange* range)
{
    GPoint<float> local;
    if (!LocalMousePosition(mouseIndex, &local)) return false;
    if (localOut) *localOut = local;
    return pDocument->IsUrlAtPoint(local.x, local.y, range);
}

void GMvEditTextCharacter::SetCursorForMouse(unsigned mouseIndex)
{
    if (pMovieRoot) pMovieRoot->ChangeMouseCursorType(mouseIndex, unsigned(GetCursorType()));
}

bool GMvEditTextCharacter::PropagateMouseEvent(const GMvEventId& id)
{
    if (!pMovieRoot) return false;
    if (id.Id == GMvEventId::Event_MouseMove) DoMouseDrag();
    const unsigned m = unsigned(id.MouseIndex < 0 ? 0 : id.MouseIndex);
    GMvMouseState* state = pMovieRoot->GetMouseStateRecord(m);
    GMvTextEditorKit* kit = GMvTextEditorKit::Of(*pDocument);
    const GPtr<GMvASCharacter> top = state ? state->GetTopmostEntity() : GPtr<GMvASCharacter>();
    const bool over = top.GetPtr() == this;
    // While the kit drags a selection it keeps the mouse whatever lies on top.
    const bool captured = kit && kit->IsMouseCaptured();
    if (!over && IsLinkStyled()) ResetLinkStyles(m);
    if (over || captured) {
        if (!GetVisible()) return false;
        GPoint<float> local;
        const bool hasPos = LocalMousePosition(m, &local);
        const int buttons = state ? int(state->GetButtonsState()) : 0;
        const bool leftDown = (buttons & 1) != 0;
        GRange linkRange;
        switch (id.Id) {
        case GMvEventId::Event_MouseDown:
            if (IsLinkStyled() && leftDown && hasPos && pDocument->IsUrlAtPoint(local.x, local.y, &linkRange))
                ChangeUrlFormat(Link_Press, m, &linkRange);
            if (kit && hasPos) {
                kit->OnMouseDown(local.x, local.y, buttons);
                ApplyAdvanceRule();
            }
            break;
        case GMvEventId::Event_MouseUp:
            if (IsLinkStyled()) {
                if (!leftDown && hasPos && pDocument->IsUrlAtPoint(local.x, local.y, &linkRange))
                    ChangeUrlFormat(Link_Release, m, &linkRange);
                ChangeUrlFormat(Link_Release, m);
            }
            if (kit && hasPos) {
                kit->OnMouseUp(local.x, local.y, buttons);
                ApplyAdvanceRule();
            }
            break;
        case GMvEventId::Event_MouseMove:
            if (kit && hasPos) kit->OnMouseMove(local.x, local.y);
            if (IsLinkStyled()) {
                TrackLinkUnderMouse(m, hasPos, local, buttons);
            } else if (HasLinks()) {
                SetTextFlag(GMvEditText_MouseOverLink, hasPos && pDocument->IsUrlAtPoint(local.x, local.y));
                SetCursorForMouse(m);
            } else if (TextFlags & GMvEditText_MouseOverLink) {
                ChangeUrlFormat(Link_RollOut, m);
                SetTextFlag(GMvEditText_MouseOverLink, false);
                SetCursorForMouse(m);
            }
            break;
        default: break;
        }
    }
    return OnEvent(id);
}

void GMvEditTextCharacter::TrackLinkUnderMouse(unsigned m, bool hasPos, const GPoint<float>& local, int buttons)
{
    GRange range;
    const bool over = hasPos && pDocument->IsUrlAtPoint(local.x, local.y, &range);
    if (over) {
        // Straight from one link onto another: the first lets go.
        const unsigned current = m < CSSHolder::MouseCount ? pCSSHolder->Mice[m].Zone : 0;
        const int64_t rs = range.Index, re = int64_t(range.Index) + int64_t(range.Length);
        for (size_t i = 0; i < UrlZones.size(); ++i) {
            const int64_t zs = UrlZones[i].Start, ze = int64_t(UrlZones[i].Start) + UrlZones[i].Length;
            if (zs <= re && rs <= ze) {
                if (i + 1 != current) ResetLinkStyles(m);
                break;
            }
        }
        ChangeUrlFormat((buttons & 1) ? Link_Press : Link_RollOver, m, &range);
    } else {
        ResetLinkStyles(m);
    }
    SetTextFlag(GMvEditText_MouseOverLink, over);
    SetCursorForMouse(m);
}

bool GMvEditTextCharacter::OnButtonEvent(const GMvEventId& id)
{
    if (id.Id != GMvEventId::Event_Release) return false;
    if (!HasLinks()) return true;
    GPoint<float> local;
    const unsigned m = unsigned(id.MouseIndex < 0 ? 0 : id.MouseIndex);
    if (LocalMousePosition(m, &local)) RunAsFunctionLinkAt(local);
    return true;
}

bool GMvEditTextCharacter::RunAsFunctionLinkAt(const GPoint<float>& local)
{
    if (!pDocument->IsUrlAtPoint(local.x, local.y)) return false;
    const unsigned index = pDocument->GetCharIndexAtPoint(local.x, local.y);
    if (index == GMvTextDocView::NoPosition) return false;
    const GMvTextFormat* tf = nullptr;
    const GMvTextParagraphFormat* pf = nullptr;
    if (!pDocument->GetStyledText()->GetTextAndParagraphFormat(&tf, &pf, index) || !tf || !tf->IsUrlSet())
        return false;
    const GString url = tf->GetUrl();
    const GMvAsFunctionLink link = GMvParseAsFunctionLink(url.ToCStr());
    if (link.Kind == Link_NotAsFunction) return false;  // other URLs are not opened
    GMvLog* log = pMovieRoot ? pMovieRoot->GetSpriteLog() : nullptr;
    auto* factory = pMovieRoot ? dynamic_cast<GMvEditTextFactory*>(pMovieRoot->GetCharacterFactory()) : nullptr;
    if (factory && !factory->AreAsFunctionLinksEnabled()) {
        if (log) log->LogWarning("Text field link ignored: asfunction links are off in this movie\n");
        return false;
    }
    if (link.Kind == Link_Rejected) {
        if (log) log->LogWarning("Text field link ignored: '%s' is not a plain function name\n", link.Name.c_str());
        return false;
    }
    if (!pMovieRoot) return false;
    // One string at most: the link's text after its first comma, commas and all.
    const GMvValue arg(link.Argument.c_str());
    const unsigned count = link.HasArgument ? 1u : 0u;
    GMvASCharacter* parent = GetParent();
    if (GMvSprite* clip = parent ? parent->ToSprite() : nullptr)
        return pMovieRoot->Invoke(clip, link.Name.c_str(), nullptr, count ? &arg : nullptr, count);
    return pMovieRoot->Invoke(link.Name.c_str(), nullptr, count ? &arg : nullptr, count);
}

bool GMvEditTextCharacter::OnMouseWheelEvent(int delta)
{
    if (!(TextFlags & GMvEditText_MouseWheelEnabled) || !IsSelectable()) return false;
    const int64_t next = int64_t(pDocument->GetVScrollOffset()) - int64_t(delta);
    const int64_t maxScroll = int64_t(pDocument->GetMaxVScroll());
    pDocument->SetVScrollOffset(unsigned(std::clamp<int64_t>(next, 0, maxScroll)));
    SetDirtyFlag();
    return true;
}

bool GMvEditTextCharacter::PointTestLocal(const GPoint<float>& local, uint8_t flags) const
{
    if (CharFlags & Flag_HitTestDisable) return false;
    if ((flags & 2u) && !GetVisible()) return false;
    const GRect<float> r = pDocument->GetViewRect();
    return local.x >= r.Left && local.x <= r.Right && local.y >= r.Top && local.y <= r.Bottom;
}

GMvCharacter* GMvEditTextCharacter::GetTopMostMouseEntity(const GPoint<float>& point, bool testAll,
                                                          const GMvCharacter* ignore)
{
    if ((CharFlags & Flag_HitTestDisable) || !GetVisible() || ignore == this) return nullptr;
    GPoint<float> local;
    Matrix.TransformByInverse(&local, point);
    if (ClipDepth != 0 || !PointTestLocal(local, 1)) return nullptr;
    if (testAll || IsSelectable() || (HasLinks() && pDocument->IsUrlAtPoint(local.x, local.y))) return this;
    // Plain text inside a button: the click belongs to the button.
    for (GMvASCharacter* p = GetParent(); p; p = p->GetParent()) {
        GMvSprite* sprite = p->ToSprite();
        if (!sprite) return nullptr;
        if (sprite->ActsAsButton() && sprite != ignore) return sprite;
    }
    return nullptr;
}

void GMvEditTextCharacter::CollectUrlZones()
{
    GMvEditTextCollectUrlZones(pDocument->GetStyledText(), &UrlZones, true);
    // New zones start from no mouse.
    if (pCSSHolder) pCSSHolder->ResetMice();
}

void GMvEditTextCharacter::SetSelection(int begin, int end)
{
    GMvTextEditorKit* kit = CreateEditorKit();
    if (!kit) return;
    const int64_t len = int64_t(pDocument->GetLength());
    const unsigned b = unsigned(std::clamp<int64_t>(begin, 0, len));
    const unsigned e = unsigned(std::clamp<int64_t>(end, 0, len));
    kit->SetSelection(b, e);
    SetDirtyFlag();
}

int GMvEditTextCharacter::GetCaretIndex() const
{
    GMvTextEditorKit* kit = GMvTextEditorKit::Of(*pDocument);
    if (!kit || (!IsEditable() && !IsSelectable())) return -1;
    return int(kit->GetCursorPos());
}

unsigned GMvEditTextCharacter::GetBeginIndex() const
{
    if (!GMvTextEditorKit::Of(*pDocument) || (!IsEditable() && !IsSelectable())) return 0;
    return std::min(pDocument->GetBeginSelection(), pDocument->GetEndSelection());
}

unsigned GMvEditTextCharacter::GetEndIndex() const
{
    if (!GMvTextEditorKit::Of(*pDocument) || (!IsEditable() && !IsSelectable())) return 0;
    return std::max(pDocument->GetBeginSelection(), pDocument->GetEndSelection());
}
