#include "movieplayer/audio/sound_tag_util.h"

#include "movieplayer/sound/audio_base.h"
#include "movieplayer/audio/sound_resource.h"
#include "movieplayer/loader/load_process.h"
#include "movieplayer/movie/movie_root.h"

GPtr<GMvAudioBase> GMvGetRootAudio(GMvMovieRoot* root)
{
    GMvStateBag* bag = root ? root->GetStateBag() : nullptr;
    if (!bag) return nullptr;
    GPtr<GMvState> state = GPtr<GMvState>::Adopt(bag->GetStateAddRef(GMvAudioBase::StateTypeNumber));
    return dynamic_cast<GMvAudioBase*>(state.GetPtr());
}

GMvAudioBase* GMvGetLoadAudio(const GMvLoadProcess* process)
{
    GMvLoadStates* states = process ? process->GetLoadStates() : nullptr;
    return states ? dynamic_cast<GMvAudioBase*>(states->pAudio.GetPtr()) : nullptr;
}

GMvSoundResource* GMvToSoundResource(GMvResource* resource)
{
    if (!resource || (resource->GetResourceTypeCode() >> 8) != GMvResource::RT_SoundSample) return nullptr;
    return static_cast<GMvSoundResource*>(resource);
}
