#pragma once

#include <zlib.h>

#include <cstdint>

#include "movieplayer/kernel/gfile.h"
#include "movieplayer/kernel/glog_sink.h"

class GZLibFileImpl;

// A read-only file whose bytes are the inflated contents of another file, read
// from that file's position at construction. Backward moves within the last
// 2048 bytes come from a history; longer ones restart inflation. Output past
// the length limit is not produced: the stream counts as corrupt there. The
// log (when given) hears once why the stream stopped.
class GZLibFile : public GFile {
public:
    static constexpr int64_t DefaultMaxLength = int64_t(256) << 20;

    explicit GZLibFile(GFile* source, int64_t maxLength = DefaultMaxLength, GLogSink* log = nullptr);
    ~GZLibFile() override;

    const char* GetFilePath() override;
    bool IsValid() override { return pImpl != nullptr; }
    bool IsWritable() override { return false; }
    int32_t Tell() override;
    int64_t LTell() override;
    int32_t GetLength() override;
    int64_t LGetLength() override;
    int32_t GetErrorCode() override;
    int32_t Write(const uint8_t*, int32_t) override { return 0; }
    int32_t Read(uint8_t* buffer, int32_t count) override;
    int32_t SkipBytes(int32_t count) override;
    int32_t BytesAvailable() override;
    bool Flush() override { return true; }
    int32_t Seek(int32_t offset, int origin = Seek_Set) override;
    int64_t LSeek(int64_t offset, int origin = Seek_Set) override;
    bool ChangeSize(int32_t) override { return false; }
    int32_t CopyFromStream(GFile*, int32_t) override { return 0; }
    bool Close() override;

    // Prepares an inflater whose memory comes from the heap holding opaque.
    static int ZLib_InitStream(z_stream* stream, void* opaque, uint8_t* output = nullptr, unsigned outputSize = 0);

private:
    void FreeImpl();

    GZLibFileImpl* pImpl = nullptr;
};
