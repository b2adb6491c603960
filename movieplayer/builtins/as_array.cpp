#include "movieplayer/builtins/as_array.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "movieplayer/builtins/as_array_sort.h"
#include "movieplayer/script/as_saturate.h"

namespace {

// Array methods called on an object that is no array (Array.prototype.push
// .call(o, ...)) work on a copy of its "length" and indexed members; what
// a method changed is written back. Longer claimed lengths are cut, since
// each element is a member read.
constexpr int GenericArrayMaxLength = 1 << 20;

// Never inline: push's fast path calls it for any other this.
template <void (*Method)(const GASFnCall&), bool Changes>
__attribute__((noinline)) void GenericArrayMethod(const GASFnCall& fn)
{
    GASObjectInterface* self = fn.ThisPtr;
    GASEnvironment* env = fn.Env;
    if (!self || !env || self->GetObjectType() == GASObjectInterface::Object_Array || self->IsASCharacter())
        return Method(fn);
    // An object whose elements an array part holds: the method works on
    // them, and answers the object where it would answer the array.
    if (GASObject* part = fn.ThisAs(GASObjectInterface::Object_Array)) {
        GASFnCall call(fn.Result, part, env, fn.NArgs, fn.FirstArgBottomIndex);
        Method(call);
        if (fn.Result->IsObject() && fn.Result->ToObject(env) == part) fn.Result->SetAsObjectInterface(self);
        return;
    }
    GASGlobalContext* gc = env->GetGC();
    GPtr<GASArrayObject> copy =
        GPtr<GASArrayObject>::Adopt(gc ? new (gc->GetHeap()) GASArrayObject(env) : new GASArrayObject(env));
    if (!copy) return;
    GASValue lengthValue;
    env->GetMember(self, env->GetBuiltin(GASBuiltin_length), &lengthValue);
    const double claimed = lengthValue.ToNumber(env);
    int length = claimed > 0 ? (claimed < double(GenericArrayMaxLength) ? int(claimed) : GenericArrayMaxLength) : 0;
    if (claimed >= double(GenericArrayMaxLength) + 1)
        env->LogScriptError("Error: an array method read only %d of the %.0f elements its object claims\n",
                            GenericArrayMaxLength, claimed);
    if (!copy->Resize(length)) length = copy->GetElementCount();
    // Only the object's own plain members count as its elements: neither
    // its prototypes' nor a getter's value (they read as undefined).
    char name[16];
    GASStringContext* sc = env->GetSC();
    for (int i = 0; i < length; ++i) {
        std::snprintf(name, sizeof name, "%d", i);
        GASMember member;
        if (self->FindMember(sc, env->CreateString(name), &member) && !member.Value.IsProperty())
            copy->SetElement(i, member.Value);
    }
    GASFnCall call(fn.Result, copy.GetPtr(), env, fn.NArgs, fn.FirstArgBottomIndex);
    Method(call);
    if (fn.Result->ToObject(env) == copy.GetPtr()) fn.Result->SetAsObjectInterface(self);
    if (!Changes) return;
    const int now = copy->GetElementCount();
    for (int i = 0; i < std::max(now, length); ++i) {
        std::snprintf(name, sizeof name, "%d", i);
        const GASString key = env->CreateString(name);
        const GASValue* v = i < now ? copy->ElementAt(i) : nullptr;
        if (v)
            self->SetMember(env, key, *v);
        else
            self->DeleteMember(sc, key);
    }
    GASValue newLength;
    newLength.SetInt(now);
    self->SetMember(env, env->GetBuiltin(GASBuiltin_length), newLength);
}

void ArrayPushMethod(const GASFnCall& fn);

}  // namespace

const GASNameFunction GASArrayFunctionTable[] = {
    {"concat", GenericArrayMethod<GAS_ArrayConcat, false>},
    {"join", GenericArrayMethod<GAS_ArrayJoin, false>},
    {"pop", GenericArrayMethod<GAS_ArrayPop, true>},
    {"push", ArrayPushMethod},
    {"reverse", GenericArrayMethod<GAS_ArrayReverse, true>},
    {"shift", GenericArrayMethod<GAS_ArrayShift, true>},
    {"slice", GenericArrayMethod<GAS_ArraySlice, false>},
    {"sort", GenericArrayMethod<GAS_ArraySort, true>},
    {"sortOn", GenericArrayMethod<GAS_ArraySortOn, true>},
    {"splice", GenericArrayMethod<GAS_ArraySplice, true>},
    {"toString", GenericArrayMethod<GAS_ArrayToString, false>},
    {"unshift", GenericArrayMethod<GAS_ArrayUnshift, true>},
    {nullptr, nullptr},
};

const GASArrayConstRow GASArrayConstTable[] = {
    {"CASEINSENSITIVE", 1},
    {"DESCENDING", 2},
    {"LOCALE", 1024},
    {"NUMERIC", 16},
    {"RETURNINDEXEDARRAY", 8},
    {"UNIQUESORT", 4},
    {nullptr, 0},
};

namespace {

GASArrayObject* ArrayThis(const GASFnCall& fn)
{
    GASObject* self = fn.ThisAs(GASObjectInterface::Object_Array);
    if (!self) fn.ThisPtrError("Array", nullptr, 0);
    return static_cast<GASArrayObject*>(self);
}

GASValue ArrayArg(const GASFnCall& fn, int i)
{
    const GASValue* v = i < fn.NArgs ? fn.Arg(i) : nullptr;
    return v ? *v : GASValue();
}

int ArrayArgInt(const GASFnCall& fn, int i)
{
    return GASDoubleToInt32(ArrayArg(fn, i).ToNumber(fn.Env));
}

// A start or end argument: negative counts from the end, then clamped.
int ArrayPosition(const GASFnCall& fn, int i, int count)
{
    int64_t p = ArrayArgInt(fn, i);
    if (p < 0) p += count;
    return int(std::clamp<int64_t>(p, 0, count));
}

// A new array made as "new Array()" through the global "Array" a script
// sees; null when that no longer makes an array.
GPtr<GASArrayObject> ArrayResult(GASEnvironment* env)
{
    GASGlobalContext* gc = env ? env->GetGC() : nullptr;
    GASObject* global = gc ? gc->GetGlobal() : nullptr;
    GASValue ctorValue;
    if (!global || !global->GetMemberRaw(env->GetSC(), gc->GetBuiltin(GASBuiltin_Array), &ctorValue))
        return GPtr<GASArrayObject>();
    GASFunctionRef ctor = ctorValue.ToFunction(env);
    if (ctor.IsNull()) return GPtr<GASArrayObject>();
    GPtr<GASObject> made = GPtr<GASObject>::Adopt(ctor.Function->CreateNewObject(env));
    if (!made || made->GetObjectType() != GASObjectInterface::Object_Array) return GPtr<GASArrayObject>();
    GASValue ignored;
    ctor.Function->Invoke(GASFnCall(&ignored, made.GetPtr(), env, 0, env->GetTopIndex()));
    if (made->GetObjectType() != GASObjectInterface::Object_Array) return GPtr<GASArrayObject>();
    return GPtr<GASArrayObject>(static_cast<GASArrayObject*>(made.GetPtr()));
}

// The elements' texts joined by sep, made in the movie's heap (up to a zero
// byte, as texts are read back); empty when the conversion stopped.
GASString ArrayJoinedText(const GASFnCall& fn, GASArrayObject* self, const char* sep)
{
    GASGlobalContext* gc = fn.Env->GetGC();
    if (!gc) return fn.Env->GetBuiltin(GASBuiltin_Empty);
    GASStringBuilder text(gc->GetStringManager());
    if (!self->JoinToString(fn.Env, &text, sep))
        return text.IsRefused() ? text.Finish() : fn.Env->GetBuiltin(GASBuiltin_Empty);
    text.CutAtZero();
    return text.Finish();
}

void ArraySetText(const GASFnCall& fn, GASArrayObject* self)
{
    GASArrayObject::TextScope scope(self, fn.Env);
    if (scope.IsRefused()) {
        fn.Result->SetString(fn.Env->GetBuiltin(GASBuiltin_Empty));
        return;
    }
    fn.Result->SetString(ArrayJoinedText(fn, self, ","));
}

// Appends self's elements [from, to) to result, holes as holes; false when
// result cannot grow.
bool CopyElements(GASArrayObject* self, int from, int to, GASArrayObject* result)
{
    for (int i = from; i < to; ++i) {
        const GASValue* v = self->ElementAt(i);
        if (!(v ? result->PushBack(*v) : result->PushBack())) return false;
    }
    return true;
}

GASArrayObject* NewArrayIn(GASEnvironment* env)
{
    GASGlobalContext* gc = env ? env->GetGC() : nullptr;
    return gc ? new (gc->GetHeap()) GASArrayObject(env) : new GASArrayObject(env);
}

// Sorts a copy of self's values (each held by R, so a compare function that
// changes self frees nothing R uses), then commits the order, returns the
// copy, or leaves self as it was on a uniqueness failure.
template <class Functor>
void ArraySortInto(const GASFnCall& fn, GASArrayObject* self, GASArrayObject* sorted, const Functor& functor,
                   int options, bool logFailure)
{
    const unsigned count = unsigned(sorted->GetElementCount());
    // Where each value stood, for RETURNINDEXEDARRAY: values keep their
    // cells while sorted; holes are taken in their first order.
    std::map<const GASValue*, int> origin;
    std::vector<int> holes;
    if (options & GASArraySort_ReturnIndexedArray) {
        GASValue** slots = sorted->GetSlotData();
        for (unsigned i = 0; i < count; ++i) {
            if (slots[i])
                origin.emplace(slots[i], int(i));
            else
                holes.push_back(int(i));
        }
    }
    if (count > 0 && !functor.SortSlots(sorted->GetSlotData(), count) && logFailure)
        fn.Env->LogScriptError("Error at Array.sort: sorting failed, check your sort functor\n");
    if (options & GASArraySort_UniqueSort) {
        for (int i = 1; i < sorted->GetElementCount(); ++i) {
            if (functor.Compare(sorted->ElementAt(i - 1), sorted->ElementAt(i)) == 0) {
                sorted->Resize(0);
                fn.Result->SetInt(0);
                return;
            }
        }
    }
    if (options & GASArraySort_ReturnIndexedArray) {
        // The indices in sorted order; this array stays as it was.
        GPtr<GASArrayObject> indices = ArrayResult(fn.Env);
        if (!indices) {
            fn.Result->SetUndefined();
            return;
        }
        GASValue** slots = sorted->GetSlotData();
        size_t nextHole = 0;
        for (int i = 0; i < sorted->GetElementCount(); ++i) {
            const auto at = slots[i] ? origin.find(slots[i]) : origin.end();
            const int index = at != origin.end() ? at->second : nextHole < holes.size() ? holes[nextHole++] : i;
            if (!indices->PushBack(GASValue(index))) break;
        }
        fn.Result->SetAsObject(indices.GetPtr());
        return;
    }
    self->SwapSlots(*sorted);
    // R's slots now hold self's previous values: they go with it.
    sorted->Resize(0);
    fn.Result->SetAsObject(self);
}

GPtr<GASArrayObject> ArraySortCopy(const GASFnCall& fn, GASArrayObject* self)
{
    GPtr<GASArrayObject> sorted = ArrayResult(fn.Env);
    if (sorted && !sorted->MakeDeepCopyFrom(*self)) return GPtr<GASArrayObject>();
    return sorted;
}

}  // namespace

GASArrayProto::GASArrayProto(GASStringContext* sc, GASObject* prototype, const GASFunctionRef& constructor)
    : GASPrototype<GASArrayObject>(sc, prototype, constructor, sc, prototype)
{
    InitFunctionMembers(sc, GASArrayFunctionTable, GASPropFlags::PropFlag_DontEnum);
}

void GAS_ArrayConcat(const GASFnCall& fn)
{
    GASArrayObject* self = ArrayThis(fn);
    if (!self) return;
    GPtr<GASArrayObject> result = ArrayResult(fn.Env);
    if (!result) {
        fn.Result->SetAsObject(nullptr);
        return;
    }
    result->Concat(fn.Env, GASValue(static_cast<GASObject*>(self)));
    for (int i = 0; i < fn.NArgs; ++i) result->Concat(fn.Env, ArrayArg(fn, i));
    fn.Result->SetAsObject(result.GetPtr());
}

void GAS_ArrayJoin(const GASFnCall& fn)
{
    GASArrayObject* self = ArrayThis(fn);
    if (!self) return;
    const GASString sep = fn.NArgs >= 1 ? ArrayArg(fn, 0).ToString(fn.Env) : fn.Env->GetBuiltin(GASBuiltin_Empty);
    fn.Result->SetString(ArrayJoinedText(fn, self, fn.NArgs >= 1 ? sep.ToCStr() : ","));
}

void GAS_ArrayPop(const GASFnCall& fn)
{
    GASArrayObject* self = ArrayThis(fn);
    if (!self) return;
    const int count = self->GetElementCount();
    if (count == 0) {
        fn.Result->SetUndefined();
        return;
    }
    *fn.Result = self->GetElement(count - 1);
    self->PopBack();
}

namespace {

// Inline: push on an array runs it in one function.
__attribute__((always_inline)) inline void PushArguments(GASArrayObject* self, const GASFnCall& fn)
{
    // Pushed from the stack where they stand: no copy of each argument.
    for (int i = 0; i < fn.NArgs; ++i) {
        const GASValue* v = fn.Arg(i);
        if (!(v ? self->PushBack(*v) : self->PushBack(GASValue()))) break;
    }
    fn.Result->SetInt(self->GetElementCount());
}

static_assert(GASObjectInterface::Object_Array >= GASObjectInterface::Object_ASObject &&
              GASObjectInterface::Object_Array <= GASObjectInterface::Object_SharedObject);

// push on an array, the call scripts make most, asks this's type once;
// any other this takes the way of every array method.
void ArrayPushMethod(const GASFnCall& fn)
{
    GASObjectInterface* self = fn.ThisPtr;
    // An array is a script object: its interface is its object's.
    if (self && fn.Env && self->GetObjectType() == GASObjectInterface::Object_Array)
        return PushArguments(static_cast<GASArrayObject*>(static_cast<GASObject*>(self)), fn);
    GenericArrayMethod<GAS_ArrayPush, true>(fn);
}

}  // namespace

void GAS_ArrayPush(const GASFnCall& fn)
{
    if (GASArrayObject* self = ArrayThis(fn)) PushArguments(self, fn);
}

void GAS_ArrayReverse(const GASFnCall& fn)
{
    GASArrayObject* self = ArrayThis(fn);
    if (!self) return;
    self->Reverse();
    fn.Result->SetAsObject(self);
}

void GAS_ArrayShift(const GASFnCall& fn)
{
    GASArrayObject* self = ArrayThis(fn);
    if (!self) return;
    if (self->GetElementCount() == 0) {
        fn.Result->SetUndefined();
        return;
    }
    *fn.Result = self->GetElement(0);
    self->PopFront();
}

void GAS_ArraySlice(const GASFnCall& fn)
{
    GASArrayObject* self = ArrayThis(fn);
    if (!self) return;
    const int count = self->GetElementCount();
    const int start = fn.NArgs >= 1 ? ArrayPosition(fn, 0, count) : 0;
    // An undefined end is the length.
    const int end = fn.NArgs >= 2 && !ArrayArg(fn, 1).IsUndefined() ? ArrayPosition(fn, 1, count) : count;
    GPtr<GASArrayObject> result = ArrayResult(fn.Env);
    if (!result) {
        fn.Result->SetAsObject(nullptr);
        return;
    }
    // A copy the budget refuses stops where it was refused.
    CopyElements(self, start, end, result.GetPtr());
    fn.Result->SetAsObject(result.GetPtr());
}

void GAS_ArraySplice(const GASFnCall& fn)
{
    GASArrayObject* self = ArrayThis(fn);
    if (!self) return;
    // No start, an undefined one, or an undefined or negative count: the
    // array stays as it is and nothing is returned.
    if (fn.NArgs == 0 || ArrayArg(fn, 0).IsUndefined()) {
        fn.Result->SetUndefined();
        return;
    }
    const int count = self->GetElementCount();
    const int start = ArrayPosition(fn, 0, count);
    int deleted = count - start;
    if (fn.NArgs >= 2) {
        const GASValue given = ArrayArg(fn, 1);
        const int n = given.IsUndefined() ? -1 : ArrayArgInt(fn, 1);
        if (n < 0) {
            fn.Result->SetUndefined();
            return;
        }
        deleted = std::min(n, count - start);
    }
    GPtr<GASArrayObject> result = ArrayResult(fn.Env);
    if (!result) {
        fn.Result->SetUndefined();
        return;
    }
    // Refused by the budget: this array stays as it was.
    if (!CopyElements(self, start, start + deleted, result.GetPtr())) {
        fn.Result->SetUndefined();
        return;
    }
    if (deleted > 0) self->RemoveElements(start, deleted);
    if (fn.NArgs > 2 && self->InsertEmpty(start, fn.NArgs - 2)) {
        for (int j = 2; j < fn.NArgs; ++j) self->SetElement(start + j - 2, ArrayArg(fn, j));
    }
    fn.Result->SetAsObject(result.GetPtr());
}

void GAS_ArrayToString(const GASFnCall& fn)
{
    if (GASArrayObject* self = ArrayThis(fn)) ArraySetText(fn, self);
}

void GAS_ArrayUnshift(const GASFnCall& fn)
{
    GASArrayObject* self = ArrayThis(fn);
    if (!self) return;
    if (fn.NArgs > 0 && self->InsertEmpty(0, fn.NArgs)) {
        for (int i = 0; i < fn.NArgs; ++i) self->SetElement(i, ArrayArg(fn, i));
        self->RemakeAfterUnshift(fn.NArgs);
    }
    fn.Result->SetInt(self->GetElementCount());
}

void GAS_ArraySort(const GASFnCall& fn)
{
    GASArrayObject* self = ArrayThis(fn);
    if (!self) return;
    GASFunctionRef compare;
    int flags = 0;
    if (fn.NArgs >= 1) {
        const GASValue first = ArrayArg(fn, 0);
        if (first.GetType() == GASValue::FUNCTION || first.GetType() == GASValue::FUNCTIONNAME) {
            compare = first.ToFunction(fn.Env);
            if (fn.NArgs >= 2) flags = ArrayArgInt(fn, 1);
        } else if (first.IsNumber()) {
            flags = ArrayArgInt(fn, 0);
        } else {
            // Neither a compare function nor options: nothing is sorted.
            fn.Result->SetUndefined();
            return;
        }
    }
    if (!(flags & (GASArraySort_UniqueSort | GASArraySort_ReturnIndexedArray))) {
        // Numbers under NUMERIC run no script while sorted: no copy to guard.
        const GASArraySortFunctor direct(self, flags, compare, fn.Env);
        bool completed = true;
        if (direct.SortNumberSlots(self->GetSlotData(), unsigned(self->GetElementCount()), &completed)) {
            if (!completed) fn.Env->LogScriptError("Error at Array.sort: sorting failed, check your sort functor\n");
            fn.Result->SetAsObject(self);
            return;
        }
    }
    GPtr<GASArrayObject> sorted = ArraySortCopy(fn, self);
    if (!sorted) {
        fn.Result->SetUndefined();
        return;
    }
    const GASArraySortFunctor functor(sorted.GetPtr(), flags, compare, fn.Env);
    ArraySortInto(fn, self, sorted.GetPtr(), functor, flags, true);
}

void GAS_ArraySortOn(const GASFnCall& fn)
{
    GASArrayObject* self = ArrayThis(fn);
    if (!self) return;
    if (fn.NArgs == 0) {
        fn.Result->SetUndefined();
        return;
    }
    auto asArray = [&](const GASValue& v) -> GASArrayObject* {
        GASObject* o = v.IsObject() ? v.ToObject(fn.Env) : nullptr;
        return o && o->GetObjectType() == GASObjectInterface::Object_Array ? static_cast<GASArrayObject*>(o)
                                                                           : nullptr;
    };
    std::vector<GASString> names;
    const GASValue first = ArrayArg(fn, 0);
    if (GASArrayObject* list = asArray(first)) {
        for (int i = 0; i < list->GetElementCount(); ++i) {
            const GASValue* v = list->ElementAt(i);
            names.push_back(v ? v->ToString(fn.Env) : fn.Env->GetBuiltin(GASBuiltin_undefined_));
        }
    } else {
        names.push_back(first.ToString(fn.Env));
    }
    std::vector<int> fieldFlags(names.size(), 0);
    int options = 0;
    if (fn.NArgs >= 2) {
        const GASValue second = ArrayArg(fn, 1);
        if (GASArrayObject* list = asArray(second)) {
            for (int i = 0; i < list->GetElementCount() && size_t(i) < fieldFlags.size(); ++i)
                if (const GASValue* v = list->ElementAt(i)) fieldFlags[size_t(i)] = GASDoubleToInt32(v->ToNumber(fn.Env));
        } else {
            options = ArrayArgInt(fn, 1);
            std::fill(fieldFlags.begin(), fieldFlags.end(), options);
        }
    }
    GPtr<GASArrayObject> sorted = ArraySortCopy(fn, self);
    if (!sorted) {
        fn.Result->SetUndefined();
        return;
    }
    const GASArraySortOnFunctor functor(sorted.GetPtr(), &names, fieldFlags, fn.Env);
    ArraySortInto(fn, self, sorted.GetPtr(), functor, options, false);
}

GASArrayCtorFunction::GASArrayCtorFunction(GASStringContext* sc) : GASCFunctionObject(sc, GlobalCtor)
{
    ConstructsOnSuper = true;
    const GASPropFlags constFlags(GASPropFlags::PropFlag_DontEnum | GASPropFlags::PropFlag_DontDelete);
    for (const GASArrayConstRow* row = GASArrayConstTable; row->Name; ++row) {
        GASValue v;
        v.SetInt(row->Value);
        SetMemberRaw(sc, row->Name, v, constFlags);
    }
}

GASObject* GASArrayCtorFunction::CreateNewObject(GASEnvironment* env)
{
    GASArrayObject* array = NewArrayIn(env);
    if (array) array->AwaitsConstructor = true;
    return array;
}

void GASArrayCtorFunction::GlobalCtor(const GASFnCall& fn)
{
    // Only an array new made, or the part super() gives a plain object, is
    // filled in place; called as a function, whatever this is, Array makes
    // a new one.
    GPtr<GASArrayObject> array;
    GASObject* face = nullptr;
    auto* made = static_cast<GASArrayObject*>(fn.ConstructedThis(
        GASObjectInterface::Object_Array, [](GASEnvironment* env) -> GASObject* { return NewArrayIn(env); }, &face));
    if (made && (made != face || made->AwaitsConstructor)) {
        made->AwaitsConstructor = false;
        array = GPtr<GASArrayObject>(made);
    } else {
        array = GPtr<GASArrayObject>::Adopt(NewArrayIn(fn.Env));
        face = array.GetPtr();
    }
    if (!array) return;
    GASValue zero;
    zero.SetInt(0);
    array->SetMember(fn.Env, fn.Env->GetBuiltin(GASBuiltin_length), zero,
                     GASPropFlags(GASPropFlags::PropFlag_DontEnum));
    const GASValue first = ArrayArg(fn, 0);
    if (fn.NArgs == 1 && first.IsNumber())
        array->SetConstructedLength(GASDoubleToInt32(first.ToNumber(fn.Env)));
    else if (fn.NArgs > 0)
        array->InitArray(fn);
    fn.Result->SetAsObject(face);
}

GASArrayObject* GASArrayCtorFunction::DeclareArray(const GASFnCall& fn)
{
    GASArrayObject* array = NewArrayIn(fn.Env);
    if (!array) return nullptr;
    GASValue zero;
    zero.SetInt(0);
    array->SetMember(fn.Env, fn.Env->GetBuiltin(GASBuiltin_length), zero,
                     GASPropFlags(GASPropFlags::PropFlag_DontEnum));
    const GASFunctionRef ctor = fn.Env->GetConstructor(GASBuiltin_Array);
    array->SetMemberRaw(fn.Env->GetSC(), fn.Env->GetBuiltin(GASBuiltin_constructor), GASValue(ctor),
                        GASPropFlags(GASPropFlags::PropFlag_DontEnum | GASPropFlags::PropFlag_DontDelete));
    if (fn.NArgs > 0) array->InitArray(fn);
    return array;
}

GASObject* GASArrayCtorFunction::DeclareArrayFromStack(GASEnvironment* env, int count)
{
    if (!env) return nullptr;
    GASValue ignored;
    return DeclareArray(GASFnCall(&ignored, nullptr, env, std::max(count, 0), env->GetTopIndex()));
}

GASObject* GASArrayCtorFunction::CreateArguments(GASEnvironment* env, int nargs, int firstArgBottomIndex)
{
    if (!env) return nullptr;
    GASArrayObject* array = NewArrayIn(env);
    if (!array) return nullptr;
    const GASValue ignored;
    const GASFnCall call(const_cast<GASValue*>(&ignored), nullptr, env, std::max(nargs, 0), firstArgBottomIndex);
    if (!array->Resize(call.NArgs)) return array;
    for (int i = 0; i < call.NArgs; ++i) array->SetElement(i, ArrayArg(call, i));
    return array;
}

GASFunctionRef GASArrayCtorFunction::Register(GASGlobalContext* gc)
{
    if (!gc) return GASFunctionRef();
    GASStringContext sc(gc, 8);
    GMemoryHeap* heap = gc->GetHeap();
    GPtr<GASFunctionObject> ctor = GPtr<GASFunctionObject>::Adopt(new (heap) GASArrayCtorFunction(&sc));
    if (!ctor) return GASFunctionRef();
    const GASFunctionRef ctorRef(ctor.GetPtr());
    GPtr<GASObject> proto =
        GPtr<GASObject>::Adopt(new (heap) GASArrayProto(&sc, gc->GetPrototype(GASBuiltin_Object), ctorRef));
    if (!proto) return GASFunctionRef();
    gc->SetPrototype(GASBuiltin_Array, proto.GetPtr());
    if (GASObject* global = gc->GetGlobal())
        global->SetMemberRaw(&sc, gc->GetBuiltin(GASBuiltin_Array), GASValue(ctorRef));
    return ctorRef;
}
