#include "movieplayer/globals/player_class_table.h"

#include "movieplayer/builtins/as_math.h"
#include "movieplayer/builtins/builtin_classes.h"
#include "movieplayer/globals/as_global_functions.h"
#include "movieplayer/movie/movie_root.h"
#include "movieplayer/script/as_class_table.h"

namespace {

GASScriptClassTable MakePlayerClassTable()
{
    GASScriptClassTable table;
    GMvRegisterBuiltinClasses(table);
    GMvRegisterGlobalFunctions(table);
    table.GetNextRandom = &GMvMovieRootNextRandom;
    return table;
}

}  // namespace

uint32_t GMvMovieRootNextRandom(GMvMovieRoot* root)
{
    GPtr<GMvState> state;
    if (root) state = GPtr<GMvState>::Adopt(root->GetStateAddRef(GMvRecordPlaybackState::StateTypeNumber));
    return GASMath::GetNextRandom(dynamic_cast<GMvRecordPlaybackState*>(state.GetPtr()));
}

const GASScriptClassTable& GMvPlayerClassTable()
{
    static const GASScriptClassTable table = MakePlayerClassTable();
    return table;
}
