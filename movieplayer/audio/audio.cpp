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

void GMvAudio::OnSoundComplete(GASSoundObject* object)
{
    if (!object) return;
    GPtr<GASSoundObject> hold(object);
    object->ExecuteOnSoundComplete();
}

void GMvAudio::ReleaseSoundTarget(GASSoundObject* object)
{
    if (object) object->ReleaseTarget();
}

void GMvAudio::HoldPlayingResource(GMvSoundResource* resource)
{
    if (!resource) return;
    resource->AddRef();
    resource->SetPlayingCount(resource->GetPlayingCount() + 1);
}

void GMvAudio::ReleasePlayingResource(GMvSoundResource* resource)
{
    if (!resource) return;
    resource->SetPlayingCount(resource->GetPlayingCount() - 1);
    if (resource->GetPlayingCount() <= 0 && resource->GetSoundInfo()) resource->GetSoundInfo()->ReleaseResource();
    resource->Release();
}
