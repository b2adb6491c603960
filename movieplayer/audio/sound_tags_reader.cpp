#include "movieplayer/audio/sound_tags_reader.h"

#include "movieplayer/audio/audio.h"
#include "movieplayer/audio/sound_resource.h"
#include "movieplayer/audio/sound_stream.h"
#include "movieplayer/audio/sound_style.h"
#include "movieplayer/audio/swf_sound_data.h"
#include "movieplayer/audio/sound_tag_util.h"
#include "movieplayer/loader/load_process.h"
#include "movieplayer/loader/stream.h"
#include "movieplayer/loader/tag_info.h"

namespace {

// The renderer's capability bits; with no renderer every test passes.
struct RenderCaps {
    GSoundRenderer* pRenderer = nullptr;
    unsigned Caps = 0;
    explicit RenderCaps(GMvLoadProcess* process)
    {
        GMvAudioBase* audio = GMvGetLoadAudio(process);
        pRenderer = audio ? audio->GetRenderer() : nullptr;
        if (pRenderer && !pRenderer->GetRenderCaps(&Caps)) Caps = 0;
    }
    bool Has(unsigned bit) const { return pRenderer && (Caps & bit) != 0; }
};

// Only what can be a sound is kept: a definition of another kind (a button
// naming itself, say) would never play and could hold its holder alive.
GMvResourceHandle SoundHandle(const GMvResourceHandle& handle)
{
    if (handle.IsIndex() || GMvToSoundResource(handle.GetResourcePtr())) return handle;
    return GMvResourceHandle();
}

}  // namespace

void GMvSoundTagsReader::ReadDefineSoundTag(GMvLoadProcess* process, const GMvTagInfo&)
{
    const RenderCaps caps(process);
    const uint16_t id = process->GetStream()->ReadU16();
    GPtr<GSoundData> data = GPtr<GSoundData>::Adopt(GMv_ReadSoundData(process, id));
    if (!data) return;
    if ((data->GetFormat() & GSoundDataBase::Sample_MP3) && caps.Has(GMvAudioBase::Cap_NoMP3)) return;
    process->AddDataResource(id, GMvSoundResourceCreator::CreateSoundResourceData(data.GetPtr()));
}

void GMvSoundTagsReader::ReadStartSoundTag(GMvLoadProcess* process, const GMvTagInfo&)
{
    GMvStream* in = process->GetStream();
    const uint16_t id = in->ReadU16();
    GMvResourceHandle handle;
    if (!process->GetLoadTaskData()->GetResourceHandle(&handle, id)) {
        process->LogError("StartSoundLoader: SoundId %d is not defined\n", int(id));
        return;
    }
    GMvStartSoundTag* tag = GMvDataAllocNew<GMvStartSoundTag>(process->GetAllocator());
    if (!tag) {
        process->LogError("Error: GMvLoader - no memory for a StartSound tag\n");
        return;
    }
    tag->Sound.ResourceHandle = SoundHandle(handle);
    tag->Sound.ResourceId = GMvResourceId(id);
    tag->Sound.Style.Read(in);
    process->LogParse("StartSound tag: id=%d, stop = %d, loop ct = %d\n", int(id), int(tag->Sound.Style.StopPlayback),
                      int(tag->Sound.Style.LoopCount));
    process->AddExecuteTag(tag);
}

void GMvSoundTagsReader::ReadButtonSoundTag(GMvLoadProcess* process, const GMvTagInfo&)
{
    // The audio state reads the sounds itself and hands them to the button.
    if (GMvButtonCharacterDef* button = GMvButtonCharacterDef::ReadSoundTagButton(process))
        button->SetSoundDef(ReadButtonSoundDef(process));
}

GMvButtonSoundDefImpl* GMvSoundTagsReader::ReadButtonSoundDef(GMvLoadProcess* process)
{
    GMvStream* in = process->GetStream();
    auto* def = new GMvButtonSoundDefImpl;
    process->LogParse("button sound options:\n");
    for (int i = 0; i < 4; ++i) {
        GMvSoundInfo& entry = def->ButtonSounds[i];
        const uint16_t id = in->ReadU16();
        if (id == 0) continue;
        GMvResourceHandle handle;
        if (process->GetLoadTaskData()->GetResourceHandle(&handle, id)) {
            entry.ResourceHandle = SoundHandle(handle);
            entry.ResourceId = GMvResourceId(id);
        } else {
            process->LogParse("sound tag not found, SoundId=%d, button state #=%i", int(id), i);
        }
        process->LogParse("\n  SoundId = %d\n", int(id));
        entry.Style.Read(in);
    }
    return def;
}

void GMvSoundTagsReader::ReadSoundStreamHeadTag(GMvLoadProcess* process, const GMvTagInfo& tagInfo)
{
    process->LogParse("SoundStreamHead%c\n", tagInfo.TagType == 45 ? '2' : ' ');
    const RenderCaps caps(process);
    if (caps.Has(GMvAudioBase::Cap_NoStreaming)) return;
    GPtr<GMvSoundStreamDefImpl> stream = GPtr<GMvSoundStreamDefImpl>::Adopt(new GMvSoundStreamDefImpl);
    stream->ReadHeadTag(process->GetStream());
    if (stream->StreamSampleCount != 0) GMvSetLoadingSoundStream(process, stream.GetPtr());
}

void GMvSoundTagsReader::ReadSoundStreamBlockTag(GMvLoadProcess* process, const GMvTagInfo&)
{
    const RenderCaps caps(process);
    if (caps.Has(GMvAudioBase::Cap_NoStreaming)) return;
    // A block with no head before it belongs to no stream: it is dropped.
    auto* stream = dynamic_cast<GMvSoundStreamDefImpl*>(GMvGetLoadingSoundStream(process));
    if (!stream) return;
    if (stream->SoundCompression == 2 && caps.Has(GMvAudioBase::Cap_NoMP3)) return;
    stream->ReadBlockTag(process);
}

void GMvSoundTagsReader::ReadDefineExternalSoundTag(GMvLoadProcess* process, const GMvTagInfo&)
{
    GMvStream* in = process->GetStream();
    const uint16_t id = in->ReadU16();
    const uint16_t format = in->ReadU16();
    const uint16_t firstInfo = in->ReadU16();
    const uint16_t secondInfo = in->ReadU16();
    const uint32_t sampleRate = in->ReadU32();
    const uint32_t sampleCount = in->ReadU32();
    const uint32_t seekSample = in->ReadU32();
    GString exportName, fileName;
    in->ReadStringWithLength(&exportName);
    in->ReadStringWithLength(&fileName);
    process->LogParse("  DefineExternalSound: id = 0x%X, fmt = %d, name = '%s', exp = '%s'\n", unsigned(id),
                      int(format), fileName.ToCStr(), exportName.ToCStr());

    GPtr<GMvSoundFileInfo> info = GPtr<GMvSoundFileInfo>::Adopt(new GMvSoundFileInfo);
    info->Path = fileName;
    info->ExportName = exportName;
    info->FileFormat = format;
    const GMvExporterInfoImpl& exporter = process->GetLoadTaskData()->GetHeader().ExporterInfo;
    info->Exporter = exporter.ImageFormat != 0 ? const_cast<GMvExporterInfoImpl*>(&exporter) : nullptr;
    info->Use = 4;
    info->FirstInfoValue = firstInfo;
    info->SecondInfoValue = secondInfo;
    info->SampleRate = sampleRate;
    info->SampleCount = sampleCount;
    info->SeekSample = seekSample;
    process->AddDataResource(id, GMvSoundFileResourceCreator::CreateSoundFileResourceData(info.GetPtr()));
}

void GMvSoundTagsReader::ReadDefineExternalStreamSoundTag(GMvLoadProcess* process, const GMvTagInfo&)
{
    GMvStream* in = process->GetStream();
    GPtr<GMvSoundStreamDefImpl> stream = GPtr<GMvSoundStreamDefImpl>::Adopt(new GMvSoundStreamDefImpl);
    const uint16_t format = in->ReadU16();
    in->ReadU16();
    in->ReadU16();
    stream->StreamSoundRate = in->ReadU32();
    stream->StreamSampleCount = in->ReadU32();
    stream->LatencySeek = in->ReadU32();
    stream->StartFrame = in->ReadU32();
    stream->LastFrame = in->ReadU32();
    GString fileName;
    in->ReadStringWithLength(&fileName);
    process->LogParse("  DefineExternalStreamSound: fmt = %d, name = '%s'\n", int(format), fileName.ToCStr());

    GMvLoadStates* states = process->GetLoadStates();
    GString url;
    const GMvURLBuilder::LocationInfo location(GMvURLBuilder::File_Sound, fileName,
                                               GString(states->RelativePath.c_str()));
    // A refused name has been logged; the timeline keeps no stream.
    if (!states->BuildURL(&url, location)) return;
    GPtr<GSoundFile> file = GPtr<GSoundFile>::Adopt(
        new GSoundFile(url.ToCStr(), stream->StreamSoundRate, stream->StreamSampleCount, true));
    file->SetSeekSample(stream->LatencySeek);
    stream->pSoundInfo = GPtr<GSoundInfoBase>::Adopt(new GSoundInfo(file.GetPtr()));
    GMvSetLoadingSoundStream(process, stream.GetPtr());
}
