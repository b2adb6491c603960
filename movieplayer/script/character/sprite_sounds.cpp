// The sounds a clip plays: the channels it owns, the Sound objects that
// target it, its volume and pan, and the timeline's streaming channel. The
// Sound objects and sound resources live above this library; the audio
// state answers for them.
#include <algorithm>
#include <memory>
#include <unordered_set>
#include <vector>

#include "movieplayer/script/character/sprite.h"
#include "movieplayer/sound/audio_base.h"
#include "movieplayer/sound/sound_renderer.h"

// One playing channel and what started it.
struct GMvClipSoundItem {
    GPtr<GSoundChannel> Channel;
    GASSoundObject* SoundObject = nullptr;  // not held: it detaches itself before it goes
    GMvSoundResource* Resource = nullptr;   // held through the audio state while set
    GPtr<GMvAudioBase> Audio;

    void SetResource(GMvSoundResource* resource, GMvAudioBase* audio)
    {
        if (resource == Resource) return;
        if (resource && audio) audio->HoldPlayingResource(resource);
        DropResource();
        Resource = audio ? resource : nullptr;
        Audio = audio;
    }
    void DropResource()
    {
        if (Resource && Audio) Audio->ReleasePlayingResource(Resource);
        Resource = nullptr;
    }
    ~GMvClipSoundItem()
    {
        if (Channel) Channel->Stop();
        DropResource();
    }
};

using GMvClipSoundItemPtr = std::shared_ptr<GMvClipSoundItem>;

struct GMvSprite::ActiveSoundsType {
    int Volume = 100;
    int Pan = 0;
    std::vector<GMvClipSoundItemPtr> Sounds;
    // A set: a movie may make many thousands, and each one's going finds
    // itself here.
    std::unordered_set<GASSoundObject*> SoundObjects;
    GPtr<GSoundChannel> StreamSound;
    GPtr<GMvAudioBase> Audio;
};

void GMvSprite::ActiveSoundsDeleter::operator()(ActiveSoundsType* p) const
{
    if (!p) return;
    if (p->StreamSound) {
        p->StreamSound->Stop();
        p->StreamSound = nullptr;
    }
    if (p->Audio)
        for (GASSoundObject* object : p->SoundObjects) p->Audio->ReleaseSoundTarget(object);
    p->SoundObjects.clear();
    p->Sounds.clear();  // the items stop their channels
    delete p;
}

GMvSprite::ActiveSoundsType* GMvSprite::MakeActiveSounds()
{
    if (!pActiveSounds) pActiveSounds.reset(new ActiveSoundsType);
    if (!pActiveSounds->Audio && pSpriteRoot) pActiveSounds->Audio = pSpriteRoot->GetSpriteAudio();
    return pActiveSounds.get();
}

void GMvSprite::DeleteActiveSounds()
{
    pActiveSounds.reset();
}

namespace {

// Each script child that is a clip.
template <class F>
void ForEachChildClip(GMvDisplayList& list, F&& f)
{
    std::vector<GPtr<GMvSprite>> clips;
    for (unsigned i = 0; i < list.GetCount(); ++i) {
        GMvCharacter* ch = list.GetCharacter(i);
        if (!ch || !ch->IsScriptCharacter()) continue;
        if (GMvSprite* s = static_cast<GMvASCharacter*>(ch)->ToSprite()) clips.push_back(GPtr<GMvSprite>(s));
    }
    for (const GPtr<GMvSprite>& s : clips) f(s.GetPtr());
}

}  // namespace

void GMvSprite::AddActiveSound(GSoundChannel* channel, GASSoundObject* object, GMvSoundResource* resource)
{
    if (!channel) return;
    ActiveSoundsType* rec = MakeActiveSounds();
    GMvClipSoundItemPtr item;
    for (const GMvClipSoundItemPtr& s : rec->Sounds)
        if (s->Channel.GetPtr() == channel) item = s;
    if (!item) {
        item = std::make_shared<GMvClipSoundItem>();
        item->Channel = channel;
        rec->Sounds.push_back(item);
        RecheckAdvance();
    }
    item->SoundObject = object;
    item->SetResource(resource, rec->Audio.GetPtr());
}

void GMvSprite::ReleaseActiveSound(GSoundChannel* channel)
{
    if (!pActiveSounds) return;
    auto& sounds = pActiveSounds->Sounds;
    auto it = std::find_if(sounds.begin(), sounds.end(),
                           [channel](const GMvClipSoundItemPtr& s) { return s->Channel.GetPtr() == channel; });
    if (it == sounds.end()) return;
    sounds.erase(it);
    RecheckAdvance();
}

unsigned GMvSprite::GetActiveSoundCount() const
{
    return pActiveSounds ? unsigned(pActiveSounds->Sounds.size()) : 0u;
}

void GMvSprite::CheckActiveSounds()
{
    if (!pActiveSounds || pActiveSounds->Sounds.empty()) return;
    GPtr<GMvSprite> hold(this);
    // A copy: the handlers below may start, stop or detach sounds.
    const std::vector<GMvClipSoundItemPtr> copy = pActiveSounds->Sounds;
    std::vector<GMvClipSoundItemPtr> finished;
    for (const GMvClipSoundItemPtr& item : copy) {
        if (item->Channel && item->Channel->IsPlaying()) continue;
        finished.push_back(item);
        GMvAudioBase* audio = pActiveSounds ? pActiveSounds->Audio.GetPtr() : nullptr;
        if (item->SoundObject && audio) audio->OnSoundComplete(item->SoundObject);
        RecheckAdvance();
    }
    if (!pActiveSounds) return;
    auto& sounds = pActiveSounds->Sounds;
    for (const GMvClipSoundItemPtr& done : finished) {
        auto it = std::find(sounds.begin(), sounds.end(), done);
        if (it != sounds.end()) sounds.erase(it);
    }
    if (sounds.empty()) sounds.shrink_to_fit();
    RecheckAdvance();
}

void GMvSprite::StopActiveSounds()
{
    GPtr<GMvSprite> hold(this);
    if (pActiveSounds) {
        std::vector<GMvClipSoundItemPtr> items;
        items.swap(pActiveSounds->Sounds);
        for (const GMvClipSoundItemPtr& item : items)
            if (item->Channel) item->Channel->Stop();
        items.clear();
        RecheckAdvance();
    }
    ForEachChildClip(DisplayList, [](GMvSprite* child) { child->StopActiveSounds(); });
}

void GMvSprite::StopActiveSounds(GMvSoundResource* resource)
{
    GPtr<GMvSprite> hold(this);
    if (pActiveSounds) {
        auto& sounds = pActiveSounds->Sounds;
        std::vector<GMvClipSoundItemPtr> gone;
        for (auto it = sounds.begin(); it != sounds.end();) {
            if ((*it)->Resource == resource) {
                gone.push_back(*it);
                it = sounds.erase(it);
            } else {
                ++it;
            }
        }
        for (const GMvClipSoundItemPtr& item : gone)
            if (item->Channel) item->Channel->Stop();
        if (!gone.empty()) RecheckAdvance();
    }
    ForEachChildClip(DisplayList, [resource](GMvSprite* child) { child->StopActiveSounds(resource); });
}

void GMvSprite::SetPause(bool pause)
{
    if (pActiveSounds)
        for (const GMvClipSoundItemPtr& item : pActiveSounds->Sounds)
            if (item->Channel) item->Channel->Pause(pause);
    ForEachChildClip(DisplayList, [pause](GMvSprite* child) { child->SetPause(pause); });
}

void GMvSprite::AttachSoundObject(GASSoundObject* object)
{
    if (object) MakeActiveSounds()->SoundObjects.insert(object);
}

void GMvSprite::DetachSoundObject(GASSoundObject* object)
{
    if (!pActiveSounds) return;
    for (const GMvClipSoundItemPtr& item : pActiveSounds->Sounds)
        if (item->SoundObject == object) item->SoundObject = nullptr;
    pActiveSounds->SoundObjects.erase(object);
}

bool GMvSprite::IsSoundPlaying(GASSoundObject* object) const
{
    if (!pActiveSounds) return false;
    for (const GMvClipSoundItemPtr& item : pActiveSounds->Sounds)
        if (item->SoundObject == object) return item->Channel && item->Channel->IsPlaying();
    return false;
}

float GMvSprite::GetActiveSoundPosition(GASSoundObject* object) const
{
    if (!pActiveSounds) return 0;
    for (const GMvClipSoundItemPtr& item : pActiveSounds->Sounds)
        if (item->SoundObject == object && item->Channel) return item->Channel->GetPosition();
    return 0;
}

GSoundChannel* GMvSprite::GetStreamingSound() const
{
    return pActiveSounds ? pActiveSounds->StreamSound.GetPtr() : nullptr;
}

void GMvSprite::SetStreamingSound(GSoundChannel* channel)
{
    if (!channel && !pActiveSounds) return;
    ActiveSoundsType* rec = MakeActiveSounds();
    if (rec->StreamSound) {
        GPtr<GSoundChannel> old = rec->StreamSound;
        rec->StreamSound = nullptr;
        old->Stop();
    }
    rec->StreamSound = channel;
    if (channel) {
        channel->SetVolume(GetRealSoundVolume());
        AddActiveSound(channel, nullptr, nullptr);
    }
}

int GMvSprite::GetSoundVolume() const
{
    return pActiveSounds ? pActiveSounds->Volume : 100;
}

int GMvSprite::GetSoundPan() const
{
    return pActiveSounds ? pActiveSounds->Pan : 0;
}

void GMvSprite::SetSoundVolume(int volume)
{
    MakeActiveSounds()->Volume = volume;
    UpdateActiveSoundVolume();
}

void GMvSprite::SetSoundPan(int pan)
{
    MakeActiveSounds()->Pan = pan;
    UpdateActiveSoundPan();
}

float GMvSprite::GetRealSoundVolume() const
{
    float v = float(GetSoundVolume()) / 100.0f;
    for (const GMvASCharacter* p = GetParent(); p; p = p->GetParent())
        if (const GMvSprite* s = p->ToSprite()) v *= float(s->GetSoundVolume()) / 100.0f;
    return v;
}

float GMvSprite::GetRealSoundPan() const
{
    // A clip's pan shifts everything below it: the pans add up, and the sum
    // is clamped to the channel's range.
    double sum = GetSoundPan();
    for (const GMvASCharacter* p = GetParent(); p; p = p->GetParent())
        if (const GMvSprite* s = p->ToSprite()) sum += s->GetSoundPan();
    const double pan = sum / 100.0;
    return float(pan < -1.0 ? -1.0 : (pan > 1.0 ? 1.0 : pan));
}

void GMvSprite::UpdateActiveSoundVolume()
{
    if (!pActiveSounds) return;
    const float volume = GetRealSoundVolume();
    for (const GMvClipSoundItemPtr& item : pActiveSounds->Sounds)
        if (item->Channel) item->Channel->SetVolume(volume);
    ForEachChildClip(DisplayList, [](GMvSprite* child) { child->UpdateActiveSoundVolume(); });
}

void GMvSprite::UpdateActiveSoundPan()
{
    if (!pActiveSounds) return;
    const float pan = GetRealSoundPan();
    for (const GMvClipSoundItemPtr& item : pActiveSounds->Sounds)
        if (item->Channel) item->Channel->SetPan(pan);
    ForEachChildClip(DisplayList, [](GMvSprite* child) { child->UpdateActiveSoundPan(); });
}
