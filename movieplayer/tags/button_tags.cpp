// Loaders of the button tags: DefineButton and DefineButton2 make a button
// definition; DefineButtonSound gives one its sounds, through the audio
// state's reader when there is one.
#include "movieplayer/audio/audio.h"
#include "movieplayer/audio/sound_tag_util.h"
#include "movieplayer/audio/sound_tags_reader.h"
#include "movieplayer/loader/load_process.h"
#include "movieplayer/tags/button_def.h"
#include "movieplayer/tags/tag_loaders.h"

void GMv_ButtonCharacterLoader(GMvLoadProcess* process, const GMvTagInfo& tagInfo)
{
    GMvStream* stream = process->GetStream();
    if (stream->GetTagBytesLeft() < 2) {
        process->LogError("Error: button tag %d has no id\n", tagInfo.TagType);
        return;
    }
    const uint32_t id = stream->ReadU16();
    stream->LogParse("  button GMvCharacter loader: CharId = %d\n", int(id));
    auto button = GPtr<GMvButtonCharacterDefImpl>::Adopt(new (process->GetLoadTaskData()->GetHeap())
                                                              GMvButtonCharacterDefImpl());
    if (!button->Read(process, tagInfo.TagType)) {
        process->LogError("Error: button %d dropped: its tag is malformed\n", int(id));
        return;
    }
    // Only the main timeline defines characters; one inside a sprite was read
    // to keep the stream in step.
    if (!process->IsLoadingSprite()) process->GetLoadTaskData()->AddResource(id, button.GetPtr());
}

void GMv_ButtonSoundLoader(GMvLoadProcess* process, const GMvTagInfo& tagInfo)
{
    GMvAudioBase* audio = GMvGetLoadAudio(process);
    if (GMvSoundTagsReader* reader = audio ? audio->GetSoundTagsReader() : nullptr) {
        reader->ReadButtonSoundTag(process, tagInfo);
        return;
    }
    if (GMvButtonCharacterDef* button = GMvButtonCharacterDef::ReadSoundTagButton(process)) button->Read(process, 17);
}
