#include "movieplayer/builtins/builtin_classes.h"

#include "movieplayer/builtins/as_boolean.h"
#include "movieplayer/script/as_class_table.h"

void GMvRegisterBuiltinClasses(GASScriptClassTable& table)
{
    table.SetRegistrar(GASBuiltin_Boolean, &GASBooleanCtorFunction::Register);
}
