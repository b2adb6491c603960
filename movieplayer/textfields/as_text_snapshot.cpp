#include "movieplayer/textfields/as_text_snapshot.h"

#include <algorithm>

#include "movieplayer/fonts/font.h"
#include "movieplayer/script/as_array_object.h"
#include "movieplayer/script/as_class_table.h"
#include "movieplayer/script/as_environment.h"
#include "movieplayer/script/as_global_context.h"
#include "movieplayer/script/character/sprite.h"

namespace {

GMvStaticTextSnapshotData* SnapshotThis(const GASFnCall& fn)
{
    if (!fn.CheckThisPtr(GASObjectInterface::Object_TextSnapshot)) {
        fn.ThisPtrError("TextSnapshot", nullptr, 0);
        return nullptr;
    }
    return &static_cast<GASTextSnapshotObject*>(fn.ThisPtr->ToASObject())->GetData();
}

// Indices are whole numbers kept within the text: a start at most its last
// character, an end at most its length; an end not above the start asks
// for one character.
struct SnapshotRange {
    unsigned Start = 0;
    unsigned End = 0;
};

SnapshotRange SnapshotRangeArgs(const GASFnCall& fn, const GMvStaticTextSnapshotData& d, int startArg, int endArg)
{
    const int64_t count = d.GetCharCount();
    const auto clamp = [](int64_t v, int64_t high) { return v < 0 ? 0 : v > high ? high : v; };
    SnapshotRange r;
    r.Start = unsigned(clamp(fn.Arg(startArg)->ToInt32(fn.Env), count > 0 ? count - 1 : 0));
    r.End = endArg < fn.NArgs ? unsigned(clamp(fn.Arg(endArg)->ToInt32(fn.Env), count)) : unsigned(count);
    if (r.End <= r.Start) r.End = r.Start + 1;
    return r;
}

// Describes each visited glyph as a plain object pushed onto the array.
class TextSnapshotGlyphVisitor : public GMvStaticTextSnapshotData::GlyphVisitor {
public:
    TextSnapshotGlyphVisitor(GASEnvironment* env, GASArrayObject* array) : pEnv(env), pArray(array) {}
    void OnVisit() override
    {
        GASGlobalContext* gc = pEnv->GetGC();
        GPtr<GASObject> obj = GPtr<GASObject>::Adopt(gc ? new (gc->GetHeap()) GASObject(pEnv) : new GASObject(pEnv));
        GASStringContext* sc = pEnv->GetSC();
        auto set = [&](const char* name, const GASValue& v) { obj->SetConstMemberRaw(sc, name, v); };
        set("indexInRun", GASValue(int(IndexInRun)));
        set("font", GASValue(sc->CreateString(pFont ? pFont->GetName() : "")));
        set("color", GASValue(double(Color.Raw)));
        set("height", GASValue(double(Height)));
        set("selected", GASValue(Selected));
        // Scale and rotation have no units; the translation is in twips.
        set("matrix_a", GASValue(double(Matrix.M[0][0])));
        set("matrix_b", GASValue(double(Matrix.M[1][0])));
        set("matrix_c", GASValue(double(Matrix.M[0][1])));
        set("matrix_d", GASValue(double(Matrix.M[1][1])));
        set("matrix_tx", GASValue(double(Matrix.M[0][2]) / 20.0));
        set("matrix_ty", GASValue(double(Matrix.M[1][2]) / 20.0));
        // The bounds are in 1/1024 em: sized to the glyph's height in twips
        // before they are placed, so the corners come out in pixels.
        const float s = Height * 20.0f / 1024.0f;
        const GRect<float> em(GlyphBounds.Left * s, GlyphBounds.Top * s, GlyphBounds.Right * s,
                              GlyphBounds.Bottom * s);
        GRect<float> r;
        Matrix.EncloseTransform(&r, em);
        const double l = r.Left / 20.0, t = r.Top / 20.0, rt = r.Right / 20.0, b = r.Bottom / 20.0;
        set("corner0x", GASValue(l));
        set("corner0y", GASValue(b));
        set("corner1x", GASValue(rt));
        set("corner1y", GASValue(b));
        set("corner2x", GASValue(rt));
        set("corner2y", GASValue(t));
        set("corner3x", GASValue(l));
        set("corner3y", GASValue(t));
        pArray->PushBack(GASValue(obj.GetPtr()));
    }

private:
    GASEnvironment* pEnv;
    GASArrayObject* pArray;
};

// In the order movies find them: for-in lists the last one first.
const GASNameFunction GAS_TextSnapshotFunctionTable[] = {
    {"getCount", GASTextSnapshotProto::GetCount},
    {"setSelected", GASTextSnapshotProto::SetSelected},
    {"getSelected", GASTextSnapshotProto::GetSelected},
    {"getText", GASTextSnapshotProto::GetText},
    {"getSelectedText", GASTextSnapshotProto::GetSelectedText},
    {"hitTestTextNearPos", GASTextSnapshotProto::HitTestTextNearPos},
    {"findText", GASTextSnapshotProto::FindText},
    {"setSelectColor", GASTextSnapshotProto::SetSelectColor},
    {"getTextRunInfo", GASTextSnapshotProto::GetTextRunInfo},
    {nullptr, nullptr},
};

}  // namespace

GASTextSnapshotObject::GASTextSnapshotObject(GASEnvironment* env) : GASObject(env)
{
    GASGlobalContext* gc = env ? env->GetGC() : nullptr;
    if (gc) Set__proto__(env->GetSC(), gc->GetPrototype(GASBuiltin_TextSnapshot));
}

void GASTextSnapshotObject::Fill(GMvSprite* clip)
{
    Data = GMvStaticTextSnapshotData();
    if (!clip) return;
    const GMvDisplayList& list = clip->GetDisplayList();
    for (unsigned i = 0; i < list.GetCount(); ++i)
        if (auto* text = dynamic_cast<GMvStaticTextCharacter*>(list.GetCharacter(i))) Data.Add(text);
}

void GASTextSnapshotObject::Finalize_GC()
{
    Data = GMvStaticTextSnapshotData();
    GASObject::Finalize_GC();
}

GASTextSnapshotProto::GASTextSnapshotProto(GASStringContext* sc, GASObject* prototype,
                                           const GASFunctionRef& constructor)
    : GASPrototype<GASTextSnapshotObject>(sc, prototype, constructor)
{
    // Version 5 movies have the class but do not see its methods.
    InitFunctionMembers(sc, GAS_TextSnapshotFunctionTable,
                        GASPropFlags::PropFlag_DontDelete | GASPropFlags::PropFlag_ReadOnly |
                            GASPropFlags::PropFlag_HideBelow6);
}

void GASTextSnapshotProto::FindText(const GASFnCall& fn)
{
    GMvStaticTextSnapshotData* d = SnapshotThis(fn);
    // One argument too many is no call either.
    if (!d || fn.NArgs != 3) return;
    const int32_t start = fn.Arg(0)->ToInt32(fn.Env);
    const GASString text = fn.Arg(1)->ToString(fn.Env);
    fn.Result->SetInt(d->FindText(start < 0 ? 0u : unsigned(start), text.ToCStr(), fn.Arg(2)->ToBool(fn.Env)));
}

void GASTextSnapshotProto::GetCount(const GASFnCall& fn)
{
    if (GMvStaticTextSnapshotData* d = SnapshotThis(fn)) fn.Result->SetInt(int(d->GetCharCount()));
}

void GASTextSnapshotProto::GetSelected(const GASFnCall& fn)
{
    GMvStaticTextSnapshotData* d = SnapshotThis(fn);
    if (!d || fn.NArgs < 1) return;
    const SnapshotRange r = SnapshotRangeArgs(fn, *d, 0, 1);
    fn.Result->SetBool(d->IsSelected(r.Start, r.End));
}

void GASTextSnapshotProto::GetSelectedText(const GASFnCall& fn)
{
    GMvStaticTextSnapshotData* d = SnapshotThis(fn);
    if (!d) return;
    const bool newlines = fn.NArgs >= 1 && fn.Arg(0)->ToBool(fn.Env);
    const GString text = d->GetSelectedText(newlines);
    fn.Result->SetString(fn.Env->GetSC()->CreateString(text.ToCStr(), unsigned(text.GetSize())));
}

void GASTextSnapshotProto::GetText(const GASFnCall& fn)
{
    GMvStaticTextSnapshotData* d = SnapshotThis(fn);
    // One argument too many is no call either.
    if (!d || fn.NArgs < 2 || fn.NArgs > 3) return;
    const SnapshotRange r = SnapshotRangeArgs(fn, *d, 0, 1);
    const bool newlines = fn.NArgs >= 3 && fn.Arg(2)->ToBool(fn.Env);
    const GString text = d->GetSubString(r.Start, r.End, newlines);
    fn.Result->SetString(fn.Env->GetSC()->CreateString(text.ToCStr(), unsigned(text.GetSize())));
}

void GASTextSnapshotProto::GetTextRunInfo(const GASFnCall& fn)
{
    GMvStaticTextSnapshotData* d = SnapshotThis(fn);
    if (!d || fn.NArgs < 2) return;
    const SnapshotRange r = SnapshotRangeArgs(fn, *d, 0, 1);
    GASGlobalContext* gc = fn.Env->GetGC();
    GPtr<GASArrayObject> array =
        GPtr<GASArrayObject>::Adopt(gc ? new (gc->GetHeap()) GASArrayObject(fn.Env) : new GASArrayObject(fn.Env));
    TextSnapshotGlyphVisitor visitor(fn.Env, array.GetPtr());
    d->Visit(&visitor, r.Start, r.End);
    fn.Result->SetAsObject(array.GetPtr());
}

void GASTextSnapshotProto::HitTestTextNearPos(const GASFnCall& fn)
{
    GMvStaticTextSnapshotData* d = SnapshotThis(fn);
    if (!d || fn.NArgs < 2) return;
    const double x = fn.Arg(0)->ToNumber(fn.Env) * 20.0;
    const double y = fn.Arg(1)->ToNumber(fn.Env) * 20.0;
    const double closeness = fn.NArgs >= 3 ? fn.Arg(2)->ToNumber(fn.Env) * 20.0 : 0.0;
    fn.Result->SetNumber(double(d->HitTestTextNearPos(float(x), float(y), float(closeness))));
}

void GASTextSnapshotProto::SetSelectColor(const GASFnCall& fn)
{
    GMvStaticTextSnapshotData* d = SnapshotThis(fn);
    if (!d || fn.NArgs < 1) return;
    d->SetSelectColor(GColor(fn.Arg(0)->ToUInt32(fn.Env) | 0xFF000000u));
}

void GASTextSnapshotProto::SetSelected(const GASFnCall& fn)
{
    GMvStaticTextSnapshotData* d = SnapshotThis(fn);
    if (!d || fn.NArgs < 3) return;
    const SnapshotRange r = SnapshotRangeArgs(fn, *d, 0, 1);
    d->SetSelected(r.Start, r.End, fn.Arg(2)->ToBool(fn.Env));
}

GASFunctionRef GASTextSnapshotCtorFunction::Register(GASGlobalContext* gc)
{
    if (!gc) return GASFunctionRef();
    GASStringContext sc(gc, 8);
    GMemoryHeap* heap = gc->GetHeap();
    GPtr<GASFunctionObject> ctor = GPtr<GASFunctionObject>::Adopt(new (heap) GASTextSnapshotCtorFunction(&sc));
    if (!ctor) return GASFunctionRef();
    const GASFunctionRef ctorRef(ctor.GetPtr());
    GPtr<GASObject> proto =
        GPtr<GASObject>::Adopt(new (heap) GASTextSnapshotProto(&sc, gc->GetPrototype(GASBuiltin_Object), ctorRef));
    if (!proto) return GASFunctionRef();
    gc->SetPrototype(GASBuiltin_TextSnapshot, proto.GetPtr());
    if (GASObject* global = gc->GetGlobal())
        global->SetMemberRaw(&sc, gc->GetBuiltin(GASBuiltin_TextSnapshot), GASValue(ctorRef));
    return ctorRef;
}

GASObject* GASTextSnapshotCtorFunction::CreateNewObject(GASEnvironment* env)
{
    GASGlobalContext* gc = env ? env->GetGC() : nullptr;
    return gc ? new (gc->GetHeap()) GASTextSnapshotObject(env) : new GASTextSnapshotObject(env);
}

void GASTextSnapshotCtorFunction::GlobalCtor(const GASFnCall& fn)
{
    // getTextSnapshot constructs through the class with the clip: only then
    // is there text to take.
    if (fn.NArgs < 1 || !fn.ThisPtr || fn.ThisPtr->GetObjectType() != GASObjectInterface::Object_TextSnapshot) return;
    GASGlobalContext* gc = fn.Env->GetGC();
    GASObject* self = fn.ThisPtr->ToASObject();
    if (!self || (gc && self == gc->GetPrototype(GASBuiltin_TextSnapshot))) return;
    GMvASCharacter* ch = fn.Arg(0)->IsCharacter() ? fn.Arg(0)->ToASCharacter(fn.Env) : nullptr;
    if (GMvSprite* clip = ch ? ch->ToSprite() : nullptr) static_cast<GASTextSnapshotObject*>(self)->Fill(clip);
}

void GMvRegisterTextSnapshotClass(GASScriptClassTable& table)
{
    table.SetRegistrar(GASBuiltin_TextSnapshot, &GASTextSnapshotCtorFunction::Register);
}
