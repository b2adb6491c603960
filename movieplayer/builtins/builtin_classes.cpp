#include "movieplayer/builtins/builtin_classes.h"

#include "movieplayer/builtins/as_bitmap_filter.h"
#include "movieplayer/builtins/as_boolean.h"
#include "movieplayer/builtins/as_date.h"
#include "movieplayer/builtins/as_math.h"
#include "movieplayer/builtins/as_number.h"
#include "movieplayer/script/as_class_table.h"

void GMvRegisterBuiltinClasses(GASScriptClassTable& table)
{
    table.SetRegistrar(GASBuiltin_Boolean, &GASBooleanCtorFunction::Register);
    table.SetRegistrar(GASBuiltin_Number, &GASNumberCtorFunction::Register);
    table.SetRegistrar(GASBuiltin_Math, &GASMathCtorFunction::Register);
    table.SetRegistrar(GASBuiltin_Date, &GASDateCtorFunction::Register);
    table.SetRegistrar(GASBuiltin_BitmapFilter, &GASBitmapFilterCtorFunction::Register);
    table.SetRegistrar(GASBuiltin_BlurFilter, &GASBlurFilterCtorFunction::Register);
    table.GetNextRandom = &GASMath::GetNextRandom;
}
