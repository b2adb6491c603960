#include "movieplayer/sound/sound_info.h"

GSoundSample* GSoundInfo::GetSoundSample(GSoundRenderer* renderer)
{
    if (pSample && pSample->IsDataValid()) return pSample.GetPtr();
    if (!pSoundData || !renderer) return pSample.GetPtr();
    pSample = GPtr<GSoundSample>::Adopt(renderer->CreateSampleFromData(pSoundData.GetPtr()));
    return pSample.GetPtr();
}

bool GSoundInfo::SetSoundData(GSoundDataBase* data)
{
    pSoundData = data;
    pSample = nullptr;
    return true;
}
