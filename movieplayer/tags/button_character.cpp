#include "movieplayer/tags/button_character.h"

#include <algorithm>
#include <cmath>

#include "movieplayer/kernel/memory_heap.h"
#include "movieplayer/renderer/scale9_grid.h"
#include "movieplayer/script/as_action_buffer.h"
#include "movieplayer/script/as_environment.h"
#include "movieplayer/script/as_global_context.h"
#include "movieplayer/script/character/as_button.h"
#include "movieplayer/script/character/sprite.h"
#include "movieplayer/tags/button_def.h"
#include "movieplayer/textlayout/text_filter.h"
#include "movieplayer/script/as_opcodes_timeline.h"

namespace {

// A button's bounds skip records whose bounds have neither width nor height.
bool ButtonRectIsEmpty(const GRect<float>& r)
{
    return r.Right - r.Left == 0 && r.Bottom - r.Top == 0;
}

void ButtonUniteBounds(GRect<float>* into, bool* any, const GRect<float>& r)
{
    if (ButtonRectIsEmpty(r)) return;
    if (!*any) {
        *into = r;
        *any = true;
        return;
    }
    into->Left = std::min(into->Left, r.Left);
    into->Top = std::min(into->Top, r.Top);
    into->Right = std::max(into->Right, r.Right);
    into->Bottom = std::max(into->Bottom, r.Bottom);
}

// Record flags of the ButtonState numbering.
constexpr uint8_t StateRecordFlags[4] = {GMvButtonRecord::Mask_Up, GMvButtonRecord::Mask_Over,
                                         GMvButtonRecord::Mask_Down, GMvButtonRecord::Mask_HitTest};

// Standard members 0-31 a button has: all but _currentframe, _totalframes,
// _framesloaded, _droptarget and _lockroot.
constexpr uint32_t ButtonMemberMask = ~((1u << 4) | (1u << 5) | (1u << 12) | (1u << 14) | (1u << 28));

}  // namespace

GMvButtonCharacter::GMvButtonCharacter(GMvButtonCharacterDefImpl* def, GMvMovieDefImpl* movieDef,
                                       GMvCharacterRoot* root, GMvASCharacter* parent, uint32_t id)
    : GMvASCharacter(movieDef, root, parent, Object_Button, id), pDef(def)
{
    if (def && def->TrackAsMenu) CharFlags |= Flag_TrackAsMenu;
    if (def && def->pScale9Grid) SetScale9Grid(def->pScale9Grid.get());
    if (GASEnvironment* env = GetASEnvironment())
        if (GASGlobalContext* gc = env->GetGC())
            if (GASObject* proto = gc->GetActualPrototype(env, GASBuiltin_Button)) Set__proto__(env->GetSC(), proto);
    RecordCharacters.resize(def ? def->Records.size() : 0);
    RecreateCharacters();
}

GMvButtonCharacter::~GMvButtonCharacter()
{
    for (GPtr<GMvCharacter>& c : RecordCharacters)
        if (c && c->GetParent() == this) c->SetParent(nullptr);
}

GMvSpriteRoot* GMvButtonCharacter::GetHost() const
{
    const GMvASCharacter* parent = GetParent();
    const GMvSprite* clip = parent ? parent->ToSprite() : nullptr;
    return clip ? clip->GetSpriteRoot() : nullptr;
}

uint8_t GMvButtonCharacter::MouseStateFlag() const
{
    switch (MouseStateValue) {
        case Mouse_Down:
            return GMvButtonRecord::Mask_Down;
        case Mouse_Over:
            return GMvButtonRecord::Mask_Over;
        default:
            return GMvButtonRecord::Mask_Up;
    }
}

// Instances

GMvCharacter* GMvButtonCharacter::CreateRecordCharacter(unsigned i)
{
    const GMvButtonRecord& rec = pDef->Records[i];
    GMvSpriteRoot* host = GetHost();
    if (!host || rec.CharacterId == GMvButtonRecord::InvalidCharacterId) return nullptr;
    const GMvSpriteRoot::CreateInfo info = host->GetSpriteCreateInfo(GetResourceMovieDef(), rec.CharacterId);
    if (!info.pCharDef) return nullptr;
    GPtr<GMvCharacter> ch;
    if (auto* timeline = dynamic_cast<GMvTimelineDef*>(info.pCharDef)) {
        // Clips take their parent's root side; a button is not a clip, so
        // the link is made after construction.
        GMemoryHeap* heap = GMemoryHeap::GetAllocHeap(this);
        auto* sprite = new (heap ? heap : GMemory::pGlobalHeap)
            GMvSprite(timeline, info.pMovieDef, GetCharacterRoot(), nullptr, rec.CharacterId);
        if (!sprite) return nullptr;
        sprite->SetParent(this);
        sprite->SetSpriteRoot(host);
        ch = GPtr<GMvCharacter>::Adopt(sprite);
    } else {
        // Text and fields live above this library: the root's factory makes
        // them here as it does for clips, else a record would get a
        // character that draws nothing.
        GMvCharacterFactory* factory = host->GetCharacterFactory();
        ch = GPtr<GMvCharacter>::Adopt(factory ? factory->CreateCharacter(info, this, rec.CharacterId) : nullptr);
        if (!ch)
            ch = GPtr<GMvCharacter>::Adopt(
                info.pCharDef->CreateCharacterInstance(this, rec.CharacterId, info.pMovieDef));
    }
    if (!ch) return nullptr;
    ch->Matrix = rec.Matrix;
    ch->Cxform = rec.Cxform;
    ch->UpdateAlphaFlag();
    ch->SetBlendMode(GRenderer::BlendType(rec.BlendMode));
    ch->Flags = uint8_t(ch->Flags & ~GMvCharacter::Flag_Scale9Grid);
    for (const GMvCharacter* p = this; p; p = p->GetParent())
        if (p->GetScale9Grid()) {
            ch->Flags = uint8_t(ch->Flags | GMvCharacter::Flag_Scale9Grid);
            ch->PropagateScale9GridExists();
            break;
        }
    RecordCharacters[i] = ch;
    if (ch->IsScriptCharacter()) {
        auto* script = static_cast<GMvASCharacter*>(ch.GetPtr());
        if (GMvCharacterRoot* root = GetCharacterRoot()) {
            root->AddToPlayList(script);
            root->ModifyOptimizedPlayList(script);
        }
        script->OnEventLoad();
    }
    return ch.GetPtr();
}

void GMvButtonCharacter::RecreateCharacters()
{
    if (!pDef) return;
    const uint8_t state = MouseStateFlag();
    for (unsigned i = 0; i < RecordCharacters.size(); ++i) {
        const uint8_t flags = pDef->Records[i].Flags;
        const bool wanted = (flags & (state | GMvButtonRecord::Mask_HitTest)) != 0;
        if (RecordCharacters[i] && !wanted)
            UnloadCharacterAtIndex(i);
        else if (!RecordCharacters[i] && wanted)
            CreateRecordCharacter(i);
    }
}

void GMvButtonCharacter::UnloadCharacterAtIndex(unsigned i)
{
    if (i >= RecordCharacters.size() || !RecordCharacters[i]) return;
    GPtr<GMvCharacter> ch = RecordCharacters[i];
    RecordCharacters[i] = nullptr;
    if (ch->IsScriptCharacter() && ch->OnUnloading()) ch->OnEventUnload();
    if (ch->GetParent() == this) ch->SetParent(nullptr);
}

void GMvButtonCharacter::OnEventUnload()
{
    for (unsigned i = 0; i < RecordCharacters.size(); ++i) UnloadCharacterAtIndex(i);
    GMvASCharacter::OnEventUnload();
}

void GMvButtonCharacter::Restart()
{
    MouseStateValue = Mouse_Up;
    RollOverCnt = 0;
    for (GPtr<GMvCharacter>& c : RecordCharacters)
        if (c) c->Restart();
    SetDirtyFlag();
}

// Events

void GMvButtonCharacter::PlaySound(int index)
{
    if (GMvButtonSoundDef* sound = pDef ? pDef->GetSoundDef() : nullptr) sound->Play(this, index);
}

bool GMvButtonCharacter::QueueConditionActions(uint32_t mask, unsigned key)
{
    GMvASCharacter* parent = GetParent();
    GMvSprite* clip = parent ? parent->ToSprite() : nullptr;
    if (!clip || !pDef) return false;
    GASEnvironment* env = GetASEnvironment();
    bool queued = false;
    for (const GMvButtonAction& action : pDef->ButtonActions) {
        const bool matches = (action.Conditions & mask) != 0 || (key > 0 && action.GetKeyCode() == key);
        if (!matches) continue;
        for (const GPtr<GASActionBufferData>& data : action.Actions) {
            if (!data || data->GetLength() == 0 || data->GetBufferPtr()[0] == 0) continue;
            GPtr<GASActionBuffer> buffer =
                GPtr<GASActionBuffer>::Adopt(new GASActionBuffer(env ? env->GetSC() : nullptr, data.GetPtr()));
            clip->AddActionBuffer(buffer.GetPtr(), Priority_Frame);
            queued = true;
        }
    }
    return queued;
}

bool GMvButtonCharacter::FindOwnMember(const char* name, GASValue* out) const
{
    if (!name || !*name) return false;
    GMvCharacterRoot* root = GetCharacterRoot();
    const GASObject* object = pASObject ? pASObject.GetPtr() : Get__proto__();
    if (!root || !object) return false;
    GASEnvironment* env = const_cast<GMvButtonCharacter*>(this)->GetASEnvironment();
    const GASString key = root->GetStringManager()->CreateString(name);
    return const_cast<GASObject*>(object)->GetMemberRaw(env ? env->GetSC() : nullptr, key, out);
}

bool GMvButtonCharacter::OnButtonEvent(const GMvEventId& id)
{
    if (!(CharFlags & Flag_Enabled)) return false;
    GPtr<GMvButtonCharacter> hold(this);
    bool result = false;
    if (id.RollOverCnt == 0) {
        int sound = -1;
        uint32_t mask = 0;
        unsigned key = 0;
        switch (id.Id) {
            case GMvEventId::Event_Press:
                MouseStateValue = Mouse_Down;
                sound = 2;
                mask = GMvButtonAction::OverUpToOverDown;
                break;
            case GMvEventId::Event_DragOver:
                MouseStateValue = Mouse_Down;
                mask = GMvButtonAction::OutDownToOverDown;
                break;
            case GMvEventId::Event_Release:
                MouseStateValue = Mouse_Over;
                sound = 3;
                mask = GMvButtonAction::OverDownToOverUp;
                break;
            case GMvEventId::Event_RollOver:
                MouseStateValue = Mouse_Over;
                sound = 1;
                mask = GMvButtonAction::IdleToOverUp;
                break;
            case GMvEventId::Event_ReleaseOutside:
                MouseStateValue = Mouse_Up;
                mask = GMvButtonAction::OutDownToIdle;
                break;
            case GMvEventId::Event_RollOut:
                MouseStateValue = Mouse_Up;
                sound = 0;
                mask = GMvButtonAction::OverUpToIdle;
                break;
            case GMvEventId::Event_DragOut:
                MouseStateValue = (CharFlags & Flag_TrackAsMenu) ? Mouse_Up : Mouse_Over;
                mask = GMvButtonAction::OverDownToOutDown;
                break;
            case GMvEventId::Event_KeyPress:
                key = id.ConvertToButtonKeyCode();
                break;
            default:
                break;
        }
        PlaySound(sound);
        RecreateCharacters();
        SetDirtyFlag();
        result = QueueConditionActions(mask, key);
    }
    GASValue handler;
    if (FindOwnMember(GASEventHandlerNameText(id), &handler)) {
        if (GMvSpriteRoot* host = GetHost()) host->QueueEvent(this, id, Priority_Frame);
        result = true;
    }
    return result;
}

bool GMvButtonCharacter::OnKeyEvent(const GMvEventId& id, int* keyMask)
{
    GPtr<GMvButtonCharacter> hold(this);
    GMvSpriteRoot* host = GetHost();
    const bool focused = host && host->IsClipKeyboardFocused(this) && host->IsFocusRectShown();
    GASValue handler;
    GASEnvironment* env = GetASEnvironment();
    if (focused && env && env->GetVersion() > 5 && FindOwnMember(GASEventHandlerNameText(id), &handler))
        host->QueueEvent(this, id, Priority_Frame);
    if (id.Id != GMvEventId::Event_KeyDown) return true;

    if (!keyMask || !(*keyMask & 1)) {
        const bool taken = OnButtonEvent(GMvEventId(GMvEventId::Event_KeyPress, id.KeyCode, id.AsciiCode));
        if (taken && keyMask) *keyMask |= 1;
    }
    if (focused && (id.KeyCode == 32 || id.KeyCode == 13) &&
        (IsFocusRectEnabled() || host->IsAlwaysEnableKeyboardPress())) {
        // The press's actions run before the release, without a nested
        // frame: the outer frame cycle keeps its input queue, its tab order
        // and its one frame per call.
        GMvEventId press(GMvEventId::Event_Press);
        GMvEventId release(GMvEventId::Event_Release);
        press.MouseIndex = release.MouseIndex = GMvEventId::NoMouse;
        unsigned previous = 0;
        const unsigned session = host->StartActionSession(&previous);
        OnButtonEvent(press);
        host->RestoreActionSession(previous);
        host->DoActionsForSession(session);
        OnButtonEvent(release);
    }
    return true;
}

bool GMvButtonCharacter::PropagateMouseEvent(const GMvEventId& id)
{
    GPtr<GMvButtonCharacter> hold(this);
    if (id.Id == GMvEventId::Event_MouseMove) DoMouseDrag();
    return OnEvent(id);
}

void GMvButtonCharacter::OnGettingKeyboardFocus()
{
    GMvSpriteRoot* host = GetHost();
    if (host && host->IsFocusRolloverDisabled()) return;
    GMvEventId e(GMvEventId::Event_RollOver);
    e.MouseIndex = GMvEventId::NoMouse;
    e.RollOverCnt = 0;
    OnButtonEvent(e);
}

bool GMvButtonCharacter::OnLosingKeyboardFocus(GMvASCharacter*, GMvFocusMovedType)
{
    GMvSpriteRoot* host = GetHost();
    if (host && !host->IsFocusRolloverDisabled() && host->IsFocusRectShown()) {
        GMvEventId e(GMvEventId::Event_RollOut);
        e.MouseIndex = GMvEventId::NoMouse;
        OnButtonEvent(e);
    }
    return true;
}

// Display

void GMvButtonCharacter::Display(GMvDisplayContext& context)
{
    if (!pDef || pDef->Records.empty()) return;
    const GMatrix2D* savedMatrix = context.pParentMatrix;
    const GRenderer::Cxform* savedCxform = context.pParentCxform;
    GMvResourceBinding* savedBinding = context.pResourceBinding;
    if (GMvSpriteRoot* host = GetHost())
        if (GMvResourceBinding* binding = host->GetResourceBinding(GetResourceMovieDef()))
            context.pResourceBinding = binding;

    GMatrix2D matrix = savedMatrix ? *savedMatrix : GMatrix2D();
    matrix.Prepend(Matrix);
    GRenderer::Cxform cxform = savedCxform ? *savedCxform : GRenderer::Cxform();
    cxform.Concatenate(Cxform);
    GRenderer* renderer = context.GetRenderer();
    const uint8_t state = MouseStateFlag();
    for (unsigned i = 0; i < RecordCharacters.size(); ++i) {
        const GMvButtonRecord& rec = pDef->Records[i];
        GMvCharacter* ch = RecordCharacters[i].GetPtr();
        // Hit-test-only records never draw.
        if (!ch || !(rec.Flags & state)) continue;
        context.pParentMatrix = &matrix;
        context.pParentCxform = &cxform;
        if (rec.pFilter) ch->SetFilters(*rec.pFilter);
        if (renderer) renderer->PushBlendMode(ch->GetBlendMode());
        ch->Display(context);
        if (renderer) renderer->PopBlendMode();
    }
    context.pResourceBinding = savedBinding;
    context.pParentMatrix = savedMatrix;
    context.pParentCxform = savedCxform;
    DoDisplayCallback();
}

// Bounds

GRect<float> GMvButtonCharacter::GetBoundsOfRecord(const GMatrix2D& m, unsigned i) const
{
    const GMvCharacter* ch = GetRecordCharacter(i);
    if (!ch) return GRect<float>(0, 0, 0, 0);
    GMatrix2D cm = m;
    cm.Prepend(ch->Matrix);
    return ch->GetBounds(cm);
}

GRect<float> GMvButtonCharacter::GetBoundsOfState(const GMatrix2D& m, ButtonState state) const
{
    GRect<float> r(0, 0, 0, 0);
    bool any = false;
    if (!pDef || unsigned(state) > 3) return r;
    const uint8_t flag = StateRecordFlags[state];
    for (unsigned i = 0; i < RecordCharacters.size(); ++i)
        if (pDef->Records[i].Flags & flag) ButtonUniteBounds(&r, &any, GetBoundsOfRecord(m, i));
    return r;
}

GRect<float> GMvButtonCharacter::GetBounds(const GMatrix2D& m) const
{
    GRect<float> r(0, 0, 0, 0);
    bool any = false;
    if (!pDef) return r;
    const uint8_t flag = MouseStateFlag();
    for (unsigned i = 0; i < RecordCharacters.size(); ++i)
        if (pDef->Records[i].Flags & flag) ButtonUniteBounds(&r, &any, GetBoundsOfRecord(m, i));
    return r;
}

GRect<float> GMvButtonCharacter::GetRectBounds(const GMatrix2D& m) const
{
    GRect<float> r(0, 0, 0, 0);
    bool any = false;
    for (const GPtr<GMvCharacter>& ch : RecordCharacters) {
        if (!ch) continue;
        GMatrix2D cm = m;
        cm.Prepend(ch->Matrix);
        ButtonUniteBounds(&r, &any, ch->GetRectBounds(cm));
    }
    return r;
}

GRect<float> GMvButtonCharacter::GetFocusRect() const
{
    // A button without hit-area records shows no focus frame.
    bool hitArea = false;
    if (pDef)
        for (const auto& record : pDef->Records) hitArea = hitArea || (record.Flags & StateRecordFlags[State_HitTest]);
    if (!hitArea) return GRect<float>(0, 0, 0, 0);
    const GMatrix2D identity;
    for (ButtonState s : {State_HitTest, State_Down, State_Over, State_Up}) {
        const GRect<float> r = GetBoundsOfState(identity, s);
        if (!ButtonRectIsEmpty(r)) return r;
    }
    return GetBounds(identity);
}

// Hit tests

bool GMvButtonCharacter::PointTestLocal(const GPoint<float>& p, uint8_t flags) const
{
    if (CharFlags & Flag_HitTestDisable) return false;
    if ((flags & 0x02) && !GetVisible()) return false;
    if (!(Flags & Flag_Scale9Grid)) {
        const GRect<float> b = GetBounds(GMatrix2D());
        if (!(p.x >= b.Left && p.x <= b.Right && p.y >= b.Top && p.y <= b.Bottom)) return false;
        if (!(flags & 0x01)) return true;
    }
    if (!pDef) return false;
    for (unsigned i = 0; i < RecordCharacters.size(); ++i) {
        const GMvButtonRecord& rec = pDef->Records[i];
        const GMvCharacter* ch = RecordCharacters[i].GetPtr();
        if (!(rec.Flags & GMvButtonRecord::Mask_HitTest) || rec.CharacterId == GMvButtonRecord::InvalidCharacterId ||
            !ch)
            continue;
        if ((flags & 0x02) && !ch->GetVisible()) continue;
        GPoint<float> q;
        ch->Matrix.TransformByInverse(&q, p);
        if (ch->PointTestLocal(q, flags)) return true;
    }
    return false;
}

GMvCharacter* GMvButtonCharacter::GetTopMostMouseEntity(const GPoint<float>& p, bool, const GMvCharacter* ignoreMe)
{
    if (!GetVisible() || this == ignoreMe || !pDef) return nullptr;
    GPoint<float> q;
    Matrix.TransformByInverse(&q, p);
    for (unsigned i = 0; i < RecordCharacters.size(); ++i) {
        const GMvButtonRecord& rec = pDef->Records[i];
        const GMvCharacter* ch = RecordCharacters[i].GetPtr();
        if (!(rec.Flags & GMvButtonRecord::Mask_HitTest) || rec.CharacterId == GMvButtonRecord::InvalidCharacterId ||
            !ch)
            continue;
        GPoint<float> r;
        ch->Matrix.TransformByInverse(&r, q);
        if (ch->PointTestLocal(r, 0x01)) return this;
    }
    return nullptr;
}

// Scale-9

void GMvButtonCharacter::SetScale9Grid(const GMvScale9Grid* grid)
{
    const bool changed = StoreScale9Grid(pScale9Grid, grid);
    SetDirtyFlag();
    if (changed) PropagateScale9GridExists();
}

void GMvButtonCharacter::PropagateScale9GridExists()
{
    const bool on = (Flags & Flag_Scale9Grid) || pScale9Grid;
    for (GPtr<GMvCharacter>& ch : RecordCharacters) {
        if (!ch) continue;
        ch->Flags = on ? uint8_t(ch->Flags | Flag_Scale9Grid) : uint8_t(ch->Flags & ~Flag_Scale9Grid);
        ch->PropagateScale9GridExists();
    }
}

// Visibility and advance

void GMvButtonCharacter::SetVisible(bool visible)
{
    CharFlags = visible ? (CharFlags | Flag_Visible) : (CharFlags & ~uint32_t(Flag_Visible));
    if (GMvSpriteRoot* host = GetHost()) {
        const bool was = (CharFlags & Flag_NoAdvanceGlobal) != 0;
        const bool now = !visible && host->IsNoInvisibleAdvance();
        CharFlags = now ? (CharFlags | Flag_NoAdvanceGlobal) : (CharFlags & ~uint32_t(Flag_NoAdvanceGlobal));
        const GMvASCharacter* parent = GetParent();
        if (was != now && !(parent && (parent->CharFlags & Flag_NoAdvanceGlobal))) PropagateNoAdvanceGlobalFlag();
    }
    SetDirtyFlag();
}

void GMvButtonCharacter::PropagateNoAdvanceGlobalFlag()
{
    for (GPtr<GMvCharacter>& ch : RecordCharacters) {
        if (!ch || !ch->IsScriptCharacter()) continue;
        auto* c = static_cast<GMvASCharacter*>(ch.GetPtr());
        c->CharFlags = (CharFlags & Flag_NoAdvanceGlobal) ? (c->CharFlags | Flag_NoAdvanceGlobal)
                                                          : (c->CharFlags & ~uint32_t(Flag_NoAdvanceGlobal));
        c->PropagateNoAdvanceGlobalFlag();
        if (GMvCharacterRoot* root = GetCharacterRoot()) root->ModifyOptimizedPlayList(c);
    }
    SetDirtyFlag();
}

void GMvButtonCharacter::PropagateNoAdvanceLocalFlag()
{
    for (GPtr<GMvCharacter>& ch : RecordCharacters) {
        if (!ch || !ch->IsScriptCharacter()) continue;
        auto* c = static_cast<GMvASCharacter*>(ch.GetPtr());
        c->CharFlags =
            (CharFlags & Flag_NoAdvance) ? (c->CharFlags | Flag_NoAdvance) : (c->CharFlags & ~uint32_t(Flag_NoAdvance));
        c->PropagateNoAdvanceLocalFlag();
        if (GMvCharacterRoot* root = GetCharacterRoot()) root->ModifyOptimizedPlayList(c);
    }
    SetDirtyFlag();
}

void GMvButtonCharacter::SetStateChangeFlags(uint8_t flags)
{
    GMvASCharacter::SetStateChangeFlags(flags);
    for (GPtr<GMvCharacter>& ch : RecordCharacters)
        if (ch) ch->SetStateChangeFlags(flags);
}

bool GMvButtonCharacter::IsTabable() const
{
    if (!GetVisible()) return false;
    if (CharFlags & Flag_TabEnabledDefined) return (CharFlags & Flag_TabEnabled) != 0;
    if (const GASObject* proto = Get__proto__()) {
        GMvCharacterRoot* root = GetCharacterRoot();
        GASEnvironment* env = const_cast<GMvButtonCharacter*>(this)->GetASEnvironment();
        GASValue v;
        if (root &&
            const_cast<GASObject*>(proto)->GetMemberRaw(env ? env->GetSC() : nullptr,
                                                        root->GetStringManager()->CreateString("tabEnabled"), &v) &&
            !v.IsUndefined() && v.GetType() != GASValue::UNSET)
            return v.ToBool(env);
    }
    return true;
}

int GMvButtonCharacter::GetCursorType() const
{
    if (!(CharFlags & Flag_Enabled)) return 0;
    // A script's own setting lands in the flags; otherwise the object or the
    // class answer, and without either the class default (a hand) holds.
    if (CharFlags & Flag_UseHandCursorDefined) return (CharFlags & Flag_UseHandCursor) ? 1 : 0;
    GASValue v;
    if (!FindOwnMember("useHandCursor", &v) || v.GetType() == GASValue::UNSET) return 1;
    return v.ToBool(const_cast<GMvButtonCharacter*>(this)->GetASEnvironment()) ? 1 : 0;
}

// Members

uint32_t GMvButtonCharacter::GetStandardMemberBitMask() const
{
    return ButtonMemberMask;
}

bool GMvButtonCharacter::GetStandardMember(StandardMember member, GASValue* value, bool fromAction) const
{
    if (GMvASCharacter::GetStandardMember(member, value, fromAction)) return true;
    GASEnvironment* env = const_cast<GMvButtonCharacter*>(this)->GetASEnvironment();
    if (member == M_scale9Grid) return GetScale9GridMember(value);
    if (member == M_hitTestDisable) {
        GASGlobalContext* gc = env ? env->GetGC() : nullptr;
        if (!gc || gc->GetExtensionsState() != GASGlobalContext::Extensions_On) return false;
        value->SetBool((CharFlags & Flag_HitTestDisable) != 0);
        return true;
    }
    return false;
}

bool GMvButtonCharacter::SetStandardMember(StandardMember member, const GASValue& newValue, bool fromAction)
{
    GASEnvironment* env = GetASEnvironment();
    GASValue value = newValue;
    // A watchpoint on the member sees the assignment first and may change it.
    if (member >= M_parent) {
        GASObject* object = GetButtonASObject();
        // Only a member the button has: others are ordinary members, whose
        // store calls the watcher.
        GASValue current;
        if (object && object->HasWatchpoints() && env && GetStandardMember(member, &current, false)) {
            GASValue result;
            if (object->InvokeWatchpoint(env, env->CreateConstString(GetStandardMemberName(member)), newValue, &result))
                value = result;
        }
    }
    if (GMvASCharacter::SetStandardMember(member, value, fromAction)) return true;
    if (member == M_scale9Grid) {
        if (!env || env->GetVersion() < 8) return false;
        GASObject* object = value.ToObject(env);
        if (object && object->GetObjectType() == Object_Rectangle) {
            GMvCharacterRoot* root = GetCharacterRoot();
            if (!root) return false;
            float twips[4] = {};
            const char* names[4] = {"x", "y", "width", "height"};
            for (int i = 0; i < 4; ++i) {
                GASValue v;
                object->GetMember(env, root->GetStringManager()->CreateString(names[i]), &v);
                const double n = v.ToNumber(env) * 20.0;
                twips[i] = std::isfinite(n) ? float(n) : 0.0f;
            }
            GMvScale9Grid grid;
            grid.x = twips[0];
            grid.y = twips[1];
            grid.Width = twips[2];
            grid.Height = twips[3];
            SetScale9Grid(&grid);
        } else {
            SetScale9Grid(nullptr);
        }
        return true;
    }
    if (member == M_hitTestDisable) {
        GASGlobalContext* gc = env ? env->GetGC() : nullptr;
        if (!gc || gc->GetExtensionsState() != GASGlobalContext::Extensions_On) return false;
        CharFlags =
            value.ToBool(env) ? (CharFlags | Flag_HitTestDisable) : (CharFlags & ~uint32_t(Flag_HitTestDisable));
        return true;
    }
    return false;
}

bool GMvButtonCharacter::GetMember(GASEnvironment* env, const GASString& name, GASValue* value)
{
    GASStringContext* sc = env ? env->GetSC() : nullptr;
    const StandardMember member = GetStandardMemberConstant(sc, name);
    if (member != M_InvalidMember && GetStandardMember(member, value, false)) return true;
    if (pASObject) return pASObject->GetMember(env, name, value);
    GASObject* proto = Get__proto__();
    GMvCharacterRoot* root = GetCharacterRoot();
    if (!root) return false;
    if (name == "__proto__") {
        if (!proto) return false;
        value->SetAsObject(proto);
        return true;
    }
    if (proto && proto->GetMember(env, name, value)) return true;
    if (env && env->GetGC() && name == "_global") {
        value->SetAsObject(env->GetGC()->GetGlobal());
        return true;
    }
    return false;
}

GASObject* GMvButtonCharacter::GetButtonASObject()
{
    if (pASObject) return pASObject.GetPtr();
    GASEnvironment* env = GetASEnvironment();
    GASGlobalContext* gc = env ? env->GetGC() : nullptr;
    if (!gc) return nullptr;
    pASObject = GPtr<GASObject>::Adopt(new (gc->GetHeap()) GASButtonObject(gc->GetCollector(), this));
    if (GASObject* proto = Get__proto__()) pASObject->Set__proto__(env->GetSC(), proto);
    return pASObject.GetPtr();
}
