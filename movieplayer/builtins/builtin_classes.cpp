#include "movieplayer/builtins/builtin_classes.h"

#include "movieplayer/builtins/as_array.h"
#include "movieplayer/builtins/as_bitmap_data.h"
#include "movieplayer/builtins/as_bitmap_filter.h"
#include "movieplayer/builtins/as_boolean.h"
#include "movieplayer/builtins/as_broadcaster.h"
#include "movieplayer/builtins/as_color.h"
#include "movieplayer/builtins/as_color_transform.h"
#include "movieplayer/builtins/as_date.h"
#include "movieplayer/builtins/as_drop_shadow_filter.h"
#include "movieplayer/builtins/as_glow_filter.h"
#include "movieplayer/builtins/as_math.h"
#include "movieplayer/builtins/as_matrix.h"
#include "movieplayer/builtins/as_number.h"
#include "movieplayer/builtins/as_point.h"
#include "movieplayer/builtins/as_rectangle.h"
#include "movieplayer/builtins/as_string_class.h"
#include "movieplayer/builtins/as_transform.h"
#include "movieplayer/script/as_class_table.h"
#include "movieplayer/script/character/as_button.h"
#include "movieplayer/script/character/movieclip_object.h"

void GMvRegisterBuiltinClasses(GASScriptClassTable& table)
{
    table.MovieClipBuilder = &GASMovieClipCtorFunction::Register;
    table.SetRegistrar(GASBuiltin_Boolean, &GASBooleanCtorFunction::Register);
    table.SetRegistrar(GASBuiltin_Number, &GASNumberCtorFunction::Register);
    table.SetObjectBuilder(GASBuiltin_Math, &GASMathCtorFunction::Make);
    table.SetRegistrar(GASBuiltin_Color, &GASColorCtorFunction::Register);
    // The geometry package
    table.SetRegistrar(GASBuiltin_Matrix, &GASMatrixCtorFunction::Register);
    table.SetRegistrar(GASBuiltin_Point, &GASPointCtorFunction::Register);
    table.SetRegistrar(GASBuiltin_Rectangle, &GASRectangleCtorFunction::Register);
    table.SetRegistrar(GASBuiltin_ColorTransform, &GASColorTransformCtorFunction::Register);
    table.SetRegistrar(GASBuiltin_Transform, &GASTransformCtorFunction::Register);
    table.CreateTransform = [](GASEnvironment* env, GMvASCharacter* character) -> GASObject* {
        return env ? new GASTransformObject(env, character) : nullptr;
    };
    // Date and the filters
    table.SetRegistrar(GASBuiltin_Date, &GASDateCtorFunction::Register);
    table.SetRegistrar(GASBuiltin_Button, &GASButtonCtorFunction::Register);
    table.SetRegistrar(GASBuiltin_BitmapFilter, &GASBitmapFilterCtorFunction::Register);
    table.SetRegistrar(GASBuiltin_BlurFilter, &GASBlurFilterCtorFunction::Register);
    table.SetRegistrar(GASBuiltin_DropShadowFilter, &GASDropShadowFilterCtorFunction::Register);
    table.SetRegistrar(GASBuiltin_GlowFilter, &GASGlowFilterCtorFunction::Register);
    table.SetRegistrar(GASBuiltin_BitmapData, &GASBitmapDataCtorFunction::Register);
    table.GetBitmapImage = [](GASObject* object) -> GMvImageResource* {
        return object && object->GetObjectType() == GASObjectInterface::Object_BitmapData
                   ? static_cast<GASBitmapData*>(object)->GetImage()
                   : nullptr;
    };
    table.GetNextRandom = &GASMath::GetNextRandom;
    // Arrays, and the interpreter's array literals and arguments objects
    table.SetRegistrar(GASBuiltin_Array, &GASArrayCtorFunction::Register);
    table.DeclareArray = &GASArrayCtorFunction::DeclareArrayFromStack;
    table.CreateArguments = &GASArrayCtorFunction::CreateArguments;
    // Listeners
    table.SetRegistrar(GASBuiltin_AsBroadcaster, &GASAsBroadcasterCtorFunction::Register);
    // Strings
    table.SetRegistrar(GASBuiltin_String, &GASStringCtorFunction::Register);
}
