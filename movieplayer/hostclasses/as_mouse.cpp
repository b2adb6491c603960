#include "movieplayer/hostclasses/as_mouse.h"

#include <cmath>
#include <cstring>
#include <new>

#include "movieplayer/builtins/as_point.h"
#include "movieplayer/display/event.h"
#include "movieplayer/hostclasses/host_class_util.h"
#include "movieplayer/kernel/float_convert.h"
#include "movieplayer/loader/log.h"
#include "movieplayer/loader/movie_states.h"
#include "movieplayer/movie/movie_root.h"
#include "movieplayer/script/as_global_context.h"
#include "movieplayer/script/character/sprite.h"

namespace {

const GASNameFunction kMouseStaticTable[] = {
    {"show", &GASMouseCtorFunction::Show},
    {"hide", &GASMouseCtorFunction::Hide},
    {nullptr, nullptr},
};

struct MouseConstant {
    const char* Name;
    double Value;
};
const MouseConstant kMouseConstants[] = {
    {"LEFT", 1}, {"RIGHT", 2}, {"MIDDLE", 3}, {"ARROW", 0}, {"HAND", 1}, {"IBEAM", 2},
};

bool MouseExtensionsOn(const GASEnvironment* env)
{
    const GASGlobalContext* gc = env ? env->GetGC() : nullptr;
    return gc && gc->GetExtensionsState() == GASGlobalContext::Extensions_On;
}

bool MouseNameIs(const GASString& name, const char* text)
{
    return name.GetSize() == std::strlen(text) && std::strcmp(name.ToCStr(), text) == 0;
}

// Whole twips, then pixels: positions come in steps of 0.05 pixel.
double MouseTwipsToPixels(float twips)
{
    return std::floor(double(twips) + 0.5) / 20.0;
}

GMvMovieRoot* MouseRootOf(const GASFnCall& fn)
{
    return fn.Env ? fn.Env->GetMovieRoot() : nullptr;
}

// The mouse's record when the index is below the movie's mouse count.
GMvMouseState* MouseStateOf(GMvMovieRoot* root, unsigned index)
{
    if (!root || index >= root->GetMouseCursorCount()) return nullptr;
    return root->GetMouseStateRecord(index);
}

// Number argument i truncated to an integer; fallback when absent.
int MouseIntArg(const GASFnCall& fn, int i, int fallback)
{
    if (i >= fn.NArgs) return fallback;
    const double d = GMvHostArg(fn, i).ToNumber(fn.Env);
    if (!(d == d) || d >= 2147483647.0 || d <= -2147483648.0) return fallback;
    return int(d);
}

void SendCursorEvent(const GASFnCall& fn, unsigned type, unsigned cursor, unsigned mouse, const char* warning)
{
    GMvMovieRoot* root = MouseRootOf(fn);
    if (root && root->SendCursorEvent(type, mouse, cursor)) return;
    if (GMvLog* log = fn.GetLog()) log->LogScriptWarning("%s", warning);
}

}  // namespace

GASMouseCtorFunction::GASMouseCtorFunction(GASStringContext* sc, GASObject* objectProto, GMvMovieRoot* root)
    : GASObject(sc, objectProto), pMovieRoot(root)
{
    if (root) root->SetMouseListener(this);
    GASAsBroadcaster::Initialize(sc, this);
    RefreshListenerCache(sc, nullptr);
    GASNameFunction::AddConstMembers(
        this, sc, kMouseStaticTable,
        GASPropFlags::PropFlag_DontEnum | GASPropFlags::PropFlag_DontDelete | GASPropFlags::PropFlag_ReadOnly);
    GPtr<GASFunctionObject> cursor =
        GPtr<GASFunctionObject>::Adopt(new (sc->GetGC() ? sc->GetGC()->GetHeap() : nullptr)
                                           GASCFunctionObject(sc, &GASMouseCtorFunction::SetCursorTypeFunc));
    if (cursor) CursorFunction = GASFunctionRef(cursor.GetPtr());
}

GASMouseCtorFunction::~GASMouseCtorFunction()
{
    if (pMovieRoot && pMovieRoot->GetMouseListener() == this) pMovieRoot->SetMouseListener(nullptr);
}

void GASMouseCtorFunction::Finalize_GC()
{
    if (pMovieRoot && pMovieRoot->GetMouseListener() == this) pMovieRoot->SetMouseListener(nullptr);
    pMovieRoot = nullptr;
    pListenerArray = nullptr;
    CursorFunction = GASFunctionRef();
    GASObject::Finalize_GC();
}

void GASMouseCtorFunction::RefreshListenerCache(GASStringContext* sc, GASEnvironment* env)
{
    GASValue v;
    pListenerArray = nullptr;
    if (sc && sc->GetGC() && GetMemberRaw(sc, sc->GetGC()->GetBuiltin(GASBuiltin__listeners), &v))
        pListenerArray = dynamic_cast<GASArrayObject*>(v.ToObject(env));
}

bool GASMouseCtorFunction::SetMember(GASEnvironment* env, const GASString& name, const GASValue& value,
                                     const GASPropFlags& flags)
{
    if (MouseNameIs(name, "_listeners")) {
        const bool r = GASObject::SetMember(env, name, value, flags);
        RefreshListenerCache(env ? env->GetSC() : nullptr, env);
        return r;
    }
    if (MouseExtensionsOn(env) && MouseNameIs(name, "setCursorType")) {
        CursorFunction = value.ToFunction(env);
        if (GMvMovieRoot* root = env->GetMovieRoot()) root->SetCursorTypeOverridden(true);
    }
    return GASObject::SetMember(env, name, value, flags);
}

bool GASMouseCtorFunction::GetMember(GASEnvironment* env, const GASString& name, GASValue* out)
{
    if (out && MouseExtensionsOn(env)) {
        if (MouseNameIs(name, "setCursorType")) {
            if (CursorFunction.IsNull())
                out->SetUndefined();
            else
                *out = GASValue(CursorFunction);
            return true;
        }
        struct Native {
            const char* Name;
            GASCFunctionPtr Function;
        };
        static const Native natives[] = {
            {"getTopMostEntity", &GASMouseCtorFunction::GetTopMostEntity},
            {"getPosition", &GASMouseCtorFunction::GetPosition},
            {"getButtonsState", &GASMouseCtorFunction::GetButtonsState},
        };
        for (const Native& n : natives) {
            if (!MouseNameIs(name, n.Name)) continue;
            GASGlobalContext* gc = env->GetGC();
            GPtr<GASFunctionObject> f = GPtr<GASFunctionObject>::Adopt(
                new (gc ? gc->GetHeap() : nullptr) GASCFunctionObject(env->GetSC(), n.Function));
            if (!f) return false;
            *out = GASValue(GASFunctionRef(f.GetPtr()));
            return true;
        }
        for (const MouseConstant& c : kMouseConstants) {
            if (!MouseNameIs(name, c.Name)) continue;
            // An ordinary member of the same name wins.
            out->SetNumber(c.Value);
            GASObject::GetMember(env, name, out);
            return true;
        }
    }
    return GASObject::GetMember(env, name, out);
}

bool GASMouseCtorFunction::IsEmpty() const
{
    return pListenerArray && pListenerArray->GetElementCount() == 0;
}

void GASMouseCtorFunction::Broadcast(GASEnvironment* env, LocalInvokeCallback* callback)
{
    if (!env || !pMovieRoot) return;
    callback->pRoot = pMovieRoot;
    callback->Extensions = MouseExtensionsOn(env);
    GPtr<GASObject> hold(this);
    GASAsBroadcaster::BroadcastMessageWithCallback(env, this, env->GetBuiltin(callback->EventName), callback);
}

void GASMouseCtorFunction::OnMouseMove(GASEnvironment* env, unsigned mouseIndex)
{
    LocalInvokeCallback cb;
    cb.MouseIndex = mouseIndex;
    cb.EventName = GASBuiltin_onMouseMove;
    Broadcast(env, &cb);
}

namespace {

void MouseTargetPath(GASEnvironment* env, GMvASCharacter* target, GASValue* out, bool* has)
{
    *has = false;
    out->SetNull();
    if (!target || !env) return;
    GMvCharacterHandle* handle = target->CreateCharacterHandle();
    if (!handle) return;
    *out = GASValue(handle->GetNamePath());
    *has = true;
}

}  // namespace

void GASMouseCtorFunction::OnMouseDown(GASEnvironment* env, unsigned mouseIndex, unsigned button,
                                       GMvASCharacter* target)
{
    LocalInvokeCallback cb;
    cb.MouseIndex = mouseIndex;
    cb.EventName = GASBuiltin_onMouseDown;
    cb.Button = button;
    MouseTargetPath(env, target, &cb.TargetPath, &cb.HasTarget);
    if (MouseExtensionsOn(env) && pMovieRoot) {
        // Timed on the root's monotonic clock, so that setting the date
        // makes no double click.
        const uint32_t now = uint32_t(pMovieRoot->GetClock()->GetTicks() / 1000);
        int32_t x = 0, y = 0;
        if (const GMvMouseState* m = pMovieRoot->GetMouseStateRecord(mouseIndex)) {
            const GPoint<float> p = m->GetLastPosition();
            x = int32_t(GSaturatingCast<int>(double(p.x) / 20.0));
            y = int32_t(GSaturatingCast<int>(double(p.y) / 20.0));
        }
        cb.DoubleClick = now - LastDownTime <= DoubleClickMs && x == LastDownX && y == LastDownY;
        LastDownX = x;
        LastDownY = y;
        LastDownTime = now;
    }
    Broadcast(env, &cb);
}

void GASMouseCtorFunction::OnMouseUp(GASEnvironment* env, unsigned mouseIndex, unsigned button,
                                     GMvASCharacter* target)
{
    LocalInvokeCallback cb;
    cb.MouseIndex = mouseIndex;
    cb.EventName = GASBuiltin_onMouseUp;
    cb.Button = button;
    MouseTargetPath(env, target, &cb.TargetPath, &cb.HasTarget);
    Broadcast(env, &cb);
}

void GASMouseCtorFunction::OnMouseWheel(GASEnvironment* env, unsigned mouseIndex, int delta, GMvASCharacter* target)
{
    LocalInvokeCallback cb;
    cb.MouseIndex = mouseIndex;
    cb.EventName = GASBuiltin_onMouseWheel;
    cb.Delta = delta;
    MouseTargetPath(env, target, &cb.TargetPath, &cb.HasTarget);
    Broadcast(env, &cb);
}

void GASMouseCtorFunction::LocalInvokeCallback::Invoke(GASEnvironment* env, GASObjectInterface* listener,
                                                       const GASFunctionRef& method)
{
    GASValue args[6];
    int n = 0;
    const bool isButton = EventName == GASBuiltin_onMouseDown || EventName == GASBuiltin_onMouseUp;
    if (Extensions) {
        if (isButton) {
            const GASFunctionObject* f = method.Function;
            const bool declares = f && !f->IsCFunction() && f->GetNumArgs() >= 1;
            if (!declares) {
                // Such a listener hears the first button only, with nothing.
                if (Button != 1) return;
                GASValue result;
                method.Invoke(GASFnCall(&result, listener, env, 0, env->GetTopIndex()));
                return;
            }
            args[n++] = GASValue(double(Button));
            args[n++] = TargetPath;
        } else if (EventName == GASBuiltin_onMouseWheel) {
            args[n++] = GASValue(Delta);
            args[n++] = TargetPath;
        }
        args[n++] = GASValue(int(MouseIndex));
        double x = 0, y = 0;
        if (const GMvMouseState* m = pRoot ? pRoot->GetMouseStateRecord(MouseIndex) : nullptr) {
            x = MouseTwipsToPixels(m->GetLastPosition().x);
            y = MouseTwipsToPixels(m->GetLastPosition().y);
        }
        args[n++] = GASValue(x);
        args[n++] = GASValue(y);
        if (EventName == GASBuiltin_onMouseDown && DoubleClick) args[n++] = GASValue(true);
    } else if (EventName == GASBuiltin_onMouseWheel) {
        args[n++] = GASValue(Delta);
        if (HasTarget) args[n++] = TargetPath;
    }
    for (int i = n; i-- > 0;) env->Push(args[i]);
    GASValue result;
    method.Invoke(GASFnCall(&result, listener, env, n, env->GetTopIndex()));
    env->Drop(unsigned(n));
}

bool GASMouseCtorFunction::SetCursorType(GMvMovieRoot* root, unsigned mouseIndex, unsigned cursorType)
{
    return root && root->SendCursorEvent(GMvEvent::SetCursor, mouseIndex, cursorType);
}

void GASMouseCtorFunction::Show(const GASFnCall& fn)
{
    fn.Result->SetUndefined();
    const unsigned mouse = fn.NArgs >= 1 ? GMvHostArg(fn, 0).ToUInt32(fn.Env) : 0;
    SendCursorEvent(fn, GMvEvent::ShowMouse, 0, mouse,
                    "Warning: no user event handler interface is installed; Mouse.show failed.\n");
}

void GASMouseCtorFunction::Hide(const GASFnCall& fn)
{
    fn.Result->SetUndefined();
    const unsigned mouse = fn.NArgs >= 1 ? GMvHostArg(fn, 0).ToUInt32(fn.Env) : 0;
    SendCursorEvent(fn, GMvEvent::HideMouse, 0, mouse,
                    "Warning: no user event handler interface is installed; Mouse.hide failed.\n");
}

void GASMouseCtorFunction::SetCursorTypeFunc(const GASFnCall& fn)
{
    fn.Result->SetUndefined();
    SendCursorEvent(fn, GMvEvent::SetCursor, unsigned(MouseIntArg(fn, 0, 0)), unsigned(MouseIntArg(fn, 1, 0)),
                    "Warning: no user event handler interface is installed; Mouse.setCursorType failed.\n");
}

void GASMouseCtorFunction::GetTopMostEntity(const GASFnCall& fn)
{
    fn.Result->SetUndefined();
    GMvMovieRoot* root = MouseRootOf(fn);
    if (!root) return;
    bool testAll = true;
    GPoint<float> point;
    if (fn.NArgs >= 2 && GMvHostArg(fn, 0).GetType() != GASValue::BOOLEAN) {
        GMvSprite* level0 = root->GetLevelMovie(0);
        if (!level0) return;
        const double x = GMvHostArg(fn, 0).ToNumber(fn.Env) * 20.0;
        const double y = GMvHostArg(fn, 1).ToNumber(fn.Env) * 20.0;
        if (!(x == x) || !(y == y)) return;
        const GPoint<float> local(float(std::fmax(-1e9, std::fmin(1e9, x))), float(std::fmax(-1e9, std::fmin(1e9, y))));
        level0->GetWorldMatrix().Transform(&point, local);
        if (fn.NArgs >= 3) testAll = GMvHostArg(fn, 2).ToBool(fn.Env);
    } else {
        int mouse = 0;
        if (fn.NArgs >= 1 && GMvHostArg(fn, 0).GetType() == GASValue::BOOLEAN) {
            testAll = GMvHostArg(fn, 0).ToBool(fn.Env);
            mouse = MouseIntArg(fn, 1, 0);
        } else {
            mouse = MouseIntArg(fn, 0, 0);
        }
        const GMvMouseState* m = mouse >= 0 ? MouseStateOf(root, unsigned(mouse)) : nullptr;
        if (!m) return;
        point = m->GetLastPosition();
    }
    if (GMvASCharacter* ch = root->GetTopMostEntity(point, testAll, nullptr)) *fn.Result = GASValue(ch);
}

void GASMouseCtorFunction::GetPosition(const GASFnCall& fn)
{
    fn.Result->SetUndefined();
    const int mouse = MouseIntArg(fn, 0, 0);
    const GMvMouseState* m = mouse >= 0 ? MouseStateOf(MouseRootOf(fn), unsigned(mouse)) : nullptr;
    GASGlobalContext* gc = fn.Env ? fn.Env->GetGC() : nullptr;
    if (!m || !gc) return;
    GPtr<GASPointObject> p = GPtr<GASPointObject>::Adopt(new (gc->GetHeap()) GASPointObject(fn.Env));
    if (!p) return;
    p->SetProperties(fn.Env, GPoint<double>(MouseTwipsToPixels(m->GetLastPosition().x),
                                            MouseTwipsToPixels(m->GetLastPosition().y)));
    *fn.Result = GASValue(static_cast<GASObject*>(p.GetPtr()));
}

void GASMouseCtorFunction::GetButtonsState(const GASFnCall& fn)
{
    fn.Result->SetUndefined();
    const int mouse = MouseIntArg(fn, 0, 0);
    const GMvMouseState* m = mouse >= 0 ? MouseStateOf(MouseRootOf(fn), unsigned(mouse)) : nullptr;
    if (m) fn.Result->SetNumber(double(m->GetButtonsState()));
}

GASObject* GASMouseCtorFunction::Make(GASGlobalContext* gc)
{
    if (!gc) return nullptr;
    GASStringContext sc(gc, 8);
    return new (gc->GetHeap()) GASMouseCtorFunction(&sc, gc->GetPrototype(GASGlobalContext::Class_Object), gc->GetMovieRoot());
}
