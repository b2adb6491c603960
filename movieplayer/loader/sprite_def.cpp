// The placeholder sprite reader: the nested tags of a sprite go through the
// same tag tables as the movie's, into the sprite's own frames.
#include "movieplayer/loader/load_process.h"

void GMvSpriteDef::Read(GMvLoadProcess* process, uint32_t id)
{
    GMvStream* stream = process->GetStream();
    Id = id;
    FrameCount = stream->ReadU16();
    stream->LogParse("  frames = %u\n", FrameCount);

    const GMvTagLoaderTables& loaders = process->GetTagLoaders();
    const int end = stream->GetTagEndPosition();
    process->EnterSpriteDef(this);
    while (stream->Tell() < end) {
        const int before = stream->Tell();
        GMvTagInfo tag;
        const int type = stream->OpenTag(&tag);
        if (type == 1) {
            process->CommitFrameTags();
            stream->LogParse("  ShowFrame (sprite)\n");
        } else if (type == 39) {
            // Sprites do not nest; the tag is skipped whole.
            process->LogError("Error: GMvSpriteDef::Read - sprite %u defines a sprite; skipped\n", unsigned(id));
        } else if (GMvTagLoaderFunc loader = loaders.Find(type)) {
            loader(process, tag);
        } else {
            stream->LogParse("*** no tag loader for type %d\n", type);
        }
        stream->CloseTag();
        if (type == 0 || stream->Tell() <= before) break;
    }
    if (process->HasFrameTags()) process->CommitFrameTags();
    process->LeaveSpriteDef();
}
