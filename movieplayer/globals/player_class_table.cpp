#include "movieplayer/globals/player_class_table.h"

#include "movieplayer/builtins/builtin_classes.h"
#include "movieplayer/globals/as_global_functions.h"
#include "movieplayer/script/as_class_table.h"

namespace {

GASScriptClassTable MakePlayerClassTable()
{
    GASScriptClassTable table;
    GMvRegisterBuiltinClasses(table);
    GMvRegisterGlobalFunctions(table);
    return table;
}

}  // namespace

const GASScriptClassTable& GMvPlayerClassTable()
{
    static const GASScriptClassTable table = MakePlayerClassTable();
    return table;
}
