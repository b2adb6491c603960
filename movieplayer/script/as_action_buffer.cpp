#include "movieplayer/script/as_action_buffer.h"

#include <cstring>

#include "movieplayer/kernel/memory_heap.h"
#include "movieplayer/loader/stream.h"
#include "movieplayer/loader/stream_context.h"

namespace {

constexpr uint8_t ActionEnd = 0x00;
constexpr uint8_t ActionTrace = 0x26;
constexpr uint8_t ActionPush = 0x96;
constexpr uint8_t PushTypeString = 0;

}  // namespace

GASActionBufferData* GASActionBufferData::CreateNew(GMemoryHeap* heap)
{
    if (!heap) heap = GMemory::pGlobalHeap;
    return new (heap) GASActionBufferData();
}

bool GASActionBufferData::Read(GMvStream* stream, unsigned length)
{
    Bytes.clear();
    if (!stream) return false;
    // The tag must hold the bytes before they are allocated.
    if (length > stream->GetTagBytesLeft()) {
        stream->LogError("Error: action block of %u bytes runs past its tag (%u bytes left)\n", length,
                         stream->GetTagBytesLeft());
        return false;
    }
    Bytes.resize(length);
    if (length && stream->ReadToBuffer(Bytes.data(), length) != length) {
        Bytes.clear();
        return false;
    }
    return true;
}

bool GASActionBufferData::Read(GMvStreamContext* stream, unsigned length)
{
    Bytes.clear();
    if (!stream || !stream->pData) return false;
    stream->Align();
    const uint64_t end = uint64_t(stream->CurByteIndex) + length;
    if (end > stream->DataSize) return false;
    Bytes.assign(stream->pData + stream->CurByteIndex, stream->pData + end);
    stream->CurByteIndex = unsigned(end);
    return true;
}

bool GASActionBufferData::SetBytes(const uint8_t* data, unsigned length)
{
    Bytes.clear();
    if (!data && length) return false;
    if (length) Bytes.assign(data, data + length);
    return true;
}

GASActionBuffer::GASActionBuffer(GASStringContext* sc, GASActionBufferData* data) : pData(data), pSC(sc) {}

void GASActionBuffer::Execute(GASEnvironment* env, int start, int length, GASValue* result,
                              const GASWithStackArray* /*withStack*/, ExecuteType execType)
{
    if (!env) return;
    if (!env->GetGC()) {
        env->LogScriptError("Error: action block run without a global context\n");
        return;
    }
    if (Hook) Hook(env, result, execType);

    const uint8_t* bytes = GetBufferPtr();
    const int64_t size = GetLength();
    // Only the part of [start, start + length) that lies in the block runs.
    int64_t pc = start < 0 ? 0 : start;
    int64_t stop = int64_t(start) + (length < 0 ? 0 : length);
    if (stop > size) stop = size;
    const int stackBase = env->GetTopIndex();

    while (pc < stop) {
        const uint8_t code = bytes[pc++];
        if (code == ActionEnd) break;
        int64_t bodyStart = pc, bodyEnd = pc;
        if (code >= 0x80) {
            if (stop - pc < 2) break;
            const unsigned bodyLength = unsigned(bytes[pc]) | (unsigned(bytes[pc + 1]) << 8);
            bodyStart = pc + 2;
            bodyEnd = bodyStart + bodyLength;
            if (bodyEnd > stop) {
                env->LogScriptError("Error: action 0x%02X at %lld runs past the end of its block\n", unsigned(code),
                                    (long long)(pc - 1));
                break;
            }
        }
        pc = bodyEnd;

        if (code == ActionPush) {
            for (int64_t at = bodyStart; at < bodyEnd;) {
                if (bytes[at] != PushTypeString) break;  // other kinds are not understood yet
                const uint8_t* text = bytes + at + 1;
                const void* nul = at + 1 < bodyEnd ? memchr(text, 0, size_t(bodyEnd - at - 1)) : nullptr;
                if (!nul) {
                    env->LogScriptError("Error: unterminated string in push at %lld\n", (long long)at);
                    break;
                }
                env->Push(GASValue(env->CreateString(reinterpret_cast<const char*>(text))));
                at = static_cast<const uint8_t*>(nul) - bytes + 1;
            }
        } else if (code == ActionTrace) {
            GASValue value;
            if (env->GetTopIndex() > stackBase) {
                value = env->Bottom(env->GetTopIndex());
                env->Drop(1);
            }
            const GASString text = value.ToString(env);
            env->LogScriptMessage("%s\n", text.ToCStr());
        }
    }
    // What the block pushed and did not use goes with it.
    const int left = env->GetTopIndex() - stackBase;
    if (left > 0) env->Drop(unsigned(left));
}
