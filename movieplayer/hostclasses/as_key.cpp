#include "movieplayer/hostclasses/as_key.h"

#include <new>

#include "movieplayer/builtins/as_broadcaster.h"
#include "movieplayer/hostclasses/host_class_util.h"
#include "movieplayer/loader/log.h"
#include "movieplayer/movie/movie_root.h"
#include "movieplayer/script/as_global_context.h"
#include "movieplayer/script/character/sprite.h"

namespace {

struct KeyConstant {
    const char* Name;
    int Code;
};
const KeyConstant kKeyConstants[] = {
    {"BACKSPACE", 8}, {"CAPSLOCK", 20}, {"CONTROL", 17}, {"DELETEKEY", 46}, {"DOWN", 40}, {"END", 35},
    {"ENTER", 13},    {"ESCAPE", 27},   {"HOME", 36},    {"INSERT", 45},    {"LEFT", 37}, {"PGDN", 34},
    {"PGUP", 33},     {"RIGHT", 39},    {"SHIFT", 16},   {"SPACE", 32},     {"TAB", 9},   {"UP", 38},
};

// The Key object the call was made on; null for any other this.
GASKeyCtorFunction* KeyThis(const GASFnCall& fn)
{
    return dynamic_cast<GASKeyCtorFunction*>(fn.ThisPtr);
}

GMvKeyboardState* KeyboardStateOf(const GASFnCall& fn)
{
    GMvMovieRoot* root = fn.Env ? fn.Env->GetMovieRoot() : nullptr;
    return root ? root->GetKeyboardState() : nullptr;
}

}  // namespace

const GASNameFunction GASKeyCtorFunction::StaticFunctionTable[] = {
    {"getAscii", &GASKeyCtorFunction::GetAscii},
    {"getCode", &GASKeyCtorFunction::GetCode},
    {"isDown", &GASKeyCtorFunction::IsDown},
    {"isToggled", &GASKeyCtorFunction::IsToggled},
    {nullptr, nullptr},
};

GASKeyCtorFunction::GASKeyCtorFunction(GASStringContext* sc, GASObject* objectProto, GMvMovieRoot* root)
    : GASObject(sc, objectProto)
{
    GASAsBroadcaster::Initialize(sc, this);
    for (const KeyConstant& k : kKeyConstants) SetMemberRaw(sc, sc->CreateConstString(k.Name), GASValue(k.Code));
    GASNameFunction::AddConstMembers(this, sc, StaticFunctionTable, 0);
    if (GMvKeyboardState* state = root ? root->GetKeyboardState() : nullptr) state->SetListener(this);
}

GASKeyCtorFunction::~GASKeyCtorFunction()
{
    DetachFromKeyboardState();
}

void GASKeyCtorFunction::Finalize_GC()
{
    Finalized = true;
    DetachFromKeyboardState();
    GASObject::Finalize_GC();
}

void GASKeyCtorFunction::OnKeyDown(GASStringContext* context, int keyCode, unsigned char asciiCode,
                                   unsigned int wcharCode)
{
    Update(keyCode, asciiCode, wcharCode);
    Broadcast(context, GASBuiltin_onKeyDown);
}

void GASKeyCtorFunction::OnKeyUp(GASStringContext* context, int keyCode, unsigned char asciiCode,
                                 unsigned int wcharCode)
{
    Update(keyCode, asciiCode, wcharCode);
    Broadcast(context, GASBuiltin_onKeyUp);
}

void GASKeyCtorFunction::Update(int keyCode, unsigned char asciiCode, unsigned int wcharCode)
{
    LastKeyCode = keyCode;
    LastAsciiCode = asciiCode;
    LastWcharCode = wcharCode;
}

void GASKeyCtorFunction::Broadcast(GASStringContext* context, GASBuiltinType name)
{
    if (Finalized || !context || !context->GetGC()) return;
    GMvMovieRoot* root = context->GetGC()->GetMovieRoot();
    GMvSprite* level0 = root ? root->GetLevelMovie(0) : nullptr;
    GASEnvironment* env = level0 ? level0->GetASEnvironment() : nullptr;
    if (!env) return;
    // Held: a listener may drop the last other reference to the class.
    GPtr<GASObject> hold(this);
    GASAsBroadcaster::BroadcastMessage(env, this, env->GetBuiltin(name), 0, env->GetTopIndex());
}

void GASKeyCtorFunction::GetAscii(const GASFnCall& fn)
{
    fn.Result->SetUndefined();
    if (GASKeyCtorFunction* key = KeyThis(fn)) fn.Result->SetInt(int(key->LastAsciiCode));
}

void GASKeyCtorFunction::GetCode(const GASFnCall& fn)
{
    fn.Result->SetUndefined();
    if (GASKeyCtorFunction* key = KeyThis(fn)) fn.Result->SetInt(key->LastKeyCode);
}

void GASKeyCtorFunction::IsDown(const GASFnCall& fn)
{
    fn.Result->SetUndefined();
    if (!KeyThis(fn)) return;
    if (fn.NArgs < 1) {
        if (GMvLog* log = fn.GetLog()) log->LogScriptError("Error: KeyIsDown needs one Argument (the key code)\n");
        return;
    }
    GMvKeyboardState* state = KeyboardStateOf(fn);
    fn.Result->SetBool(state && state->IsKeyDown(GMvHostArg(fn, 0).ToInt32(fn.Env)));
}

void GASKeyCtorFunction::IsToggled(const GASFnCall& fn)
{
    fn.Result->SetUndefined();
    if (!KeyThis(fn)) return;
    if (fn.NArgs < 1) {
        if (GMvLog* log = fn.GetLog())
            log->LogScriptError("Error: KeyIsToggled needs one Argument (the key code)\n");
        return;
    }
    GMvKeyboardState* state = KeyboardStateOf(fn);
    fn.Result->SetBool(state && state->IsKeyToggled(GMvHostArg(fn, 0).ToInt32(fn.Env)));
}

GASObject* GASKeyCtorFunction::Make(GASGlobalContext* gc)
{
    if (!gc) return nullptr;
    GASStringContext sc(gc, 8);
    return new (gc->GetHeap())
        GASKeyCtorFunction(&sc, gc->GetPrototype(GASGlobalContext::Class_Object), gc->GetMovieRoot());
}
