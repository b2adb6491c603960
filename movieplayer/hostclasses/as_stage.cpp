#include "movieplayer/hostclasses/as_stage.h"

#include <strings.h>

#include <cctype>
#include <cstring>

#include "movieplayer/binding/movie_def.h"
#include "movieplayer/builtins/as_broadcaster.h"
#include "movieplayer/builtins/as_rectangle.h"
#include "movieplayer/hostclasses/host_class_util.h"
#include "movieplayer/movie/movie_root.h"
#include "movieplayer/script/as_class_table.h"
#include "movieplayer/script/as_global_context.h"
#include "movieplayer/script/as_saturate.h"

namespace {

bool SameName(const GASStringContext* sc, const GASString& name, const char* text)
{
    const unsigned version = sc ? sc->GetVersion() : 8;
    if (name.GetSize() != std::strlen(text)) return false;
    return version <= 6 ? strcasecmp(name.ToCStr(), text) == 0 : std::strcmp(name.ToCStr(), text) == 0;
}

bool ExtensionsOn(const GASEnvironment* env)
{
    const GASGlobalContext* gc = env ? env->GetGC() : nullptr;
    return gc && gc->GetExtensionsState() == GASGlobalContext::Extensions_On;
}

}  // namespace

GASStageCtorFunction::GASStageCtorFunction(GASStringContext* sc, GASObject* objectProto, GMvMovieRoot* root)
    : GASObject(sc, objectProto), pRoot(root)
{
    GASAsBroadcaster::Initialize(sc, this);
    // Stored past this object's own filters.
    GASObject::SetMemberRaw(sc, sc->CreateConstString("width"), GASValue::Unset());
    GASObject::SetMemberRaw(sc, sc->CreateConstString("height"), GASValue::Unset());
    GASObject::SetMemberRaw(sc, sc->CreateConstString("scaleMode"), GASValue::Unset());
    GASObject::SetMemberRaw(sc, sc->CreateConstString("align"), GASValue::Unset());
    GASObject::SetMemberRaw(sc, sc->CreateConstString("showMenu"), GASValue(true));
}

void GASStageCtorFunction::Finalize_GC()
{
    pRoot = nullptr;
    GASObject::Finalize_GC();
}

const char* GASStageCtorFunction::ScaleModeName(unsigned mode)
{
    switch (mode) {
    case 0: return "noScale";
    case 2: return "exactFit";
    case 3: return "noBorder";
    default: return "showAll";
    }
}

unsigned GASStageCtorFunction::ParseScaleMode(const char* text)
{
    if (!text) return 1;
    if (strcasecmp(text, "noScale") == 0) return 0;
    if (strcasecmp(text, "exactFit") == 0) return 2;
    if (strcasecmp(text, "noBorder") == 0) return 3;
    return 1;
}

const char* GASStageCtorFunction::AlignName(unsigned align)
{
    static const char* const names[] = {"", "T", "B", "L", "R", "LT", "TR", "LB", "RB"};
    return align < 9 ? names[align] : "";
}

unsigned GASStageCtorFunction::ParseAlign(const char* text)
{
    const char c0 = text && text[0] ? char(std::toupper(static_cast<unsigned char>(text[0]))) : 0;
    const char c1 = c0 && text[1] ? char(std::toupper(static_cast<unsigned char>(text[1]))) : 0;
    const auto pair = [&](char a, char b) { return (c0 == a && c1 == b) || (c0 == b && c1 == a); };
    if (pair('T', 'L')) return 5;
    if (pair('T', 'R')) return 6;
    if (pair('B', 'L')) return 7;
    if (pair('B', 'R')) return 8;
    switch (c0) {
    case 'T': return 1;
    case 'B': return 2;
    case 'L': return 3;
    case 'R': return 4;
    default: return 0;
    }
}

GASStageCtorFunction::ViewMember GASStageCtorFunction::FindViewMember(const GASStringContext* sc,
                                                                     const GASString& name) const
{
    if (SameName(sc, name, "width")) return VM_Width;
    if (SameName(sc, name, "height")) return VM_Height;
    if (SameName(sc, name, "scaleMode")) return VM_ScaleMode;
    if (SameName(sc, name, "align")) return VM_Align;
    return VM_None;
}

bool GASStageCtorFunction::ReadViewMember(ViewMember which, GASStringContext* sc, GASValue* out)
{
    if (!pRoot || !out) return false;
    const GRect<float>& twips = pRoot->GetViewportMapping().VisibleFrameRect;
    switch (which) {
    case VM_Width: out->SetInt(GASDoubleToInt32(double(twips.Right - twips.Left) / 20.0)); return true;
    case VM_Height: out->SetInt(GASDoubleToInt32(double(twips.Bottom - twips.Top) / 20.0)); return true;
    case VM_ScaleMode: out->SetString(sc->CreateConstString(ScaleModeName(pRoot->GetViewScaleMode()))); return true;
    case VM_Align: out->SetString(sc->CreateConstString(AlignName(pRoot->GetViewAlignment()))); return true;
    default: return false;
    }
}

bool GASStageCtorFunction::GetMember(GASEnvironment* env, const GASString& name, GASValue* out)
{
    if (out && pRoot && ExtensionsOn(env)) {
        GASStringContext* sc = env->GetSC();
        if (SameName(sc, name, "visibleRect")) {
            *out = CreateRectangleObject(env, pRoot->GetVisibleFrameRect());
            return true;
        }
        if (SameName(sc, name, "safeRect")) {
            const GRect<float> safe = pRoot->GetSafeRect();
            const bool empty = !(safe.Left < safe.Right) || !(safe.Top < safe.Bottom);
            *out = CreateRectangleObject(env, empty ? pRoot->GetVisibleFrameRect() : safe);
            return true;
        }
        if (SameName(sc, name, "originalRect")) {
            GRect<float> frame(0, 0, 0, 0);  // pixels
            if (GMvMovieDefImpl* def = pRoot->GetMovieDef()) frame = def->GetFrameRect();
            *out = CreateRectangleObject(env, frame);
            return true;
        }
    }
    if (env) {
        const ViewMember which = FindViewMember(env->GetSC(), name);
        if (which != VM_None) return ReadViewMember(which, env->GetSC(), out);
    }
    return GASObject::GetMember(env, name, out);
}

bool GASStageCtorFunction::GetMemberRaw(GASStringContext* sc, const GASString& name, GASValue* out)
{
    const ViewMember which = FindViewMember(sc, name);
    if (which != VM_None && ReadViewMember(which, sc, out)) return true;
    return GASObject::GetMemberRaw(sc, name, out);
}

bool GASStageCtorFunction::SetMember(GASEnvironment* env, const GASString& name, const GASValue& value,
                                     const GASPropFlags& flags)
{
    const ViewMember which = env ? FindViewMember(env->GetSC(), name) : VM_None;
    if (which == VM_ScaleMode) {
        if (!pRoot) return true;
        const GASString text = value.ToString(env);
        const unsigned old = pRoot->GetViewScaleMode();
        const unsigned mode = ParseScaleMode(text.ToCStr());
        pRoot->SetViewScaleMode(GMvMovieView::ScaleModeType(mode));
        // Switching to no scale tells the listeners at once.
        if (mode != old && mode == 0) NotifyOnResize(env);
        return true;
    }
    if (which == VM_Align) {
        if (!pRoot) return true;
        const GASString text = value.ToString(env);
        pRoot->SetViewAlignment(GMvMovieView::AlignType(ParseAlign(text.ToCStr())));
        return true;
    }
    if (which == VM_Width || which == VM_Height) return true;  // read-only, silently
    return GASObject::SetMember(env, name, value, flags);
}

bool GASStageCtorFunction::SetMemberRaw(GASStringContext* sc, const GASString& name, const GASValue& value,
                                        const GASPropFlags& flags)
{
    const ViewMember which = FindViewMember(sc, name);
    if (which == VM_Width || which == VM_Height) return true;
    return GASObject::SetMemberRaw(sc, name, value, flags);
}

GASValue GASStageCtorFunction::CreateRectangleObject(GASEnvironment* env, const GRect<float>& rect)
{
    GASGlobalContext* gc = env ? env->GetGC() : nullptr;
    if (!gc) return GASValue();
    // Made as a script's new Rectangle of the geometry package would: the class first if needed.
    gc->GetPrototype(GASBuiltin_Rectangle);
    GPtr<GASRectangleObject> r = GPtr<GASRectangleObject>::Adopt(new (gc->GetHeap()) GASRectangleObject(env));
    if (!r) return GASValue();
    r->SetProperties(env, GRect<double>(rect.Left, rect.Top, rect.Right, rect.Bottom));
    return GASValue(static_cast<GASObject*>(r.GetPtr()));
}

void GASStageCtorFunction::NotifyOnResize(GASEnvironment* env)
{
    if (!env) return;
    const GASString name = env->CreateConstString("onResize");
    if (ExtensionsOn(env) && pRoot) {
        env->Push(CreateRectangleObject(env, pRoot->GetVisibleFrameRect()));
        GASAsBroadcaster::BroadcastMessage(env, this, name, 1, env->GetTopIndex());
        env->Drop(1);
    } else {
        GASAsBroadcaster::BroadcastMessage(env, this, name, 0, env->GetTopIndex());
    }
}

void GASStageCtorFunction::NotifyOnResize(const GASFnCall& fn)
{
    GASEnvironment* env = fn.Env;
    GASGlobalContext* gc = env ? env->GetGC() : nullptr;
    GASObject* global = gc ? gc->GetGlobal() : nullptr;
    if (!global) return;
    GASValue stage;
    if (!global->GetMemberRaw(env->GetSC(), gc->GetBuiltin(GASBuiltin_Stage), &stage)) return;
    auto* self = dynamic_cast<GASStageCtorFunction*>(stage.ToObject(env));
    if (self) self->NotifyOnResize(env);
}

GASObject* GASStageCtorFunction::Make(GASGlobalContext* gc)
{
    if (!gc) return nullptr;
    GASStringContext sc(gc, 8);
    return new (gc->GetHeap()) GASStageCtorFunction(&sc, gc->GetPrototype(GASGlobalContext::Class_Object), gc->GetMovieRoot());
}
