#include "movieplayer/audio/audio.h"

#include "movieplayer/audio/as_sound.h"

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

void GMvAudio::RegisterASClasses(GASGlobalContext* globalContext, GASStringContext* stringContext)
{
    GMvRegisterSoundClass(globalContext, stringContext);
}
