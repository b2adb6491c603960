#include "movieplayer/builtins/builtin_classes.h"

#include "movieplayer/builtins/as_array.h"
#include "movieplayer/builtins/as_boolean.h"
#include "movieplayer/builtins/as_math.h"
#include "movieplayer/builtins/as_number.h"
#include "movieplayer/script/as_class_table.h"

void GMvRegisterBuiltinClasses(GASScriptClassTable& table)
{
    table.SetRegistrar(GASBuiltin_Boolean, &GASBooleanCtorFunction::Register);
    table.SetRegistrar(GASBuiltin_Number, &GASNumberCtorFunction::Register);
    table.SetRegistrar(GASBuiltin_Math, &GASMathCtorFunction::Register);
    table.GetNextRandom = &GASMath::GetNextRandom;

    table.SetRegistrar(GASBuiltin_Array, &GASArrayCtorFunction::Register);
    table.DeclareArray = &GASArrayCtorFunction::DeclareArrayFromStack;
    table.CreateArguments = &GASArrayCtorFunction::CreateArguments;
}
