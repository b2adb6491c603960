#include "movieplayer/builtins/builtin_classes.h"

#include "movieplayer/builtins/as_boolean.h"
#include "movieplayer/builtins/as_color.h"
#include "movieplayer/builtins/as_color_transform.h"
#include "movieplayer/builtins/as_math.h"
#include "movieplayer/builtins/as_matrix.h"
#include "movieplayer/builtins/as_number.h"
#include "movieplayer/builtins/as_point.h"
#include "movieplayer/builtins/as_rectangle.h"
#include "movieplayer/builtins/as_transform.h"
#include "movieplayer/script/as_class_table.h"

void GMvRegisterBuiltinClasses(GASScriptClassTable& table)
{
    table.SetRegistrar(GASBuiltin_Boolean, &GASBooleanCtorFunction::Register);
    table.SetRegistrar(GASBuiltin_Number, &GASNumberCtorFunction::Register);
    table.SetRegistrar(GASBuiltin_Math, &GASMathCtorFunction::Register);
    table.SetRegistrar(GASBuiltin_Color, &GASColorCtorFunction::Register);
    // flash.geom
    table.SetRegistrar(GASBuiltin_Matrix, &GASMatrixCtorFunction::Register);
    table.SetRegistrar(GASBuiltin_Point, &GASPointCtorFunction::Register);
    table.SetRegistrar(GASBuiltin_Rectangle, &GASRectangleCtorFunction::Register);
    table.SetRegistrar(GASBuiltin_ColorTransform, &GASColorTransformCtorFunction::Register);
    table.SetRegistrar(GASBuiltin_Transform, &GASTransformCtorFunction::Register);
    table.GetNextRandom = &GASMath::GetNextRandom;
}
