// The text-field tags: DefineEditText and the anti-aliasing settings that
// name a text definition.
#include <new>

#include "movieplayer/loader/edit_text_def.h"
#include "movieplayer/loader/load_process.h"
#include "movieplayer/loader/static_text_def.h"
#include "movieplayer/loader/stream.h"
#include "movieplayer/tags/tag_loaders.h"

void GMv_DefineEditTextLoader(GMvLoadProcess* process, const GMvTagInfo& tagInfo)
{
    GMvStream* stream = process->GetStream();
    if (stream->GetTagBytesLeft() < 2) {
        process->LogError("Error: DefineEditText tag is cut short in its id\n");
        return;
    }
    const uint32_t id = stream->ReadU16();
    GMvEditTextCharacterDef* def = new (process->GetLoadTaskData()->GetHeap()) GMvEditTextCharacterDef();
    if (!def) {
        process->LogError("Error: DefineEditText %u: out of memory\n", unsigned(id));
        return;
    }
    // Read even inside a sprite, so that the stream stays in step; only the
    // top-level tags define characters.
    if (def->Read(process, tagInfo.TagType) && !process->IsLoadingSprite())
        process->GetLoadTaskData()->AddResource(id, def);
    def->Release();
}

void GMv_CSMTextSettings(GMvLoadProcess* process, const GMvTagInfo&)
{
    GMvStream* stream = process->GetStream();
    // Id, one byte of bit fields and two floats; the reserved byte after
    // them is the tag loop's to skip.
    if (stream->GetTagBytesLeft() < 11) {
        process->LogError("Error: CSMTextSettings tag is cut short\n");
        return;
    }
    const uint32_t id = stream->ReadU16();
    stream->ReadUInt(2);  // renderer choice
    stream->ReadUInt(3);  // grid fit
    stream->ReadU32();    // thickness
    stream->ReadU32();    // sharpness

    GMvResourceHandle handle;
    if (!process->GetLoadTaskData()->GetResourceHandle(&handle, id) || handle.IsIndex()) return;
    GMvResource* resource = handle.GetResourcePtr();
    if (!resource) return;
    // Any other kind than text is left alone.
    if ((resource->GetResourceTypeCode() >> 8) == GMvResource::RT_EditTextDef)
        static_cast<GMvEditTextCharacterDef*>(resource)->SetFlag(GMvEditTextCharacterDef::Flags_AdvancedAntiAliasing);
    else if ((resource->GetResourceTypeCode() >> 8) == GMvResource::RT_TextDef)
        static_cast<GMvStaticTextCharacterDef*>(resource)->SetFlag(
            GMvStaticTextCharacterDef::Flags_AdvancedAntiAliasing);
}
