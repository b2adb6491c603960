#include "movieplayer/audio/sound_style.h"

#include <algorithm>

#include "movieplayer/loader/binding.h"
#include "movieplayer/binding/movie_def.h"
#include "movieplayer/movie/movie_root.h"
#include "movieplayer/loader/stream.h"
#include "movieplayer/audio/adpcm.h"
#include "movieplayer/audio/audio.h"
#include "movieplayer/audio/sound_resource.h"
#include "movieplayer/audio/sound_tag_util.h"
#include "movieplayer/sound/sound_renderer.h"

unsigned GMvSoundStyle::Read(GMvStream* in)
{
    InPoint = OutPoint = 0;
    LoopCount = 0;
    in->ReadUInt(2);
    StopPlayback = in->ReadUInt1();
    NoMultiple = in->ReadUInt1();
    HasEnvelope = in->ReadUInt1();
    HasLoops = in->ReadUInt1();
    HasOutPoint = in->ReadUInt1();
    HasInPoint = in->ReadUInt1();
    if (HasInPoint) InPoint = in->ReadU32();
    if (HasOutPoint) OutPoint = in->ReadU32();
    if (HasLoops) LoopCount = in->ReadU16();
    Envelopes.clear();
    if (HasEnvelope) {
        unsigned count = in->ReadU8();
        const unsigned room = in->GetTagBytesLeft() / 8;
        if (count > room) {
            in->LogError("Error: SOUNDINFO envelope of %u points, the tag holds %u\n", count, room);
            count = room;
        }
        Envelopes.resize(count);
        for (GMvSoundEnvelope& e : Envelopes) {
            e.Mark44 = in->ReadU32();
            e.Level0 = in->ReadU16();
            e.Level1 = in->ReadU16();
        }
    }
    return unsigned(Envelopes.size());
}

namespace {

// The sound resource a handle names for the character's movie, or null.
GMvSoundResource* ResolveSoundResource(const GMvResourceHandle& handle, GMvASCharacter* character,
                                       GPtr<GMvResource>* hold)
{
    if (!handle.IsIndex()) {
        *hold = handle.GetResourcePtr();
    } else {
        GMvMovieDefImpl* def = character->GetResourceMovieDef();
        if (!def || !def->GetBindData() || handle.GetBindIndex() < 0) return nullptr;
        GMvResourceBindData data;
        def->GetBindData()->GetResourceBinding().GetResourceData(&data, unsigned(handle.GetBindIndex()));
        *hold = data.pResource;
    }
    return GMvToSoundResource(hold->GetPtr());
}

}  // namespace

void GMvSoundInfo::Play(GMvASCharacter* character)
{
    if (!character || !character->GetMovieRoot()) return;
    GPtr<GMvAudioBase> audio = GMvGetRootAudio(character->GetMovieRoot());
    GSoundRenderer* renderer = audio ? audio->GetRenderer() : nullptr;
    if (!renderer) return;

    GPtr<GMvResource> hold;
    GMvSoundResource* resource = ResolveSoundResource(ResourceHandle, character, &hold);
    if (!resource) return;

    GMvSprite* sprite = character->ToSprite();
    if (!sprite && character->GetParent()) sprite = character->GetParent()->ToSprite();
    if (!sprite) return;

    GSoundInfoBase* info = resource->GetSoundInfo();
    GSoundSample* sample = info ? info->GetSoundSample(renderer) : nullptr;

    if (Style.StopPlayback) {
        if (GMvSprite* level0 = character->GetMovieRoot()->GetLevelMovie(0)) level0->StopActiveSounds(resource);
        return;
    }
    if (Style.NoMultiple && resource->GetPlayingCount() > 0) return;

    GPtr<GSoundChannel> channel = GPtr<GSoundChannel>::Adopt(renderer->PlaySample(sample, true));
    if (!channel) return;
    channel->SetVolume(sprite->GetRealSoundVolume());

    if (!Style.Envelopes.empty()) {
        std::vector<GSoundChannel::Transform> transforms(Style.Envelopes.size());
        for (size_t i = 0; i < transforms.size(); ++i) {
            const GMvSoundEnvelope& e = Style.Envelopes[i];
            // Whole milliseconds of 44 samples; levels as whole percentages.
            transforms[i].Position = float(e.Mark44 / 44u) / 1000.0f;
            transforms[i].LeftVolume = float((unsigned(e.Level0) * 25u) >> 13) / 100.0f;
            transforms[i].RightVolume = float((unsigned(e.Level1) * 25u) >> 13) / 100.0f;
        }
        channel->SetTransforms(transforms.data(), unsigned(transforms.size()));
    }

    // A sound without a rate cannot place its in and out points: it plays whole.
    const unsigned rate = info ? info->GetRate() : 0;
    if (rate > 0) {
        const float start = Style.HasInPoint ? float(Style.InPoint) / float(rate) : 0.0f;
        const float end = Style.HasOutPoint ? float(Style.OutPoint) / float(rate) : 0.0f;
        if (Style.LoopCount > 0)
            channel->Loop(Style.LoopCount, start, end);
        else if (Style.HasInPoint || Style.HasOutPoint)
            channel->Loop(1, start, end);
    }
    channel->Pause(false);
    sprite->AddActiveSound(channel.GetPtr(), nullptr, resource);
}

void GMvStartSoundTag::Execute(GMvSprite* sprite)
{
    Sound.Play(sprite);
}

void GMvButtonSoundDefImpl::Play(GMvASCharacter* character, int index)
{
    if (index < 0 || index > 3) return;
    ButtonSounds[index].Play(character);
}
