#include "movieplayer/tags/action_tags.h"

#include <climits>

#include "movieplayer/loader/load_process.h"
#include "movieplayer/loader/stream.h"
#include "movieplayer/script/as_action_codes.h"
#include "movieplayer/script/as_global_context.h"
#include "movieplayer/script/character/sprite.h"
#include "movieplayer/tags/tag_loaders.h"

namespace {

// The verbose parse-action listing: one line per record, its name and the
// length of its operands, up to End or the end of the block; a record cut
// short by the block's end ends it with its own line.
void ListActionRecords(GMvStream* stream, const GASActionBufferData* data)
{
    const uint8_t* bytes = data->GetBufferPtr();
    const int64_t size = data->GetLength();
    int at = 0;
    while (at < size) {
        GASActionRecord record;
        if (!GASReadActionRecord(bytes, at, size, &record)) {
            stream->LogMessageByType(GMvLog::Log_ParseAction, "%s (cut short)\n", GASActionName(bytes[at]));
            break;
        }
        stream->LogMessageByType(GMvLog::Log_ParseAction, "%s %u\n", GASActionName(record.Op), record.Length);
        if (record.Op == GASActionByte(GASAction::End)) break;
        at = record.Next;
    }
}

// The rest of the tag as a block; null (logged) when it cannot be read.
GASActionBufferData* ReadActionBlock(GMvStream* stream, const char* tagName)
{
    GASActionBufferData* data = GASActionBufferData::CreateNew();
    if (!data) {
        stream->LogError("Error: GMvLoader - no memory for the actions of a %s tag\n", tagName);
        return nullptr;
    }
    // The tag's own length, which Read checks against what the data holds:
    // a tag cut off by the end of the file is refused, not padded.
    const int64_t declared = int64_t(stream->GetTagEndPosition()) - stream->Tell();
    const unsigned length = declared <= 0 ? 0u : declared >= INT32_MAX ? unsigned(INT32_MAX) : unsigned(declared);
    if (!data->Read(stream, length)) {  // logs why
        data->Release();
        return nullptr;
    }
    if (stream->IsVerboseParseAction()) ListActionRecords(stream, data);
    return data;
}

template <class T>
T* NewActionTag(GMvLoadProcess* process, const char* tagName)
{
    GMvStream* stream = process->GetStream();
    GPtr<GASActionBufferData> data = GPtr<GASActionBufferData>::Adopt(ReadActionBlock(stream, tagName));
    if (!data) return nullptr;
    T* tag = GMvDataAllocNew<T>(process->GetAllocator(), data.GetPtr());
    if (!tag) stream->LogError("Error: GMvLoader - no memory for a %s tag\n", tagName);
    return tag;
}

}  // namespace

void GASDoAction::ExecuteWithPriority(GMvSprite* sprite, int priority)
{
    if (!sprite || !pData || pData->IsNull()) return;
    GASEnvironment* env = sprite->GetASEnvironment();
    if (!env) return;
    GASGlobalContext* gc = env->GetGC();
    GASActionBuffer* buffer = gc && gc->GetHeap() ? new (gc->GetHeap()) GASActionBuffer(env->GetSC(), pData.GetPtr())
                                                  : new GASActionBuffer(env->GetSC(), pData.GetPtr());
    if (!buffer) return;
    // The queue entry holds its own reference.
    sprite->AddActionBuffer(buffer, priority);
    buffer->Release();
}

void GMv_DoActionLoader(GMvLoadProcess* process, const GMvTagInfo&)
{
    if (GASDoAction* tag = NewActionTag<GASDoAction>(process, "DoAction")) process->AddExecuteTag(tag);
}

void GMv_DoInitActionLoader(GMvLoadProcess* process, const GMvTagInfo&)
{
    GMvStream* stream = process->GetStream();
    if (stream->GetTagBytesLeft() < 2) {
        stream->LogError("Error: GMvLoader - DoInitAction tag of %u bytes has no sprite id\n",
                         stream->GetTagBytesLeft());
        return;
    }
    stream->ReadU16();  // the sprite id: the actions belong to the frame, whatever sprite they name
    if (GASDoInitAction* tag = NewActionTag<GASDoInitAction>(process, "DoInitAction")) process->AddInitAction(tag);
}
