#include "movieplayer/globals/player_class_table.h"

#include "movieplayer/binding/movie_def.h"
#include "movieplayer/builtins/as_math.h"
#include "movieplayer/builtins/builtin_classes.h"
#include "movieplayer/globals/as_global_functions.h"
#include "movieplayer/movie/movie_root.h"
#include "movieplayer/loader/state_bag.h"
#include "movieplayer/script/as_class_table.h"

namespace {

// Images for BitmapData and IMG tags: the movie's exports (and those of the
// movies it imports), and the image loader the host put into the movie's
// states, if any.
class PlayerHostImages : public GASHostImages {
public:
    GMvResource* GetExportedResource(GMvMovieDefImpl* movieDef, const char* name, GMvResource** owner) const override
    {
        GMvResourceBindData data;
        if (!movieDef || !name || !movieDef->GetExportedResource(&data, name) || !data.pResource) return nullptr;
        if (owner) {
            GMvMovieDefImpl* keeper = data.pBinding ? data.pBinding->GetOwnerDefImpl() : nullptr;
            if (!keeper) keeper = movieDef;
            keeper->AddRef();
            *owner = keeper;
        }
        data.pResource->AddRef();
        return data.pResource.GetPtr();
    }
    GMvState* GetImageLoader(GMvMovieRoot* root) const override
    {
        return root ? root->GetStateAddRef(GMvState_ImageLoader) : nullptr;
    }
};

GASScriptClassTable MakePlayerClassTable()
{
    GASScriptClassTable table;
    GMvRegisterBuiltinClasses(table);
    GMvRegisterGlobalFunctions(table);
    table.GetNextRandom = &GMvMovieRootNextRandom;
    static const PlayerHostImages images;
    table.Images = &images;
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
