#include "movieplayer/audio/audio.h"

GMvAudio::GMvAudio(GSoundRenderer* renderer, float maxTimeDifference, unsigned checkFrameInterval,
                   SyncTypeFlags syncType)
    : MaxTimeDifference(maxTimeDifference),
      CheckFrameInterval(checkFrameInterval),
      SyncType(syncType),
      pRenderer(renderer),
      pTagsReader(GPtr<GMvSoundTagsReader>::Adopt(new GMvSoundTagsReader))
{
}

GMvAudio::~GMvAudio()
{
    // The reader may still talk to the renderer while it goes.
    pTagsReader = nullptr;
    pRenderer = nullptr;
}

void GMvAudio::RegisterASClasses(GASGlobalContext*, GASStringContext*)
{
    // PLACEHOLDER: the script Sound class registers itself here.
}
