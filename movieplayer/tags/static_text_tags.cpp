// DefineText and DefineText2: static text definitions.
#include <new>

#include "movieplayer/loader/load_process.h"
#include "movieplayer/loader/static_text_def.h"
#include "movieplayer/loader/stream.h"
#include "movieplayer/tags/tag_loaders.h"

void GMv_DefineTextLoader(GMvLoadProcess* process, const GMvTagInfo& tagInfo)
{
    GMvStream* stream = process->GetStream();
    if (stream->GetTagBytesLeft() < 2) {
        process->LogError("Error: DefineText tag is cut short in its id\n");
        return;
    }
    const uint32_t id = stream->ReadU16();
    GMvStaticTextCharacterDef* def = new (process->GetLoadTaskData()->GetHeap()) GMvStaticTextCharacterDef();
    if (!def) {
        process->LogError("Error: DefineText %u: out of memory\n", unsigned(id));
        return;
    }
    process->LogParse("TextCharacter, id = %d\n", int(id));
    // Read inside a sprite too so that the stream stays in step; only the
    // top-level tags define characters.
    if (def->Read(process, tagInfo.TagType) && !process->IsLoadingSprite())
        process->GetLoadTaskData()->AddResource(id, def);
    def->Release();
}
