#include "app/quor_sound_placeholder.h"

#include "foundation/log.h"

bool QuorSound::Initialize()
{
    db::Log(db::SND__ID, "QuorSound: sound is not built yet; the game is silent");
    return true;
}

void QuorSound::Finalize() {}

bool QuorSound::Load(const char* project)
{
    db::Log(db::SND__ID, "QuorSound: cannot load %s (sound is not built yet)", project ? project : "");
    return false;
}

void QuorSound::SetFXVolume(float) {}
void QuorSound::SetMusicVolume(float) {}
