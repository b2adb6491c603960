// Codes that reach beyond the operand stack: members of objects, array and
// object literals, the timeline of the target, the host (trace, time,
// random numbers, loads, host commands) and function definitions.

#include <climits>
#include <cmath>
#include <cstring>
#include <string>

#include "movieplayer/loader/file_opener.h"
#include "movieplayer/script/as_action_rules.h"
#include "movieplayer/script/as_array_object.h"
#include "movieplayer/script/as_function_object.h"
#include "movieplayer/script/as_class_table.h"
#include "movieplayer/script/as_interpreter.h"
#include "movieplayer/script/as_object.h"
#include "movieplayer/script/as_object_proto.h"
#include "movieplayer/script/as_opcodes.h"
#include "movieplayer/script/as_opcodes_timeline.h"
#include "movieplayer/script/character/sprite.h"

namespace GASOp {

// The count operand of the literal codes: num(v) truncated; NaN and values
// out of the int range give -1, no count at all.
static int HostLiteralCount(GASEnvironment* env, const GASValue& v)
{
    const double n = v.ToNumber(env);
    if (!(n > double(INT_MIN) && n < double(INT_MAX))) return -1;
    return int(n);
}

// The count, never more than the values this execution may take.
static unsigned HostOwnCount(GASExecutionContext& ctx, int count, unsigned per = 1)
{
    if (count <= 0) return 0;
    const unsigned own = ctx.GetOwnValueCount() / per;
    return unsigned(count) < own ? unsigned(count) : own;
}

// Only a whole number names an element: 1.5 names the member "1.5".
static inline bool IsElementNumber(double n) { return n >= 0 && n == std::floor(n); }

bool ArrayElement(GASArrayObject* array, double n, GASValue* result)
{
    // An index inside the slots, the common read: one conversion tells
    // whether it is whole.
    if (n >= 0 && n < double(array->GetElementCount())) {
        const int index = int(n);
        if (double(index) != n) return false;
        if (const GASValue* e = array->ElementAt(index)) *result = *e;
        return true;
    }
    if (!IsElementNumber(n)) return false;
    // Elements past the cap, and members named by numbers past the int
    // range, are read by name.
    return n <= 2147483647.0 && !array->HasFarElements();
}

// GetMember of an array's element by a number, its operands a run of this
// execution's own: read in their slots, the array's taking the element.
// False, nothing done, for a read that takes the general path.
static inline bool HostGetElement(GASExecutionContext& ctx, GASValue* run)
{
    double n;
    GASObject* o = run[0].GetType() == GASValue::OBJECT ? run[0].ToObject(ctx.Env) : nullptr;
    if (!o || o->GetObjectType() != GASObjectInterface::Object_Array || !GASOp::PlainNumber(run[1], &n)) return false;
    GASValue result;
    if (!ArrayElement(static_cast<GASArrayObject*>(o), n, &result)) return false;
    // The slot's reference to the array is let go of once the element,
    // which it may hold, is in place.
    new (&run[0]) GASValue(std::move(result));
    o->Release();
    // The number holds nothing: it goes without Pop's checks.
    if (!ctx.Env->DropWithinPage(1)) ctx.Pop(1);
    ctx.ExceptionCheck();
    return true;
}

// GetMember by any other path than an element's.
static __attribute__((noinline)) void HostGetMemberGeneral(GASExecutionContext& ctx)
{
    GASEnvironment* env = ctx.Env;
    const GASValue nameValue = ctx.Top(0);
    // The object's slot is overwritten by the result: it stays alive.
    GASValueGuard guard(env, ctx.Top(1));
    const GASValue& object = guard.GetValue();
    GASValue result;
    GASObjectInterface* iface = object.ToObjectInterface(env);
    bool done = false;
    if (iface && iface->GetObjectType() == GASObjectInterface::Object_Array && nameValue.IsNumber())
        done = ArrayElement(static_cast<GASArrayObject*>(iface->ToASObject()), nameValue.ToNumber(env), &result);
    // A primitive's members are read from a wrapper object made for this
    // read alone ("abc".length, (5).toString).
    GASValue wrapper;
    if (!iface) {
        wrapper = env->PrimitiveToTempObject(object);
        iface = wrapper.ToObjectInterface(env);
    }
    // The environment's read: getters run and __resolve is asked.
    if (!done && iface) {
        GASValue v;
        if (env->GetMember(iface, nameValue.ToString(env), &v)) result = v;
    }
    ctx.Pop(1);
    if (!ctx.SetTop(result)) return;
    ctx.ExceptionCheck();
}

void HostGetMember(GASExecutionContext& ctx)
{
    // An element's read keeps out of the general path's frame.
    if (GASValue* run = ctx.OwnTopRun(2); run && HostGetElement(ctx, run)) return;
    HostGetMemberGeneral(ctx);
}

static void HostStoreMember(GASEnvironment* env, GASObjectInterface* iface, const GASValue& nameValue, const GASValue& value)
{
    if (!iface) return;
    const double n = nameValue.IsNumber() ? nameValue.ToNumber(env) : -1;
    // Names are mostly strings: the type is asked only of a number.
    if (nameValue.IsNumber() && IsElementNumber(n) && iface->GetObjectType() == GASObjectInterface::Object_Array) {
        auto* array = static_cast<GASArrayObject*>(iface->ToASObject());
        // Indices past the cap are stored by name, apart from the slots.
        if (n < double(array->GetMaxLength())) {
            array->SetElementSafe(int(n), value);
            return;
        }
    }
    const GASString name = nameValue.ToString(env);
    // A script's store under the empty name does nothing.
    if (!name.IsEmpty()) iface->SetMember(env, name, value);
}

void HostSetMember(GASExecutionContext& ctx)
{
    GASEnvironment* env = ctx.Env;
    // Read in their slots, which stay until the Pop below: code the store
    // runs (a setter, a watchpoint) works above them. The object's slot
    // holds a script object; only a character is held besides.
    GASValue* run = ctx.OwnTopRun(3);
    const GASValue& object = run ? run[0] : ctx.Top(2);
    const GASValue& nameValue = run ? run[1] : ctx.Top(1);
    const GASValue& value = run ? run[2] : ctx.Top(0);
    if (GASObject* o = run && object.IsObject() && run[1].IsString() && run[1].GetStringNodeRaw()->Size
                           ? object.ToObject(env)
                           : nullptr) {
        // The common store, a name on a script object: the object's and the
        // name's references move out of their slots, which are popped here
        // anyway, rather than being counted once more and let go of twice.
        // Its own end: the general path's guard and checks cost it time.
        new (&run[0]) GASValue();
        o->SetMember(env, run[1].TakeString(), value);
        o->Release();
        if (!env->DropWithinPage(3)) ctx.Pop(3);
        ctx.ExceptionCheck();
        return;
    }
    GASValueGuard guard(env, object.IsCharacter() ? object : GASExecutionContext::UndefinedOperand);
    const GASValue& target = object.IsCharacter() ? guard.GetValue() : object;
    HostStoreMember(env, target.IsObject() ? target.ToObject(env) : target.ToObjectInterface(env), nameValue, value);
    // Three of this execution's own above the page's first slot go in one
    // step; Pop takes every other case.
    if (ctx.GetOwnValueCount() < 3 || !env->DropWithinPage(3)) ctx.Pop(3);
    ctx.ExceptionCheck();
}

void HostDelete(GASExecutionContext& ctx, bool withObject)
{
    GASEnvironment* env = ctx.Env;
    const GASString name = ctx.Top(0).ToString(env);
    bool deleted = false;
    if (withObject && (ctx.Version >= 7 || !ctx.Top(1).IsNullish())) {
        if (GASObjectInterface* iface = ctx.Top(1).ToObjectInterface(env))
            deleted = iface->DeleteMember(env->GetSC(), name);
    } else {
        // A path names its owner and its last name; a plain name is looked
        // for in the scope chain.
        GASValue owner;
        GASString member = name;
        bool found = false;
        if (!withObject && !(name.GetHashFlags() & GASStringNode::Flag_IsNotPath) && GASEnvironment::IsPath(name)) {
            GASValue value;
            GASEnvironment::GetVarParams p;
            p.Name = &name;
            p.Result = &value;
            p.WithStack = ctx.GetWithScopes();
            p.Owner = &owner;
            env->FindVariable(p, false, &member);
            found = !owner.IsUndefined() && owner.GetType() != GASValue::UNSET;
            // A path through a primitive names nothing to delete from: the
            // player says so in the trace.
            if (found && owner.IsPrimitive() && !owner.IsNull()) {
                env->LogScriptMessage("Parameters of primitive types are no longer coerced into the required type - "
                                      "Object.\n");
                found = false;
            }
        } else {
            found = ctx.FindOwnerOfMember(name, &owner);
        }
        // A character is its own script interface.
        GASObjectInterface* iface = !found ? nullptr
                                           : owner.IsCharacter() ? static_cast<GASObjectInterface*>(owner.ToASCharacter(env))
                                                                 : owner.ToObjectInterface(env);
        if (iface) deleted = iface->DeleteMember(env->GetSC(), member);
    }
    if (withObject) ctx.Pop(1);
    ctx.SetTop(GASValue(deleted));
}

void HostInitArray(GASExecutionContext& ctx)
{
    GASEnvironment* env = ctx.Env;
    const int declared = HostLiteralCount(env, ctx.Top(0));
    ctx.Pop(1);
    // No usable count: nothing is taken, the values stay for what follows.
    if (declared < 0) {
        ctx.Push(GASValue());
        return;
    }
    const unsigned count = HostOwnCount(ctx, declared);
    const GASScriptClassTable* table = env->GetGC()->GetClassTable();
    GPtr<GASObject> array;
    if (table && table->DeclareArray) array = GPtr<GASObject>::Adopt(table->DeclareArray(env, int(count)));
    ctx.Pop(count);
    ctx.Push(array ? GASValue(array.GetPtr()) : GASValue());
}

void HostInitObject(GASExecutionContext& ctx)
{
    GASEnvironment* env = ctx.Env;
    const int declared = HostLiteralCount(env, ctx.Top(0));
    ctx.Pop(1);
    if (declared < 0) {
        ctx.Push(GASValue());
        return;
    }
    GPtr<GASObject> made = env->OperatorNew(env->GetConstructor(GASBuiltin_Object), 0, -1, true);
    if (made) {
        for (unsigned i = HostOwnCount(ctx, declared, 2); i > 0; --i) {
            if (ctx.Top(1).IsString()) made->SetMember(env, ctx.Top(1).ToString(env), ctx.Top(0));
            ctx.Pop(2);
        }
    }
    if (!ctx.Push(GASValue(made.GetPtr()))) return;
    ctx.ExceptionCheck();
    ctx.TerminationTest();
}

// The target of the timeline codes, as a sprite.
static GMvSprite* HostTimelineTarget(GASExecutionContext& ctx)
{
    GMvASCharacter* target = ctx.Env->GetTarget();
    return target ? target->ToSprite() : nullptr;
}

// A movie may only name what lies under the folder it was loaded from: a
// relative name without a scheme and without "..". The empty name unloads,
// and the host's image names ("img://", "imgps://") load no file.
static bool HostIsLoadableName(const GASString& url)
{
    const char* text = url.ToCStr();
    return !*text || strncasecmp(text, "img://", 6) == 0 || strncasecmp(text, "imgps://", 8) == 0 ||
           GMvURLBuilder::IsSafeRelativeName(text);
}

static bool HostIsLevelName(const char* text, bool caseSensitive)
{
    static const char prefix[] = "_level";
    const size_t n = sizeof prefix - 1;
    const bool same = caseSensitive ? std::strncmp(text, prefix, n) == 0 : strncasecmp(text, prefix, n) == 0;
    if (!same || !text[n]) return false;
    for (const char* p = text + n; *p; ++p)
        if (*p < '0' || *p > '9') return false;
    return true;
}

// The host-command prefix; what follows it goes to an installed handler
// and nowhere else.
static bool HostCommand(GASEnvironment* env, const char* url, const char* args)
{
    static const char prefix[] = "FSCommand:";
    if (std::strncmp(url, prefix, sizeof prefix - 1) != 0) return false;
    env->CallFSCommandHandler(url + sizeof prefix - 1, args);
    return true;
}

static void HostRefuseURL(GASEnvironment* env, const GASString& url)
{
    env->LogScriptWarning("Warning: load of \"%s\" refused: only names relative to the movie are loaded\n",
                          url.ToCStr());
}

void HostGetURL(GASExecutionContext& ctx)
{
    GASEnvironment* env = ctx.Env;
    GASRecordReader r(ctx.Code, ctx.OperandsAt(), ctx.NextPc);
    const char* url = nullptr;
    const char* target = nullptr;
    unsigned urlLength = 0, targetLength = 0;
    if (!r.ReadString(&url, &urlLength) || !r.ReadString(&target, &targetLength)) {
        ctx.FailRecord("has texts that run past its record");
        return;
    }
    if (HostCommand(env, url, target)) return;
    const GASString u = env->GetSC()->CreateString(url, urlLength);
    if (!HostIsLoadableName(u)) {
        HostRefuseURL(env, u);
        return;
    }
    env->AddLoadQueueEntry(env->GetSC()->CreateString(target, targetLength), u, 0);
}

void HostGetURL2(GASExecutionContext& ctx)
{
    GASEnvironment* env = ctx.Env;
    GASRecordReader r(ctx.Code, ctx.OperandsAt(), ctx.NextPc);
    uint8_t flags = 0;
    if (!r.ReadU8(&flags)) {
        ctx.FailRecord("has no flags");
        return;
    }
    // The target converts before the URL.
    const GASString target = ctx.Top(0).ToString(env);
    const GASString url = ctx.Top(1).ToString(env);
    ctx.Pop(2);
    if (HostCommand(env, url.ToCStr(), target.ToCStr())) return;
    const bool loadVariables = (flags & 0x80) != 0;
    const bool intoTarget = (flags & 0x40) != 0 || HostIsLevelName(target.ToCStr(), ctx.Version >= 7);
    if (!loadVariables && !intoTarget) return;
    if (!HostIsLoadableName(url)) {
        HostRefuseURL(env, url);
        return;
    }
    // Variables never leave the process: GET and POST load as plain reads.
    if (loadVariables)
        env->AddVarLoadQueueEntry(target, url, 0);
    else
        env->AddLoadQueueEntry(target, url, 0);
}

void HostTrace(GASExecutionContext& ctx)
{
    GASEnvironment* env = ctx.Env;
    const GASString text = ctx.Top(0).ToString(env);
    GASTraceText(env, text);
    ctx.Pop(1);
}

void HostRandomNumber(GASExecutionContext& ctx)
{
    GASEnvironment* env = ctx.Env;
    const int32_t max = ctx.Top(0).ToInt32(env);
    const uint32_t m = max < 1 ? 1u : uint32_t(max);
    const GASScriptClassTable* table = env->GetGC()->GetClassTable();
    const uint32_t r = table && table->GetNextRandom ? table->GetNextRandom(env->GetMovieRoot()) : 0;
    ctx.SetTop(GASValue(int(r % m)));
}

void HostGotoLabel(GASExecutionContext& ctx)
{
    GASRecordReader r(ctx.Code, ctx.OperandsAt(), ctx.NextPc);
    const char* label = nullptr;
    unsigned length = 0;
    if (!r.ReadString(&label, &length)) {
        ctx.FailRecord("has a label that runs past its record");
        return;
    }
    if (GMvSprite* sprite = HostTimelineTarget(ctx)) sprite->GotoLabeledFrame(label, 0);
    ctx.TerminationTest();
}

void HostSetTarget(GASExecutionContext& ctx)
{
    GASEnvironment* env = ctx.Env;
    GASRecordReader r(ctx.Code, ctx.OperandsAt(), ctx.NextPc);
    const char* name = nullptr;
    unsigned length = 0;
    if (!r.ReadString(&name, &length)) {
        ctx.FailRecord("has a name that runs past its record");
        return;
    }
    if (!length) {
        ctx.SetTarget(ctx.LiveTarget(ctx.EntryTarget.GetPtr()));
        return;
    }
    if (GMvASCharacter* ch = env->FindTarget(env->GetSC()->CreateCodeString(name, length)))
        ctx.SetTarget(ch);
    else
        TimelineTargetMissing(ctx);
}

void HostCall(GASExecutionContext& ctx)
{
    GASEnvironment* env = ctx.Env;
    GMvASCharacter* ch = nullptr;
    unsigned frame = 0;
    if (GASActionBuffer::ResolveFrameNumber(env, ctx.Top(0), &ch, &frame) && ch)
        if (GMvSprite* sprite = ch->ToSprite()) sprite->CallFrameActions(frame);
    ctx.Pop(1);
}

void HostGotoFrame2(GASExecutionContext& ctx)
{
    GASEnvironment* env = ctx.Env;
    GASRecordReader r(ctx.Code, ctx.OperandsAt(), ctx.NextPc);
    uint8_t flags = 0;
    uint16_t bias = 0;
    if (!r.ReadU8(&flags) || ((flags & 0x02) && !r.ReadU16(&bias))) {
        ctx.FailRecord("has no flags or scene bias");
        return;
    }
    GMvASCharacter* ch = nullptr;
    unsigned frame = 0;
    if (GASActionBuffer::ResolveFrameNumber(env, ctx.Top(0), &ch, &frame) && ch)
        if (GMvSprite* sprite = ch->ToSprite()) {
            sprite->GotoFrame(frame + bias);
            sprite->SetPlayState((flags & 0x01) ? GMvSprite::Playing : GMvSprite::Stopped);
        }
    ctx.Pop(1);
    ctx.TerminationTest();
}

// DefineFunction and DefineFunction2: the function is made over the body
// that follows the record, which is stepped over now.
void HostDefineFunction(GASExecutionContext& ctx, bool second)
{
    GASEnvironment* env = ctx.Env;
    GASStringContext* sc = env->GetSC();
    GASRecordReader r(ctx.Code, ctx.OperandsAt(), ctx.NextPc);
    const char* name = nullptr;
    unsigned nameLength = 0;
    uint16_t paramCount = 0;
    uint8_t registerCount = 0;
    uint16_t flags = 0;
    r.ReadString(&name, &nameLength);
    r.ReadU16(&paramCount);
    if (second) {
        r.ReadU8(&registerCount);
        r.ReadU16(&flags);
    }
    struct Param {
        uint8_t Register;
        const char* Text;
        unsigned Length;
    };
    // Every parameter takes at least one byte of the record.
    std::vector<Param> params;
    if (!r.HasFailed() && paramCount <= r.GetBytesLeft()) params.reserve(paramCount);
    for (unsigned i = 0; i < paramCount && !r.HasFailed(); ++i) {
        Param p{0, nullptr, 0};
        if (second) r.ReadU8(&p.Register);
        if (r.ReadString(&p.Text, &p.Length)) params.push_back(p);
    }
    uint16_t codeSize = 0;
    r.ReadU16(&codeSize);
    if (r.HasFailed()) {
        ctx.FailRecord("has fields that run past its record");
        return;
    }
    const unsigned start = unsigned(ctx.NextPc);
    unsigned length = codeSize;
    if (uint64_t(start) + length > ctx.DataSize) {
        length = ctx.DataSize - start;
        env->LogScriptError("Error: function body of %u bytes at %u runs past its block; it ends with the block\n",
                            unsigned(codeSize), start);
    }
    GASWithStackArray with;
    for (unsigned i = 0; i < ctx.GetWithDepth(); ++i) with.push_back(ctx.GetWith(i));
    GASGlobalContext* gc = env->GetGC();
    GMemoryHeap* heap = gc->GetHeap();
    const GASActionBuffer::ExecuteType type = second ? GASActionBuffer::Exec_Function2 : GASActionBuffer::Exec_Function;
    GPtr<GASAsFunctionObject> function = GPtr<GASAsFunctionObject>::Adopt(
        heap ? new (heap) GASAsFunctionObject(env, ctx.Buffer, start, length, &with, type)
             : new GASAsFunctionObject(env, ctx.Buffer, start, length, &with, type));
    // A prototype that can list the interfaces the class implements.
    GPtr<GASObject> proto = GPtr<GASObject>::Adopt(heap ? new (heap) GASObjectProto(sc, nullptr)
                                                        : new GASObjectProto(sc, nullptr));
    if (!function || !proto) {
        ctx.Fail("no memory for a function");
        return;
    }
    for (const Param& p : params) {
        GASString paramName = ctx.Env->GetSC()->GetEmptyString();
        if (!GASInternCodeText(ctx, p.Text, p.Length, &paramName)) return;
        function->AddArg(p.Register, paramName);
    }
    if (second) {
        function->SetFunction2Flags(flags);
        function->SetLocalRegisterCount(registerCount);
    }
    GASFunctionRef ref(function.GetPtr());
    // The closure: the defining call's variables stay reachable through it.
    // Version 5 functions keep none: they read the timeline they run on.
    if (env->GetVersion() >= 6)
        if (GASLocalFrame* frame = env->GetTopLocalFrame()) ref.SetLocalFrame(frame, false);
    const GASPropFlags hidden(GASPropFlags::PropFlag_DontEnum);
    proto->Set__proto__(sc, gc->GetPrototype(GASGlobalContext::Class_Object));
    proto->SetMemberRaw(sc, env->GetBuiltin(GASBuiltin_constructor), GASValue(ref), hidden);
    if (GASObject* fnProto = gc->GetPrototype(GASGlobalContext::Class_Function)) function->Set__proto__(sc, fnProto);
    // Movies cannot delete a class's prototype.
    function->SetMemberRaw(sc, env->GetBuiltin(GASBuiltin_prototype), GASValue(proto.GetPtr()),
                           GASPropFlags::PropFlag_DontEnum | GASPropFlags::PropFlag_DontDelete);

    ctx.NextPc = int(start + length);
    if (nameLength) {
        GASString fnName = ctx.Env->GetSC()->GetEmptyString();
        if (!GASInternCodeText(ctx, name, nameLength, &fnName)) return;
        // A member of the timeline, even when defined inside a function; a
        // path names the timeline.
        if (GASEnvironment::IsPath(fnName))
            ctx.SetVariable(fnName, GASValue(ref));
        else if (GMvASCharacter* target = env->GetTarget())
            target->SetMember(env, fnName, GASValue(ref));
    } else {
        ctx.Push(GASValue(ref));
    }
}

void HostTargetPath(GASExecutionContext& ctx)
{
    GASEnvironment* env = ctx.Env;
    const GASValue& v = ctx.Top(0);
    ctx.SetTop(v.ToASCharacter(env) ? GASValue(v.GetCharacterNamePath(env)) : GASValue());
}

void HostStepFrame(GASExecutionContext& ctx, bool forward)
{
    if (GMvSprite* sprite = HostTimelineTarget(ctx)) {
        const unsigned frame = sprite->GetCurrentFrame();
        // Before the first frame there is nothing to go back to.
        if (forward)
            sprite->GotoFrame(frame + 1);
        else if (frame > 0)
            sprite->GotoFrame(frame - 1);
    }
    ctx.TerminationTest();
}

void HostSetPlayState(GASExecutionContext& ctx, bool playing)
{
    if (GMvSprite* sprite = HostTimelineTarget(ctx))
        sprite->SetPlayState(playing ? GMvSprite::Playing : GMvSprite::Stopped);
}

void HostGotoFrame(GASExecutionContext& ctx)
{
    GASRecordReader r(ctx.Code, ctx.OperandsAt(), ctx.NextPc);
    uint16_t frame = 0;
    if (!r.ReadU16(&frame)) {
        ctx.FailRecord("has no frame");
        return;
    }
    if (GMvSprite* sprite = HostTimelineTarget(ctx)) sprite->GotoFrame(frame);
    ctx.TerminationTest();
}

}  // namespace GASOp
