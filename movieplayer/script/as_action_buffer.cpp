#include "movieplayer/script/as_action_buffer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "movieplayer/kernel/memory_heap.h"
#include "movieplayer/loader/character_def.h"
#include "movieplayer/loader/stream.h"
#include "movieplayer/loader/stream_context.h"
#include "movieplayer/script/as_action_codes.h"
#include "movieplayer/script/as_global_context.h"
#include "movieplayer/script/as_opcodes_timeline.h"
#include "movieplayer/script/as_string_manager.h"

GASActionBufferData* GASActionBufferData::CreateNew(GMemoryHeap* heap)
{
    if (!heap) heap = GMemory::pGlobalHeap;
    return new (heap) GASActionBufferData();
}

bool GASActionBufferData::Read(GMvStream* stream, unsigned length)
{
    Bytes.clear();
    ++Generation;
    if (!stream) return false;
    // The tag must hold the bytes before they are allocated.
    if (length > stream->GetTagBytesLeft()) {
        stream->LogError("Error: action block of %u bytes runs past its tag (%u bytes left)\n", length,
                         stream->GetTagBytesLeft());
        return false;
    }
    // A file whose end is not known yet may claim more than it holds: the
    // block grows only by what actually arrives.
    constexpr unsigned Chunk = 0x10000;
    while (Bytes.size() < length) {
        const unsigned want = std::min(Chunk, length - unsigned(Bytes.size()));
        const size_t at = Bytes.size();
        Bytes.resize(at + want);
        if (stream->ReadToBuffer(Bytes.data() + at, want) != want) {
            stream->LogError("Error: action block of %u bytes ends after %u\n", length, unsigned(at));
            Bytes.clear();
            return false;
        }
    }
    return true;
}

bool GASActionBufferData::Read(GMvStreamContext* stream, unsigned length)
{
    Bytes.clear();
    ++Generation;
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
    ++Generation;
    if (!data && length) return false;
    if (length) Bytes.assign(data, data + length);
    return true;
}

GASActionBuffer::GASActionBuffer(GASStringContext* sc, GASActionBufferData* data) : pData(data), pSC(sc) {}

GASDecodedCode* GASActionBuffer::MakeDecodedCode(const GASStringManager* strings, bool create)
{
    // Without memory the records are read from the bytes at each run.
    if (!pDecoded && !create) return nullptr;
    try {
        if (!pDecoded) pDecoded = std::make_unique<GASDecodedCode>();
        GASDecodedCode& code = *pDecoded;
        code.Instructions.clear();
        code.Items.clear();
        code.Texts.clear();
        for (GASMethodSite& site : code.Methods) site.Forget();
        code.pData = pData.GetPtr();
        code.Generation = pData ? pData->GetGeneration() : 0;
        code.pStrings = strings;
        code.Index.assign(GetLength(), 0);
        DecodedStrings = strings;
        DecodedGeneration = code.Generation;
        return &code;
    } catch (const std::bad_alloc&) {
        pDecoded.reset();
        DecodedStrings = nullptr;
        return nullptr;
    }
}

GASActionBuffer::~GASActionBuffer()
{
    // Last entry first, as they were made.
    while (!Dictionary.empty()) Dictionary.pop_back();
}

bool GASActionBuffer::ProcessDeclDict(GASStringContext* sc, unsigned startPc, unsigned stopPc,
                                      const GMvActionLogger& logger)
{
    // A loop or a function body that runs the same pool record again keeps it.
    if (DictPc >= 0 && unsigned(DictPc) == startPc) return true;
    if (DictPc != -1) {
        if (logger.IsVerboseActionErrors())
            logger.LogScriptError("Error: ProcessDeclDict(%d, %d) - DeclDict was already processed at %d\n",
                                  int(startPc), int(stopPc), DictPc);
        return true;
    }
    DictPc = int(startPc);
    while (!Dictionary.empty()) Dictionary.pop_back();
    DictCount = 0;

    const uint8_t* bytes = GetBufferPtr();
    const unsigned size = GetLength();
    if (stopPc > size) stopPc = size;
    const uint64_t countAt = uint64_t(GASActionRecord::OperandsAt(int(startPc)));
    if (!bytes || countAt + 2 > stopPc) {
        if (logger.IsVerboseActionErrors()) logger.LogScriptError("Error: Action buffer dict length exceeded\n");
        return true;
    }
    DictCount = unsigned(bytes[countAt]) | (unsigned(bytes[countAt + 1]) << 8);
    if (DictCount == 0) return true;
    // Every string takes at least its zero byte: the record bounds how many
    // can be real.
    Dictionary.reserve(std::min<unsigned>(DictCount, stopPc - unsigned(countAt + 2)));

    GASStringManager* strings = sc && sc->pContext ? sc->pContext->GetStringManager() : nullptr;
    const unsigned failuresBefore = strings ? strings->GetAllocFailureCount() : 0;
    unsigned at = unsigned(countAt + 2);
    for (unsigned i = 0; i < DictCount; ++i) {
        const void* nul = at < stopPc ? std::memchr(bytes + at, 0, stopPc - at) : nullptr;
        if (!nul) {
            if (logger.IsVerboseActionErrors()) logger.LogScriptError("Error: Action buffer dict length exceeded\n");
            break;
        }
        const unsigned length = unsigned(static_cast<const uint8_t*>(nul) - (bytes + at));
        Dictionary.push_back(sc->CreateCodeString(reinterpret_cast<const char*>(bytes + at), length));
        at += length + 1;
    }
    return !strings || strings->GetAllocFailureCount() == failuresBefore;
}

GASValue GASActionBuffer::GetDictEntry(GASStringContext* sc, unsigned index) const
{
    if (index < Dictionary.size()) return GASValue(Dictionary[index]);
    if (index < DictCount && sc && sc->pContext) return GASValue(sc->CreateConstString("<invalid>"));
    return GASValue();
}

bool GASActionBuffer::ResolveFrameNumber(GASEnvironment* env, const GASValue& frameValue, GMvASCharacter** outTarget,
                                         unsigned* outFrame)
{
    return GASResolveFrameArgument(env, env ? env->GetTarget() : nullptr, frameValue, outTarget, outFrame);
}

// ---------------------------------------------------------------------------
// Logger

GMvActionLogger::GMvActionLogger(GMvLog* log, const Switches& switches, const char* name)
    : pLog(log),
      SwitchWord((switches.VerboseAction ? GASGlobalContext::RootFlag_VerboseAction : 0u) |
                 (switches.SuppressActionErrors ? GASGlobalContext::RootFlag_SuppressActionErrors : 0u)),
      Name(name)
{
    if (!name) return;
    const bool isRoot = switches.RootFileURL && std::strcmp(name, switches.RootFileURL) == 0;
    UseName = isRoot ? switches.NameRootFile : switches.NameChildFiles;
    if (UseName && !switches.FullFilePaths) {
        // Only the file part: after the last separator of either kind.
        for (const char* p = name + std::strlen(name); p > name; --p)
            if (p[-1] == '/' || p[-1] == '\\') {
                Name = p;
                break;
            }
    }
}

namespace {

void LogToSink(GMvLog* log, unsigned type, const char* format, ...) __attribute__((format(printf, 3, 4)));
void LogToSink(GMvLog* log, unsigned type, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    log->LogMessageVarg(type, format, args);
    va_end(args);
}

}  // namespace

void GMvActionLogger::LogScriptMessageVarg(unsigned type, const char* format, va_list args) const
{
    if (!pLog) return;
    if (!UseName || !Name) {
        pLog->LogMessageVarg(type, format, args);
        return;
    }
    // The message is made first and the name added as text: a '%' in a
    // file name stays a character.
    char text[2048];
    const int n = std::vsnprintf(text, sizeof text, format, args);
    size_t length = n < 0 ? 0 : std::min(size_t(n), sizeof text - 1);
    text[length] = 0;
    if (length && text[length - 1] == '\n') text[--length] = 0;
    LogToSink(pLog, type, "%s : %s\n", text, Name);
}

#define GMV_ACTION_LOG(Method, Type)                               \
    void GMvActionLogger::Method(const char* format, ...) const    \
    {                                                              \
        va_list args;                                              \
        va_start(args, format);                                    \
        LogScriptMessageVarg(GMvLog::Type, format, args);          \
        va_end(args);                                              \
    }
GMV_ACTION_LOG(LogScriptError, Log_ScriptError)
GMV_ACTION_LOG(LogScriptWarning, Log_ScriptWarning)
GMV_ACTION_LOG(LogScriptMessage, Log_ScriptMessage)
#undef GMV_ACTION_LOG
