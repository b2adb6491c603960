#include "movieplayer/audio/sound_stream.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "movieplayer/loader/load_process.h"
#include "movieplayer/movie/movie_root.h"
#include "movieplayer/loader/stream.h"
#include "movieplayer/audio/audio.h"
#include "movieplayer/audio/adpcm.h"
#include "movieplayer/audio/swf_sound_data.h"
#include "movieplayer/audio/sound_tag_util.h"

namespace {

// Copies a block's bytes as embedded uncompressed data is copied: 16-bit
// words to machine order (an odd last byte as it stands), 8-bit PCM made
// signed.
void CopyBlockBytes(uint8_t* out, GMvStream* in, unsigned size, bool is16, unsigned compression)
{
    if (is16) {
        for (unsigned i = 0; i + 1 < size; i += 2) {
            const uint16_t v = in->ReadU16();
            std::memcpy(out + i, &v, 2);
        }
        if (size & 1) out[size - 1] = in->ReadU8();
        return;
    }
    const bool makeSigned = compression == 0 || compression == 3;
    for (unsigned i = 0; i < size; ++i) out[i] = uint8_t(in->ReadU8() + (makeSigned ? 0x80 : 0));
}

}  // namespace

unsigned GMvLoadingTimelineFrame(GMvLoadProcess* process)
{
    if (process->IsLoadingSprite() && process->GetLoadingSprite())
        return process->GetLoadingSprite()->GetLoadingFrame();
    return process->GetLoadTaskData()->GetLoadingFrame();
}

GMvSoundStreamDef* GMvGetLoadingSoundStream(GMvLoadProcess* process)
{
    if (process->IsLoadingSprite() && process->GetLoadingSprite())
        return process->GetLoadingSprite()->GetSoundStream();
    return process->GetLoadTaskData()->GetSoundStream();
}

void GMvSetLoadingSoundStream(GMvLoadProcess* process, GMvSoundStreamDef* stream)
{
    if (process->IsLoadingSprite() && process->GetLoadingSprite())
        process->GetLoadingSprite()->SetSoundStream(stream);
    else
        process->GetLoadTaskData()->SetSoundStream(stream);
}

void GMvSoundStreamDefImpl::ReadHeadTag(GMvStream* in)
{
    in->ReadUInt(4);
    PlaybackSoundRate = GMv_SoundRates[in->ReadUInt(2)];
    PlaybackSound16bit = in->ReadUInt1();
    PlaybackStereo = in->ReadUInt1();
    SoundCompression = in->ReadUInt(4);
    StreamSoundRate = GMv_SoundRates[in->ReadUInt(2)];
    StreamSound16bit = in->ReadUInt1();
    StreamStereo = in->ReadUInt1();
    StreamSampleCount = in->ReadU16();
    LatencySeek = SoundCompression == 2 ? in->ReadU16() : 0;
}

void GMvSoundStreamDefImpl::ReadBlockTag(GMvLoadProcess* process)
{
    GMvStream* in = process->GetStream();
    unsigned size = in->GetTagBytesLeft();
    if (size == 0) return;

    if (!pSoundInfo) {
        unsigned flags = (StreamSound16bit ? GSoundDataBase::Sample_16 : GSoundDataBase::Sample_8) |
                         (StreamStereo ? GSoundDataBase::Sample_Stereo : 0u);
        if (SoundCompression == 2)
            flags |= GSoundDataBase::Sample_MP3;
        else if (SoundCompression == 0 || SoundCompression == 1 || SoundCompression == 3)
            flags |= GSoundDataBase::Sample_Raw;
        StartFrame = GMvLoadingTimelineFrame(process);
        GPtr<GAppendableSoundData> data =
            GPtr<GAppendableSoundData>::Adopt(new GAppendableSoundData(flags, StreamSoundRate));
        data->SetSeekSample(LatencySeek);
        pSoundInfo = GPtr<GSoundInfoBase>::Adopt(new GSoundInfo(data.GetPtr()));
    }
    // A stream of an external file takes no blocks: its frames are its tag's.
    auto* info = dynamic_cast<GSoundInfo*>(pSoundInfo.GetPtr());
    auto* data = info ? dynamic_cast<GAppendableSoundData*>(info->GetSoundData()) : nullptr;
    if (!data) return;
    LastFrame = GMvLoadingTimelineFrame(process);

    unsigned samples = StreamSampleCount;
    if (SoundCompression == 2) {
        samples = in->ReadU16();
        in->ReadU16();  // seek samples of the block: the head's latency is used
        if (size <= 4) return;
        size -= 4;
    } else if (SoundCompression == 1) {
        const int codeBits = int(in->ReadUInt(2)) + 2;
        // Only as many samples as the block's bits hold are decoded.
        samples = std::min(samples, GMv_AdpcmSamplesInBits(codeBits, uint64_t(size) * 8 - 2, StreamStereo != 0));
        if (samples == 0) return;
        const unsigned bytes = samples * (StreamStereo ? 4u : 2u);
        uint8_t* room = data->LockDataForAppend(samples, bytes);
        if (room) GMv_AdpcmExpand(room, in, codeBits, samples, StreamStereo != 0);
        data->UnlockData();
        return;
    }
    uint8_t* room = data->LockDataForAppend(samples, size);
    if (room) CopyBlockBytes(room, in, size, StreamSound16bit != 0, SoundCompression);
    data->UnlockData();
}

bool GMvSoundStreamDefImpl::ProcessSwfFrame(GMvMovieRoot* root, unsigned frame, GMvSprite* sprite)
{
    if (!sprite) return true;
    GPtr<GSoundChannel> channel = sprite->GetStreamingSound();
    if (!pSoundInfo || !root) return true;
    GPtr<GMvAudioBase> audioState = GMvGetRootAudio(root);
    GSoundRenderer* renderer = audioState ? audioState->GetRenderer() : nullptr;
    if (!renderer) return true;
    // Only the audio state proper carries synchronisation parameters.
    auto* audio = dynamic_cast<GMvAudio*>(audioState.GetPtr());

    if (frame < StartFrame || frame >= LastFrame) {
        if (channel && channel->IsPlaying()) sprite->SetStreamingSound(nullptr);
        return true;
    }

    const float frameTime = root->GetFrameTime();
    if (channel && channel->IsPlaying()) {
        if (audio && audio->IsCheckFrame(frame)) {
            const float position = channel->GetPosition();
            const float timeline = frameTime * float(frame - StartFrame);
            const float maxDiff = audio->GetMaxTimeDifference();
            if (position - timeline > maxDiff) {
                if (audio->GetSyncType() == GMvAudioBase::Sync_MoveSound) {
                    channel->SetPosition(timeline);
                } else if (root->ExtraFrames == 0 && frameTime > 0) {
                    const double ahead = std::trunc(double(position - timeline) / double(frameTime));
                    const int k = ahead < 1e6 ? int(ahead) : 1000000;
                    if (k != 0) root->ExtraFrames = k + 1;
                }
            } else if (timeline - position > maxDiff) {
                channel->SetPosition(timeline);
            }
        }
        return true;
    }

    GSoundSample* sample = pSoundInfo->GetSoundSample(renderer);
    channel = GPtr<GSoundChannel>::Adopt(renderer->PlaySample(sample, true));
    if (!channel) return false;
    channel->SetPosition(frameTime * float(frame - StartFrame));
    sprite->SetStreamingSound(channel.GetPtr());
    channel->Pause(false);
    return true;
}
