#include "movieplayer/script/as_environment.h"

#include "movieplayer/script/as_action_buffer.h"
#include "movieplayer/script/as_global_context.h"
#include "movieplayer/script/as_object.h"
#include "movieplayer/script/character/as_character.h"

GASEnvironmentData::GASEnvironmentData(GASPageSource* source, GMvLog* log) : Stack(source, log), CallStack(source, log) {}

GASEnvironmentData::~GASEnvironmentData()
{
    while (!LocalFrames.empty()) LocalFrames.pop_back();
    ThrownValue = GASValue();
    TryBlocks.clear();
    CallStack.Pop(CallStack.GetSize());
    while (!LocalRegisters.empty()) LocalRegisters.pop_back();
    for (unsigned i = NumGlobalRegisters; i-- > 0;) GlobalRegisters[i] = GASValue();
    Stack.Pop(Stack.GetSize());
}

bool GASEnvironmentData::PushCall(GASFunctionObject* function)
{
    return CallStack.Push(GPtr<GASFunctionObject>(function));
}

void GASEnvironmentData::PopCall()
{
    CallStack.Pop1();
}

// ---------------------------------------------------------------------------
// What the interpreter asks of GASEnvironment, standing in until the
// environment's own operations are built.

bool GASEnvironment::NeedTermination(int execType) const
{
    GMvASCharacter* target = pTarget;
    if (!target) return false;
    if (target->IsUnloaded() || IsCharacterUnloaded(target)) return true;
    const bool removable = execType == GASActionBuffer::Exec_Block || execType == GASActionBuffer::Exec_Event;
    return removable && target->GetDepth() < -1;
}

GPtr<GASObject> GASEnvironment::OperatorNew(const GASFunctionRef& ctor, int count, int first)
{
    if (ctor.IsNull()) return nullptr;
    if (first < 0) first = GetTopIndex();
    GASStringContext* sc = &SC;
    GASObject* proto = nullptr;
    GASFunctionRef maker(ctor);
    if (pGlobalContext) {
        GASValue protoValue;
        if (ctor->GetMemberRaw(sc, GetBuiltin(GASBuiltin_prototype), &protoValue)) proto = protoValue.ToObject(this);
        if (!proto) proto = pGlobalContext->GetPrototype(GASGlobalContext::Class_Object);
        GASValue ctorMember;
        if (proto && proto->GetMemberRaw(sc, GetBuiltin(GASBuiltin_constructor), &ctorMember)) {
            GASFunctionRef m = ctorMember.ToFunction(this);
            if (!m.IsNull()) maker = m;
        }
    }
    // The object must outlive the constructor's return, which may drop the
    // prototype link that held it.
    GPtr<GASObject> made = GPtr<GASObject>::Adopt(maker->CreateNewObject(this));
    if (!made) {
        GMemoryHeap* heap = pGlobalContext ? pGlobalContext->GetHeap() : nullptr;
        made = GPtr<GASObject>::Adopt(heap ? new (heap) GASObject(this) : new GASObject(this));
    }
    if (!made) {
        LogScriptError("Error: no memory for a new object\n");
        return nullptr;
    }
    made->Set__proto__(sc, proto);
    made->Set__constructor__(sc, ctor);
    GASValue ignored;
    ctor.Invoke(GASFnCall(&ignored, made.GetPtr(), this, count, first));
    return made;
}

void GASEnvironment::DeclareLocal(const GASString& name)
{
    if (!GetLocal(name, nullptr)) AddLocal(name, GASValue());
}
