// Loaders of the sound tags: each hands its tag to the sound tag reader of
// the audio state, or skips it when the host installed none.
#include "movieplayer/audio/audio.h"
#include "movieplayer/audio/sound_tag_util.h"
#include "movieplayer/loader/load_process.h"
#include "movieplayer/tags/tag_loaders.h"

namespace {

GMvSoundTagsReader* GetReader(GMvLoadProcess* process)
{
    GMvAudioBase* audio = GMvGetLoadAudio(process);
    return audio ? audio->GetSoundTagsReader() : nullptr;
}

}  // namespace

#define GMV_SOUND_LOADER(name, operation)                                       \
    void name(GMvLoadProcess* process, const GMvTagInfo& tagInfo)               \
    {                                                                           \
        if (GMvSoundTagsReader* reader = GetReader(process))                    \
            reader->operation(process, tagInfo);                                \
        else                                                                    \
            process->LogParse(#name ": Audio library is not set.\n");           \
    }

GMV_SOUND_LOADER(GMv_DefineSoundLoader, ReadDefineSoundTag)
GMV_SOUND_LOADER(GMv_StartSoundLoader, ReadStartSoundTag)
GMV_SOUND_LOADER(GMv_DefineExternalSoundLoader, ReadDefineExternalSoundTag)
GMV_SOUND_LOADER(GMv_DefineExternalStreamSoundLoader, ReadDefineExternalStreamSoundTag)
GMV_SOUND_LOADER(GMv_SoundStreamHeadLoader, ReadSoundStreamHeadTag)
GMV_SOUND_LOADER(GMv_SoundStreamBlockLoader, ReadSoundStreamBlockTag)
#undef GMV_SOUND_LOADER
