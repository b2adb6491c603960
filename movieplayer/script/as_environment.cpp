#include "movieplayer/script/as_environment.h"

#include "movieplayer/script/as_object.h"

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
