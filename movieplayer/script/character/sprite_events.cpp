// Clip events: which events a clip queues and runs, clips that act as
// buttons, their part in keyboard focus and the tab order, and how scripts
// find a clip's members (standard members, its own script members, children
// by name, then class members).
#include "movieplayer/script/character/sprite.h"
#include "movieplayer/script/character/movieclip_object.h"
#include "movieplayer/script/as_global_context.h"

#include <cmath>

#include "movieplayer/loader/character_def.h"
#include "movieplayer/script/as_action_buffer.h"
#include "movieplayer/script/as_array_object.h"
#include "movieplayer/script/as_class_table.h"
#include "movieplayer/script/as_function_object.h"
#include "movieplayer/script/as_global_context.h"
#include "movieplayer/script/as_opcodes_timeline.h"

namespace {

// Press, release, release outside, roll over and out, drag over and out,
// key press.
constexpr uint32_t ButtonEventBits = 0x3FC00;

const char* const ButtonHandlerNames[] = {"onPress",    "onRelease",  "onReleaseOutside", "onRollOver",
                                          "onRollOut",  "onDragOver", "onDragOut"};

// Load, unload, initialize and construct run as special events.
bool IsSpecialClipEvent(uint32_t code)
{
    return code == GMvEventId::Event_Load || code == GMvEventId::Event_Unload ||
           code == GMvEventId::Event_Initialize || code == GMvEventId::Event_Construct;
}

uint8_t ToTriState(const GASValue& v, const GASEnvironment* env)
{
    if (v.GetType() == GASValue::UNDEFINED || v.GetType() == GASValue::UNSET) return 0;
    return v.ToBool(env) ? 1 : 2;
}

}  // namespace

void GMvSprite::SetClipEvents(const GMvSwfEventArray* events)
{
    pClipEvents = events;
    if (!events) return;
    GASEnvironment* env = GetASEnvironment();
    for (const GMvSwfEvent& e : *events) {
        if (e.Event.Id & ButtonEventBits) SetHasButtonHandlers(true);
        // A record of no code (or only End) attaches nothing.
        if (!e.pActions || e.ActionSize == 0 || e.pActions[0] == 0) continue;
        GPtr<GASActionBufferData> data = GPtr<GASActionBufferData>::Adopt(GASActionBufferData::CreateNew());
        if (!data || !data->SetBytes(e.pActions, e.ActionSize)) continue;
        GPtr<GASActionBuffer> buffer =
            GPtr<GASActionBuffer>::Adopt(new GASActionBuffer(env ? env->GetSC() : nullptr, data.GetPtr()));
        const auto kind = IsSpecialClipEvent(e.Event.Id) ? GASActionBuffer::Exec_SpecialEvent
                                                         : GASActionBuffer::Exec_Event;
        GPtr<GASAsFunctionObject> fn = GPtr<GASAsFunctionObject>::Adopt(
            new GASAsFunctionObject(env, buffer.GetPtr(), 0, buffer->GetLength(), nullptr, kind));
        SetClipEventHandlers(e.Event, GASValue(GASFunctionRef(fn.GetPtr())));
    }
}

bool GMvSprite::FindHandlerMember(GASEnvironment* env, const char* name, GASValue* out) const
{
    auto* self = const_cast<GMvSprite*>(this);
    GASObject* object = self->GetASObject();
    if (!object) object = Get__proto__();
    if (!object) return false;
    GASStringContext* sc = env ? env->GetSC() : nullptr;
    const std::optional<GASString> key = env ? std::optional<GASString>(env->CreateConstString(name)) : InternName(name);
    return key && object->GetMemberRaw(sc, *key, out);
}

bool GMvSprite::HasPlacedHandler(const GMvEventId& id) const
{
    // Key presses are attached per key.
    if (id.Id == GMvEventId::Event_KeyPress) return GMvASCharacter::HasClipEventHandler(id);
    return HasClipEventHandler(id.Id);
}

bool GMvSprite::HasEventHandler(const GMvEventId& id) const
{
    if (HasPlacedHandler(id)) return true;
    const char* name = GASEventHandlerNameText(id);
    if (!name || !*name) return false;
    GASValue v;
    return FindHandlerMember(const_cast<GMvSprite*>(this)->GetASEnvironment(), name, &v);
}

bool GMvSprite::OnEvent(const GMvEventId& id)
{
    const auto* spriteDef = (SpriteFlags & SpriteFlag_SpriteDefInstance) ? dynamic_cast<const GMvSpriteDef*>(pDef) : nullptr;
    if (spriteDef && spriteDef->GetButtonLabelFlags() != 0) {
        const unsigned labels = spriteDef->GetButtonLabelFlags();
        const char* label = nullptr;
        switch (id.Id) {
        case GMvEventId::Event_Press:
            if (labels & GMvSpriteDef::Label_Down) label = "_down";
            break;
        case GMvEventId::Event_Release:
        case GMvEventId::Event_RollOver:
        case GMvEventId::Event_DragOut:
            if (labels & GMvSpriteDef::Label_Over) label = "_over";
            break;
        case GMvEventId::Event_ReleaseOutside:
        case GMvEventId::Event_RollOut:
            if (labels & GMvSpriteDef::Label_Up) label = "_up";
            break;
        default:
            break;
        }
        if (label) GotoLabeledFrame(label, 0);
    }

    if (!HasPlacedHandler(id)) {
        const char* name = GASEventHandlerNameText(id);
        if (!name || !*name) return false;
        GASEnvironment* env = GetASEnvironment();
        GASValue v;
        if (!FindHandlerMember(env, name, &v)) return false;
        if (id.Id == GMvEventId::Event_KeyDown || id.Id == GMvEventId::Event_KeyUp) {
            // Key handler members hear keys only on the focused clip with its
            // rectangle shown, and never in old movies.
            const unsigned version = env ? env->GetVersion() : 0;
            if (version <= 5 || !pSpriteRoot || !pSpriteRoot->IsClipKeyboardFocused(this) ||
                !pSpriteRoot->IsFocusRectShown())
                return false;
        }
    }
    if (pSpriteRoot) pSpriteRoot->QueueEvent(this, id, Priority_Frame);
    return true;
}

bool GMvSprite::OnButtonEvent(const GMvEventId& id)
{
    if (!(CharFlags & Flag_Enabled) || Level >= 0) return false;
    if (OnEvent(id)) return false;
    GMvASCharacter* parent = GetParent();
    return parent ? parent->OnButtonEvent(id) : false;
}

bool GMvSprite::OnKeyEvent(const GMvEventId& id, int* keyMask)
{
    if (id.Id != GMvEventId::Event_KeyDown) return OnEvent(id);
    bool result = OnEvent(id);
    const uint8_t buttonKey = id.ConvertToButtonKeyCode();
    if (keyMask && !(*keyMask & 1) && buttonKey != 0) {
        result = OnEvent(GMvEventId(GMvEventId::Event_KeyPress, int16_t(buttonKey)));
        if (result) *keyMask |= 1;
    }
    if (pSpriteRoot && pSpriteRoot->IsClipKeyboardFocused(this) && pSpriteRoot->IsFocusRectShown() &&
        (id.KeyCode == 13 || id.KeyCode == 32) &&
        (IsFocusRectEnabled() || pSpriteRoot->IsAlwaysEnableKeyboardPress())) {
        GMvEventId press(GMvEventId::Event_Press);
        GMvEventId release(GMvEventId::Event_Release);
        press.KeyCode = release.KeyCode = id.KeyCode;
        OnEvent(press);
        OnEvent(release);
    }
    return result;
}

bool GMvSprite::PropagateKeyEvent(const GMvEventId& id, int* keyMask)
{
    GPtr<GMvSprite> hold(this);
    if (!GetVisible()) return false;
    DisplayList.PropagateKeyEvent(id, keyMask);
    return OnKeyEvent(id, keyMask);
}

bool GMvSprite::PropagateMouseEvent(const GMvEventId& id)
{
    GPtr<GMvSprite> hold(this);
    if (id.Id == GMvEventId::Event_MouseMove) DoMouseDrag();
    if (!GetVisible()) return false;
    DisplayList.PropagateMouseEvent(id);
    return OnEvent(id);
}

// Button-like behaviour

bool GMvSprite::ActsAsButton() const
{
    if (Level >= 0 || !(CharFlags & Flag_Enabled)) return false;
    if (ButtonHandlers) return true;
    const GASObject* object = GetASObject();
    if (object && object->GetObjectType() == Object_MovieClipObject)
        return static_cast<const GASMovieClipObject*>(object)->ActsAsButton();
    // No script object to track handlers: what the prototype holds decides.
    GASEnvironment* env = const_cast<GMvSprite*>(this)->GetASEnvironment();
    for (const char* name : ButtonHandlerNames) {
        GASValue v;
        if (FindHandlerMember(env, name, &v)) return true;
    }
    return false;
}

const GASObject* GMvSprite::GetASObject() const
{
    return const_cast<GMvSprite*>(this)->GetASObject();
}

GASObject* GMvSprite::GetASObject()
{
    if (pASObject) return pASObject.GetPtr();
    GASEnvironment* env = GetASEnvironment();
    GASGlobalContext* gc = env ? env->GetGC() : nullptr;
    if (!gc) return nullptr;
    GASStringContext* sc = env->GetSC();
    pASObject = GPtr<GASObject>::Adopt(new (gc->GetHeap()) GASMovieClipObject(sc, this));
    if (!pASObject) return nullptr;
    GPtr<GASObject> proto(Get__proto__());
    if (!proto) proto = gc->GetActualPrototype(env, GASBuiltin_MovieClip);
    GMvASCharacter::Set__proto__(sc, proto.GetPtr());
    return pASObject.GetPtr();
}

void GMvSprite::CloneInternalData(const GMvASCharacter* source)
{
    GMvASCharacter::CloneInternalData(source);
    if (const GMvSprite* clip = source ? source->ToSprite() : nullptr; clip && clip->ActsAsButton())
        SetHasButtonHandlers(true);
    SetDirtyFlag();
}

int GMvSprite::GetCursorType() const
{
    if (!ActsAsButton()) return 0;
    GASEnvironment* env = const_cast<GMvSprite*>(this)->GetASEnvironment();
    GASValue v;
    const std::optional<GASString> name =
        env ? std::optional<GASString>(env->CreateConstString("useHandCursor")) : InternName("useHandCursor");
    if (!name || !const_cast<GMvSprite*>(this)->GetMemberRaw(env ? env->GetSC() : nullptr, *name, &v)) return 1;
    if (v.IsUndefined()) return 0;
    return v.ToBool(env) ? 1 : 0;
}

// Focus and tab order

void GMvSprite::OnGettingKeyboardFocus()
{
    if (ActsAsButton() && !(pSpriteRoot && pSpriteRoot->IsFocusRolloverDisabled()))
        OnButtonEvent(GMvEventId(GMvEventId::Event_RollOver));
}

bool GMvSprite::OnLosingKeyboardFocus(GMvASCharacter*, GMvFocusMovedType)
{
    if (ActsAsButton() && pSpriteRoot && pSpriteRoot->IsFocusRectShown() && !pSpriteRoot->IsFocusRolloverDisabled())
        OnButtonEvent(GMvEventId(GMvEventId::Event_RollOut));
    return true;
}

bool GMvSprite::IsFocusEnabled() const
{
    if (FocusEnabled == 1) return true;
    if (FocusEnabled == 2) return ActsAsButton();
    GASValue v;
    if (Get__proto__() && FindHandlerMember(const_cast<GMvSprite*>(this)->GetASEnvironment(), "focusEnabled", &v) &&
        !v.IsUndefined())
        return v.ToBool(nullptr);
    return ActsAsButton();
}

bool GMvSprite::IsTabable() const
{
    if (!GetVisible()) return false;
    if (CharFlags & Flag_TabEnabledDefined) return (CharFlags & Flag_TabEnabled) != 0;
    GASValue v;
    GASEnvironment* env = const_cast<GMvSprite*>(this)->GetASEnvironment();
    if (Get__proto__() && FindHandlerMember(env, "tabEnabled", &v) && !v.IsUndefined()) return v.ToBool(env);
    if (ActsAsButton()) return true;
    return TabIndex > 0;
}

void GMvSprite::FillTabableArray(std::vector<GPtr<GMvASCharacter>>* array, bool* tabIndexFound, bool inclFocusEnabled,
                                 const GASValue* tabChildren)
{
    if (!array || !tabIndexFound || DisplayList.GetCount() == 0) return;
    // Script run by no one here, but children may go while we walk: hold
    // the script children as they stand. A clip of shapes alone adds
    // nothing, so it asks its prototype nothing either.
    std::vector<GPtr<GMvASCharacter>> children;
    for (unsigned i = 0; i < DisplayList.GetCount(); ++i) {
        GMvCharacter* c = DisplayList.GetCharacter(i);
        if (c && c->IsScriptCharacter() && c->GetVisible()) children.emplace_back(static_cast<GMvASCharacter*>(c));
    }
    if (children.empty()) return;
    uint8_t inherited = tabChildren ? (tabChildren->ToBool(nullptr) ? 1 : 2) : 0;
    if (TabChildren == 0 && inherited == 0) {
        GASEnvironment* env = GetASEnvironment();
        GASValue v;
        if (env && Get__proto__() &&
            Get__proto__()->GetMemberRaw(env->GetSC(), env->CreateConstString("tabChildren"), &v) &&
            !v.IsUndefined())
            inherited = v.ToBool(env) ? 1 : 2;
    }
    if (TabChildren == 2 || inherited == 2) return;
    const GASValue passOn(inherited == 1);
    for (const GPtr<GMvASCharacter>& c : children) {
        if (!c->GetVisible()) continue;
        GMvASCharacter* child = c.GetPtr();
        if (child->TabIndex > 0 && !*tabIndexFound) {
            array->clear();
            *tabIndexFound = true;
        }
        if ((child->IsTabable() || (inclFocusEnabled && child->IsFocusEnabled())) &&
            (!*tabIndexFound || child->TabIndex > 0))
            array->emplace_back(child);
        child->FillTabableArray(array, tabIndexFound, inclFocusEnabled, inherited ? &passOn : nullptr);
    }
}

// Members

bool GMvSprite::GetMember(GASEnvironment* env, const GASString& name, GASValue* value)
{
    if (!value) return false;
    GASStringContext* sc = env ? env->GetSC() : nullptr;
    const StandardMember member = GetStandardMemberConstant(sc, name);
    if (member != M_InvalidMember) {
        // A child named like a member is read in its place; a store still
        // sets the member.
        if (GMvCharacter* child = DisplayList.GetCharacterByName(name.ToCStr(), env ? env->GetVersion() : 8)) {
            value->SetAsCharacter(static_cast<GMvASCharacter*>(child));
            return true;
        }
        if (GetStandardMember(member, value, false)) return true;
        if (member == M_version && Level >= 0) {
            if (env)
                value->SetString(env->CreateString("LINUX 8,0,0,0"));
            else if (GetCharacterRoot())
                value->SetString(GetCharacterRoot()->GetStringManager()->CreateString("LINUX 8,0,0,0"));
            else
                return false;
            return true;
        }
        if (member == M_transform && env) {
            // A fresh Transform bound to the clip, once its class exists.
            const GASGlobalContext* gc = env->GetGC();
            const GASScriptClassTable* classes = gc ? gc->GetClassTable() : nullptr;
            if (classes && classes->CreateTransform) {
                GPtr<GASObject> transform = GPtr<GASObject>::Adopt(classes->CreateTransform(env, this));
                if (transform) {
                    value->SetAsObject(transform.GetPtr());
                    return true;
                }
            }
        }
    }
    if (GASObject::IsBuiltinName(sc, name, GASBuiltin___proto__, false)) {
        if (GASObject* proto = Get__proto__()) {
            value->SetAsObject(proto);
            return true;
        }
    }
    // Members stored on the script object itself hide children of the same
    // name; inherited ones do not.
    if (GPtr<GASObject> object = GPtr<GASObject>(GetASObject())) {
        GPtr<GASObject> proto(object->Get__proto__());
        object->Set__proto__(sc, nullptr);
        const bool found = env ? object->GetMember(env, name, value) : object->GetMemberRaw(sc, name, value);
        object->Set__proto__(sc, proto.GetPtr());
        if (found) return true;
    }
    const unsigned version = env ? env->GetVersion() : 8;
    // Later movies find a level before a child of the level's name.
    if (version >= GMvLaterMovieVersion && name.ToCStr()[0] == '_' && CheckGlobalAndLevels(env, name, value) == 1)
        return true;
    if (GMvCharacter* child = DisplayList.GetCharacterByName(name.ToCStr(), version)) {
        value->SetAsCharacter(static_cast<GMvASCharacter*>(child));
        return true;
    }
    if (GASObject* proto = Get__proto__()) {
        if (env ? proto->GetMember(env, name, value) : proto->GetMemberRaw(sc, name, value)) return true;
    }
    if (name.ToCStr()[0] == '_' && CheckGlobalAndLevels(env, name, value) == 1) return true;
    return GetMemberDefault(env, member, value);
}

bool GMvSprite::GetMemberDefault(GASEnvironment* env, StandardMember member, GASValue* value) const
{
    // Members newer movies read on every clip when no script stored them.
    if (GetClipVersion() < GMvClipDefaultsVersion) return false;
    switch (member) {
    case M_cacheAsBitmap:
        value->SetBool(false);
        return true;
    case M_filters: {
        // A fresh list each time, as filters are read as copies.
        GASGlobalContext* gc = env ? env->GetGC() : nullptr;
        if (!gc) return false;
        GPtr<GASArrayObject> list = GPtr<GASArrayObject>::Adopt(new (gc->GetHeap()) GASArrayObject(env));
        if (!list) return false;
        value->SetAsObject(list.GetPtr());
        return true;
    }
    default:
        return false;
    }
}

void GMvSprite::VisitMembers(GASStringContext* sc, MemberVisitor* visitor, unsigned visitFlags,
                             const GASObjectInterface* instance) const
{
    if (!visitor) return;
    if (visitFlags & VisitMember_ChildClips) {
        for (unsigned i = 0; i < DisplayList.GetCount(); ++i) {
            GMvCharacter* c = DisplayList.GetCharacter(i);
            if (!c || !c->IsScriptCharacter()) continue;
            auto* child = static_cast<GMvASCharacter*>(c);
            GMvCharacterHandle* handle = child->CreateCharacterHandle();
            if (!handle || handle->GetName().IsEmpty()) continue;
            visitor->Visit(handle->GetName(), GASValue(child), 0);
        }
    }
    // Tab members once stored are listed as members are.
    if (sc && (CharFlags & Flag_TabEnabledStored)) visitor->Visit(sc->CreateConstString("tabEnabled"), TabEnabledValue, 0);
    if (sc && (CharFlags & Flag_TabChildrenStored))
        visitor->Visit(sc->CreateConstString("tabChildren"), TabChildrenValue, 0);
    GMvASCharacter::VisitMembers(sc, visitor, visitFlags, instance);
}

bool GMvSprite::GetStandardMember(StandardMember member, GASValue* value, bool fromAction) const
{
    // Newer movies read trackAsMenu through to the script object until a
    // script stores it.
    if (member == M_trackAsMenu && !(CharFlags & Flag_TrackAsMenuStored) &&
        GetClipVersion() >= GMvClipDefaultsVersion)
        return false;
    if (GMvASCharacter::GetStandardMember(member, value, fromAction)) return true;
    if (!value || (fromAction && member > M_LastPropertyActionMember)) return false;
    switch (member) {
    case M_currentframe:
        // A clip made empty has no frame to be on.
        value->SetInt(IsMadeEmpty() ? 0 : int(CurrentFrame + 1));
        return true;
    case M_totalframes:
        value->SetInt(int(GetFrameCount()));
        return true;
    case M_framesloaded:
        value->SetInt(int(GetLoadingFrame()));
        return true;
    case M_lockroot:
        value->SetBool((SpriteFlags & SpriteFlag_LockRoot) != 0);
        return true;
    case M_focusEnabled:
        // Whatever was stored reads back as it is.
        *value = FocusEnabledValue;
        return true;
    case M_tabChildren:
        *value = TabChildrenValue;
        return true;
    case M_hitArea:
        if (GMvSprite* hitArea = GetHitArea()) {
            value->SetAsCharacter(hitArea);
            return true;
        }
        value->SetUndefined();
        return false;
    case M_hitTestDisable: {
        GASEnvironment* env = const_cast<GMvSprite*>(this)->GetASEnvironment();
        const GASGlobalContext* gc = env ? env->GetGC() : nullptr;
        if (!gc || gc->GetExtensionsState() != GASGlobalContext::Extensions_On) return false;
        value->SetBool((CharFlags & Flag_HitTestDisable) != 0);
        return true;
    }
    case M_scale9Grid:
        return GetScale9GridMember(value);
    default:
        return false;
    }
}

bool GMvSprite::SetStandardMember(StandardMember member, const GASValue& value, bool fromAction)
{
    GASEnvironment* env = GetASEnvironment();
    GASValue v = value;
    if (member > M_LastPropertyActionMember && !fromAction) {
        GASObject* object = GetASObject();
        // Only a member the clip has: another class's (a text field's
        // "variable") is an ordinary member, whose store calls the watcher.
        GASValue current;
        if (object && object->HasWatchpoints() && env && GetStandardMember(member, &current, false)) {
            GASValue result;
            if (object->InvokeWatchpoint(env, env->CreateConstString(GetStandardMemberName(member)), value, &result))
                v = result;
        }
    }
    if (GMvASCharacter::SetStandardMember(member, v, fromAction)) return true;
    if (fromAction && member > M_LastPropertyActionMember) return false;
    switch (member) {
    case M_currentframe:
    case M_totalframes:
    case M_framesloaded:
        return true;
    case M_lockroot:
        if (v.ToBool(env))
            SpriteFlags |= SpriteFlag_LockRoot;
        else
            SpriteFlags &= uint8_t(~SpriteFlag_LockRoot);
        return true;
    case M_focusEnabled:
        FocusEnabled = ToTriState(v, env);
        FocusEnabledValue = FocusEnabled ? v : GASValue();
        return true;
    case M_tabChildren:
        TabChildren = ToTriState(v, env);
        TabChildrenValue = TabChildren ? v : GASValue();
        CharFlags |= Flag_TabChildrenStored;
        return true;
    case M_hitArea:
        if (GMvASCharacter* ch = v.IsCharacter() ? v.ToASCharacter(env) : nullptr; ch && ch->ToSprite()) {
            SetHitArea(ch->ToSprite());
            return true;
        }
        SetHitArea(nullptr);
        return false;
    case M_hitTestDisable: {
        const GASGlobalContext* gc = env ? env->GetGC() : nullptr;
        if (!gc || gc->GetExtensionsState() != GASGlobalContext::Extensions_On) return false;
        CharFlags = v.ToBool(env) ? (CharFlags | Flag_HitTestDisable) : (CharFlags & ~uint32_t(Flag_HitTestDisable));
        return true;
    }
    case M_scale9Grid: {
        if (!env || env->GetVersion() < 8) return false;
        GASObject* object = v.ToObject(env);
        if (!object || object->GetObjectType() != Object_Rectangle) {
            SetScale9Grid(nullptr);
            return true;
        }
        float twips[4] = {};
        const char* names[4] = {"x", "y", "width", "height"};
        for (int i = 0; i < 4; ++i) {
            GASValue n;
            object->GetMember(env, env->CreateString(names[i]), &n);
            const double t = n.ToNumber(env) * 20.0;
            // Grids are floats: what no float holds counts as 0.
            twips[i] = std::isfinite(t) && std::fabs(t) < 1e30 ? float(t) : 0.0f;
        }
        GMvScale9Grid grid;
        grid.x = twips[0];
        grid.y = twips[1];
        grid.Width = twips[2];
        grid.Height = twips[3];
        SetScale9Grid(&grid);
        MarkDirty();
        return true;
    }
    default:
        return false;
    }
}
