// The part of a button definition that the loader reads itself: the sound
// entries of a DefineButtonSound tag when no audio state is there to keep
// them. They are read past, entry by entry, so that a malformed body is
// caught instead of leaving the stream anywhere.
#include "movieplayer/loader/character_def.h"
#include "movieplayer/loader/load_process.h"

namespace {

// Reads past one sound-info record; false when it runs past the tag.
bool SkipSoundInfo(GMvStream* in)
{
    if (in->GetTagBytesLeft() < 1) return false;
    const unsigned flags = in->ReadU8();
    unsigned size = 0;
    if (flags & 0x01) size += 4;  // in point
    if (flags & 0x02) size += 4;  // out point
    if (flags & 0x04) size += 2;  // loop count
    if (in->GetTagBytesLeft() < size) return false;
    in->SetPosition(in->Tell() + int(size));
    if (flags & 0x08) {
        if (in->GetTagBytesLeft() < 1) return false;
        const unsigned points = in->ReadU8();
        if (in->GetTagBytesLeft() < points * 8u) return false;
        in->SetPosition(in->Tell() + int(points * 8u));
    }
    return true;
}

}  // namespace

GMvButtonCharacterDef* GMvButtonCharacterDef::ReadSoundTagButton(GMvLoadProcess* process)
{
    GMvStream* stream = process->GetStream();
    if (stream->GetTagBytesLeft() < 2) {
        process->LogError("Error: DefineButtonSound has no button id\n");
        return nullptr;
    }
    const uint16_t id = stream->ReadU16();
    GMvResourceHandle handle;
    GMvResource* resource = nullptr;
    if (process->GetLoadTaskData()->GetResourceHandle(&handle, id) && !handle.IsIndex())
        resource = handle.GetResourcePtr();
    if (!resource) {
        process->LogError("Error: ButtonDef %d referenced in ButtonSound tag not found", int(id));
        return nullptr;
    }
    if ((resource->GetResourceTypeCode() >> 8) != GMvResource::RT_ButtonDef) return nullptr;
    return static_cast<GMvButtonCharacterDef*>(resource);
}

bool GMvButtonCharacterDef::Read(GMvLoadProcess* process, int tagCode)
{
    if (tagCode != 17) {
        process->LogError("Error: button definition cannot read tag %d here\n", tagCode);
        return false;
    }
    GMvStream* in = process->GetStream();
    for (int i = 0; i < 4; ++i) {
        if (in->GetTagBytesLeft() < 2) {
            process->LogError("Error: DefineButtonSound cut short at entry %d\n", i);
            return false;
        }
        if (in->ReadU16() != 0 && !SkipSoundInfo(in)) {
            process->LogError("Error: DefineButtonSound entry %d runs past its tag\n", i);
            return false;
        }
    }
    process->LogScriptWarning("GMvButtonCharacterDef::Read: Audio library is not set. Skipping sound definitions.");
    return true;
}
