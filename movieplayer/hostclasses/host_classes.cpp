#include "movieplayer/hostclasses/host_classes.h"

#include "movieplayer/hostclasses/as_capabilities.h"
#include "movieplayer/hostclasses/as_external_interface.h"
#include "movieplayer/hostclasses/as_ime.h"
#include "movieplayer/hostclasses/as_interval_timer.h"
#include "movieplayer/hostclasses/as_key.h"
#include "movieplayer/hostclasses/as_load_vars.h"
#include "movieplayer/hostclasses/as_mouse.h"
#include "movieplayer/hostclasses/as_movie_clip_loader.h"
#include "movieplayer/hostclasses/as_selection.h"
#include "movieplayer/hostclasses/as_stage.h"
#include "movieplayer/hostclasses/shared_object.h"
#include "movieplayer/script/as_class_table.h"
#include "movieplayer/textfields/as_text_field.h"
#include "movieplayer/textfields/as_text_format.h"
#include "movieplayer/textfields/as_text_snapshot.h"

void GMvRegisterHostClasses(GASScriptClassTable& table)
{
    table.SetRegistrar(GASBuiltin_ExternalInterface, &GASExternalInterfaceCtorFunction::Register);
    table.SetRegistrar(GASBuiltin_capabilities, &GASCapabilitiesCtorFunction::Register);
    table.SetObjectBuilder(GASBuiltin_Stage, &GASStageCtorFunction::Make);
    table.StageNotifyOnResize = &GASStageCtorFunction::NotifyOnResize;
    table.SetGlobalFunction("setInterval", &GASScriptIntervalTimer::SetInterval);
    table.SetGlobalFunction("setTimeout", &GASScriptIntervalTimer::SetTimeout);
    table.SetGlobalFunction("clearInterval", &GASScriptIntervalTimer::ClearInterval);
    table.SetGlobalFunction("clearTimeout", &GASScriptIntervalTimer::ClearTimeout);

    // Keyboard, mouse and focus as scripts see them.
    table.SetObjectBuilder(GASBuiltin_Key, &GASKeyCtorFunction::Make);
    table.SetObjectBuilder(GASBuiltin_Mouse, &GASMouseCtorFunction::Make);
    table.SetObjectBuilder(GASBuiltin_Selection, &GASSelectionCtorFunction::Make);
    table.SetRegistrar(GASBuiltin_IME, &GASImeCtorFunction::Register);
    table.BroadcastOnSetFocus = &GASSelectionCtorFunction::BroadcastOnSetFocus;

    // Loads through the movie root's queue.
    table.SetRegistrar(GASBuiltin_LoadVars, &GASLoadVarsLoaderCtorFunction::Register);
    table.SetRegistrar(GASBuiltin_MovieClipLoader, &GASMovieClipLoaderCtorFunction::Register);
    // Persistent values through the host's storage (none is installed here).
    table.SetRegistrar(GASBuiltin_SharedObject, &GASSharedObjectCtorFunction::Register);

    // Text classes that live with the text fields.
    GMvRegisterTextFieldClass(table);
    GMvRegisterTextFormatClass(table);
    GMvRegisterTextSnapshotClass(table);
}
