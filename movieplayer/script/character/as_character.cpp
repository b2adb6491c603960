#include "movieplayer/script/character/as_character.h"

#include <cmath>
#include <cstring>
#include <strings.h>

#include "movieplayer/kernel/memory_heap.h"
#include "movieplayer/renderer/scale9_grid.h"
#include "movieplayer/script/as_global_context.h"
#include "movieplayer/script/as_string_manager.h"
#include "movieplayer/script/character/sprite.h"


// Handles

namespace {
// A character's handle lives on the character's heap, the movie's, so that
// the movie's memory limit counts it.
GMemoryHeap* HeapOf(const void* owner)
{
    GMemoryHeap* heap = GMemoryHeap::GetAllocHeap(owner);
    return heap ? heap : GMemory::pGlobalHeap;
}
}  // namespace

GMvCharacterHandle::GMvCharacterHandle(const GASString& name, GMvASCharacter* parent, GMvASCharacter* character,
                                       GMvCharacterRoot* root)
    : pCharacter(character), pRoot(root), Name(name), NamePath(MakeNamePath(name, parent)), OriginalName(name)
{
}

GASString GMvCharacterHandle::MakeNamePath(const GASString& name, GMvASCharacter* parent)
{
    if (!parent) return name;
    std::string path;
    parent->GetAbsolutePath(&path);
    path += '.';
    path.append(name.ToCStr(), name.GetSize());
    return name.GetManager()->CreateString(path.c_str(), unsigned(path.size()));
}

GMvASCharacter* GMvCharacterHandle::ResolveCharacter() const
{
    return pCharacter ? pCharacter : ForceResolveCharacter();
}

GMvASCharacter* GMvCharacterHandle::ForceResolveCharacter() const
{
    if (!pRoot || NamePath.IsEmpty()) return nullptr;
    return pRoot->FindTarget(NamePath);
}

void GMvCharacterHandle::ChangeName(const GASString& name, GMvASCharacter* parent)
{
    Name = name;
    NamePath = MakeNamePath(name, parent);
}

void GMvCharacterHandle::ResetName()
{
    Name = GASString(Name.GetManager()->GetEmptyStringNode());
    NamePath = Name;
}

// Script characters

GMvASCharacter::GMvASCharacter(GMvMovieDefImpl* movieDef, GMvCharacterRoot* root, GMvASCharacter* parent,
                               int objectType, uint32_t id)
    : GMvCharacter(parent, id), pMovieDef(movieDef), pRoot(root), Type(objectType)
{
    Flags = uint8_t(Flags | Flag_ScriptCharacter);
}

bool GMvASCharacter::StoreScale9Grid(std::unique_ptr<GMvScale9Grid>& slot, const GMvScale9Grid* grid)
{
    const bool had = slot != nullptr;
    if (grid) {
        if (!slot) slot = std::make_unique<GMvScale9Grid>();
        *slot = *grid;
        Flags = uint8_t(Flags | Flag_Scale9Grid);
    } else {
        slot.reset();
        Flags = uint8_t(Flags & ~Flag_Scale9Grid);
    }
    return had != (grid != nullptr);
}

GMvASCharacter::~GMvASCharacter()
{
    if (pHandle && pHandle->GetCharacter() == this) pHandle->ReleaseCharacter();
}

// The parent's display list indexes its children by name.
void GMvASCharacter::PayForWork(uint64_t units) const
{
    GASEnvironment* env = GetASEnvironment();
    if (GASGlobalContext* gc = env ? env->GetGC() : nullptr) gc->GetExecutionGuard().PayForWork(units);
}

void GMvASCharacter::NoteNameChanged()
{
    if (GMvASCharacter* parent = GetParent())
        if (GMvSprite* sprite = parent->ToSprite()) sprite->GetDisplayList().OnNameChanged(this);
}

GMvCharacterHandle* GMvASCharacter::CreateCharacterHandle() const
{
    if (pHandle) return pHandle.GetPtr();
    if (!pRoot) return nullptr;
    auto* self = const_cast<GMvASCharacter*>(this);
    if (Type == Object_Sprite && (Flags & Flag_Unloaded)) {
        // A clip that has gone gets no fresh name.
        GASString empty(pRoot->GetStringManager()->GetEmptyStringNode());
        pHandle =
            GPtr<GMvCharacterHandle>::Adopt(new (HeapOf(this)) GMvCharacterHandle(empty, nullptr, nullptr, pRoot));
    } else {
        pHandle = GPtr<GMvCharacterHandle>::Adopt(
            new (HeapOf(this)) GMvCharacterHandle(pRoot->CreateNewInstanceName(), GetParent(), self, pRoot));
        self->NoteNameChanged();
    }
    return pHandle.GetPtr();
}

std::optional<GASString> GMvASCharacter::GetName() const
{
    if (GMvCharacterHandle* h = CreateCharacterHandle()) return h->GetName();
    return std::nullopt;
}

std::optional<GASString> GMvASCharacter::GetOriginalName() const
{
    if (GMvCharacterHandle* h = CreateCharacterHandle()) return h->GetOriginalName();
    return std::nullopt;
}

// Name lookups in display lists must not hand out generated names as a side
// effect: only a name already given or made counts.
const char* GMvASCharacter::GetCharacterName()
{
    return pHandle ? pHandle->GetName().ToCStr() : "";
}

void GMvASCharacter::SetName(const GASString& name)
{
    if (!name.IsEmpty()) CharFlags &= ~uint32_t(Flag_GeneratedName);
    if (pHandle)
        pHandle->ChangeName(name, GetParent());
    else
        pHandle =
            GPtr<GMvCharacterHandle>::Adopt(new (HeapOf(this)) GMvCharacterHandle(name, GetParent(), this, pRoot));
    NoteNameChanged();
}

void GMvASCharacter::SetOriginalName(const GASString& name)
{
    SetName(name);
    pHandle->SetOriginalName(name);
}

void GMvASCharacter::MoveNameHandle(GMvASCharacter* from)
{
    if (!from || from == this) return;
    GPtr<GMvCharacterHandle> handle = from->pHandle;
    from->pHandle = nullptr;
    if (pHandle && pHandle.GetPtr() != handle.GetPtr() && pHandle->GetCharacter() == this) pHandle->ReleaseCharacter();
    if (handle) handle->SetCharacter(this);
    pHandle = handle;
    from->NoteNameChanged();
    NoteNameChanged();
}

// Built from the top down without recursion: nesting comes from movies.
void GMvASCharacter::GetAbsolutePath(std::string* out) const
{
    out->clear();
    std::vector<const GMvASCharacter*> chain;
    for (const GMvASCharacter* c = this; c; c = c->GetParent()) chain.push_back(c);
    const GMvASCharacter* top = chain.back();
    if (const GMvSprite* sprite = top->ToSprite()) {
        *out = "_level";
        *out += std::to_string(sprite->GetLevel());
    }
    for (size_t i = chain.size() - 1; i-- > 0;) {
        *out += '.';
        if (GMvCharacterHandle* h = chain[i]->CreateCharacterHandle())
            out->append(h->GetName().ToCStr(), h->GetName().GetSize());
    }
}

// Object interface

bool GMvASCharacter::SetMember(GASEnvironment* env, const GASString& name, const GASValue& value,
                               const GASPropFlags& flags)
{
    GASStringContext* sc = env ? env->GetSC() : nullptr;
    const StandardMember member = GetStandardMemberConstant(sc, name);
    if (member != M_InvalidMember && SetStandardMember(member, value, false)) return true;
    if ((member == M_topmostLevel || member == M_noAdvance) && ExtensionsOn(env)) {
        const bool on = value.ToBool(env);
        if (member == M_topmostLevel)
            SetTopmostLevel(on);
        else
            SetNoAdvance(on);
    }
    if (value.GetType() != GASValue::UNSET && GASObject::IsBuiltinName(sc, name, GASBuiltin___proto__, false))
        Set__proto__(sc, value.ToObject(env));
    GPtr<GASObject> object(GetASObject());
    return object ? object->SetMember(env, name, value, flags) : false;
}

bool GMvASCharacter::GetScale9GridMember(GASValue* value) const
{
    GASEnvironment* env = const_cast<GMvASCharacter*>(this)->GetASEnvironment();
    if (!env || env->GetVersion() < 8) return false;
    const GMvScale9Grid* grid = GetScale9Grid();
    if (!grid) {
        value->SetUndefined();
        return true;
    }
    GASGlobalContext* gc = env->GetGC();
    GASObject* proto = gc ? gc->GetActualPrototype(env, GASBuiltin_Rectangle) : nullptr;
    GPtr<GASObject> rect = GPtr<GASObject>::Adopt(new GASObject(env->GetSC(), proto));
    const struct {
        const char* Name;
        float Twips;
    } fields[] = {{"x", grid->x}, {"y", grid->y}, {"width", grid->Width}, {"height", grid->Height}};
    for (const auto& f : fields) rect->SetMember(env, env->CreateString(f.Name), GASValue(double(f.Twips) / 20.0));
    value->SetAsObject(rect.GetPtr());
    return true;
}

bool GMvASCharacter::ExtensionsOn(const GASEnvironment* env)
{
    const GASGlobalContext* gc = env ? env->GetGC() : nullptr;
    return gc && gc->GetExtensionsState() == GASGlobalContext::Extensions_On;
}

void GMvASCharacter::SetTopmostLevel(bool on)
{
    Flags = on ? uint8_t(Flags | Flag_TopmostLevel) : uint8_t(Flags & ~Flag_TopmostLevel);
    if (!pRoot) return;
    if (on)
        pRoot->AddTopmostLevelCharacter(this);
    else
        pRoot->RemoveTopmostLevelCharacter(this);
}

void GMvASCharacter::SetNoAdvance(bool on)
{
    if (((CharFlags & Flag_NoAdvance) != 0) != on) SetFlag(Flag_NoAdvance, on);
    if (pRoot) pRoot->ModifyOptimizedPlayList(this);
    // Under a parent that stops advancing itself the children already
    // follow the parent.
    const GMvASCharacter* parent = GetParent();
    if (!parent || !(parent->CharFlags & Flag_NoAdvance)) PropagateNoAdvanceLocalFlag();
}

bool GMvASCharacter::FindMember(GASStringContext* sc, const GASString& name, GASMember* out)
{
    GPtr<GASObject> object(GetASObject());
    return object ? object->FindMember(sc, name, out) : false;
}

bool GMvASCharacter::DeleteMember(GASStringContext* sc, const GASString& name)
{
    const StandardMember member = GetStandardMemberConstant(sc, name);
    // A deleted focusEnabled reads undefined, as never stored.
    if (member == M_focusEnabled) return SetStandardMember(member, GASValue(), false);
    if (HasOwnStandardMember(member)) {
        if (member != M_useHandCursor) return false;
        CharFlags &= ~uint32_t(Flag_UseHandCursor | Flag_UseHandCursorDefined);
        return true;
    }
    GPtr<GASObject> object(GetASObject());
    return object ? object->DeleteMember(sc, name) : false;
}

bool GMvASCharacter::SetMemberFlags(GASStringContext* sc, const GASString& name, uint16_t flags)
{
    GPtr<GASObject> object(GetASObject());
    return object ? object->SetMemberFlags(sc, name, flags) : false;
}

void GMvASCharacter::VisitMembers(GASStringContext* sc, MemberVisitor* visitor, unsigned visitFlags,
                                  const GASObjectInterface*) const
{
    GPtr<GASObject> object(const_cast<GASObject*>(GetASObject()));
    if (object) object->VisitMembers(sc, visitor, visitFlags, this);
}

bool GMvASCharacter::HasMember(GASStringContext* sc, const GASString& name, bool includePrototypes)
{
    if (HasOwnStandardMember(GetStandardMemberConstant(sc, name))) return true;
    GPtr<GASObject> object(GetASObject());
    return object ? object->HasMember(sc, name, includePrototypes) : false;
}

bool GMvASCharacter::SetMemberRaw(GASStringContext*, const GASString& name, const GASValue& value,
                                  const GASPropFlags& flags)
{
    return SetMember(GetASEnvironment(), name, value, flags);
}

bool GMvASCharacter::GetMemberRaw(GASStringContext*, const GASString& name, GASValue* out)
{
    return GetMember(GetASEnvironment(), name, out);
}

void GMvASCharacter::Set__proto__(GASStringContext* sc, GASObject* prototype)
{
    GPtr<GASObject> object(GetASObject());
    if (object) object->Set__proto__(sc, prototype);
    pProto = prototype;
}

bool GMvASCharacter::InstanceOf(GASEnvironment* env, const GASObject* prototype, bool includeInterfaces) const
{
    GPtr<GASObject> object(const_cast<GASObject*>(GetASObject()));
    return object ? object->InstanceOf(env, prototype, includeInterfaces) : false;
}

bool GMvASCharacter::Watch(GASStringContext* sc, const GASString& name, const GASFunctionRef& fn,
                           const GASValue& data)
{
    GPtr<GASObject> object(GetASObject());
    return object ? object->Watch(sc, name, fn, data) : false;
}

bool GMvASCharacter::Unwatch(GASStringContext* sc, const GASString& name)
{
    GPtr<GASObject> object(GetASObject());
    return object ? object->Unwatch(sc, name) : false;
}

void GMvASCharacter::SetProtoToPrototypeOf(GASObjectInterface* ctor)
{
    GASEnvironment* env = GetASEnvironment();
    if (!ctor || !env) return;
    GASValue proto;
    if (ctor->GetMemberRaw(env->GetSC(), env->GetBuiltin(GASBuiltin_prototype), &proto))
        Set__proto__(env->GetSC(), proto.ToObject(env));
}

// Visibility and focus

void GMvASCharacter::SetVisible(bool visible)
{
    SetFlag(Flag_Visible, visible);
    SetDirtyFlag();
}

void GMvASCharacter::OnHiddenByScript()
{
    // A level's root is its own sprite; any other character asks its clip.
    GMvSprite* clip = ToSprite();
    if (!clip && GetParent()) clip = GetParent()->ToSprite();
    GMvSpriteRoot* root = clip ? clip->GetSpriteRoot() : nullptr;
    if (root && root->IsClipKeyboardFocused(this)) root->ReleaseFocusOf(this);
}

void GMvASCharacter::UpdateAlphaFlag()
{
    const float mul = Cxform.M[GRenderer::Cxform::A][0];
    const float add = Cxform.M[GRenderer::Cxform::A][1];
    SetFlag(Flag_Transparent, std::fabs(mul) < 0.001f && std::fabs(add) < 1.0f);
}

GMvASCharacter* GMvASCharacter::GetASRootMovie(bool) const
{
    const GMvASCharacter* c = this;
    while (c->GetParent()) c = c->GetParent();
    return const_cast<GMvASCharacter*>(c);
}

bool GMvASCharacter::IsFocusRectEnabled() const
{
    if (CharFlags & Flag_FocusRectDefined) return (CharFlags & Flag_FocusRect) != 0;
    const GMvASCharacter* root = GetASRootMovie(true);
    return root == this || root->IsFocusRectEnabled();
}

// Geometry

void GMvASCharacter::SetAcceptAnimMoves(bool accept)
{
    if (!pGeomData) {
        GeomDataType g;
        GetGeomData(g);
        SetGeomData(g);
    }
    SetFlag(Flag_AcceptAnimMoves, accept);
    SetDirtyFlag();
}

void GMvASCharacter::DoMouseDrag()
{
    const GMvDragState* drag = pRoot ? pRoot->GetDragState() : nullptr;
    if (!drag || drag->pCharacter != this) return;
    const GMatrix2D parentWorld = GetParent() ? GetParent()->GetWorldMatrix() : GMatrix2D();
    const GPoint<float> p = GMvDragPosition(parentWorld, pRoot->GetMousePosition(), *drag);
    SetAcceptAnimMoves(false);
    SetStandardMember(M_x, GASValue(double(p.x) / 20.0), false);
    SetStandardMember(M_y, GASValue(double(p.y) / 20.0), false);
}

// Cloning and removal

void GMvASCharacter::CopyPhysicalProperties(const GMvASCharacter* src)
{
    Depth = src->Depth;
    Cxform = src->Cxform;
    UpdateAlphaFlag();
    Matrix = src->Matrix;
    CopyClipEventHandlers(src);
    if (src->pGeomData) SetGeomData(*src->pGeomData);
}

void GMvASCharacter::CloneInternalData(const GMvASCharacter* src)
{
    if (src->pGeomData) SetGeomData(*src->pGeomData);
    CopyClipEventHandlers(src);
}

void GMvASCharacter::CopyClipEventHandlers(const GMvASCharacter* src)
{
    // A copy or a reloaded clip keeps reacting to the events its placement
    // attached handlers for.
    if (!src || src == this || src->ClipEvents.empty()) return;
    ClipEvents = src->ClipEvents;
}

GMvASCharacter* GMvASCharacter::CloneDisplayObject(const GASString& name, int64_t depth,
                                                   const GASObjectInterface* initObject)
{
    GMvASCharacter* parent = GetParent();
    GMvSprite* sprite = parent ? parent->ToSprite() : nullptr;
    if (!sprite || depth < 0 || depth > MaxCloneDepth) return nullptr;
    GMvCharPosInfo pos(Id, int(depth), true, Cxform, true, Matrix, Ratio, ClipDepth, false, GRenderer::Blend_None);
    GMvCharacter* copy = sprite->AddDisplayObject(pos, name, initObject, GMvSprite::AddFlag_Replace, this);
    return copy && copy->IsScriptCharacter() ? static_cast<GMvASCharacter*>(copy) : nullptr;
}

bool GMvASCharacter::OnUnloading()
{
    if (pRoot) pRoot->RemoveFromPlayList(this);
    return true;
}

void GMvASCharacter::OnEventUnload()
{
    if (pRoot) {
        pRoot->RemoveFromPlayList(this);
        pRoot->OnCharacterUnloading(this);
    }
    GMvCharacter::OnEventUnload();
    if (pHandle && pHandle->GetCharacter() == this) pHandle->ReleaseCharacter();
}

void GMvASCharacter::RemoveFromTopmostLevel()
{
    if (pRoot) pRoot->RemoveTopmostLevelCharacter(this);
}
