#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "movieplayer/kernel/gfile.h"

// A file over bytes in memory that counts the calls made on it. Reads can be
// capped per call to imitate a source that trickles.
class MemFile : public GFile {
public:
    explicit MemFile(std::vector<uint8_t> bytes, bool writable = false) : Bytes(std::move(bytes)), Writable(writable) {}

    std::vector<uint8_t> Bytes;
    bool Writable;
    bool Closed = false;
    int64_t Pos = 0;
    int32_t MaxReadPerCall = 0;  // 0 no cap
    int Reads = 0, Writes = 0, Seeks = 0, Closes = 0;
    std::vector<int32_t> WriteSizes;

    const char* GetFilePath() override { return "mem"; }
    bool IsValid() override { return true; }
    bool IsWritable() override { return Writable; }
    int32_t Tell() override { return int32_t(Pos); }
    int64_t LTell() override { return Pos; }
    int32_t GetLength() override { return int32_t(Bytes.size()); }
    int64_t LGetLength() override { return int64_t(Bytes.size()); }
    int32_t GetErrorCode() override { return 0; }
    int32_t Write(const uint8_t* b, int32_t n) override
    {
        ++Writes;
        WriteSizes.push_back(n);
        if (!Writable) return -1;
        if (n <= 0) return 0;
        if (Bytes.size() < size_t(Pos + n)) Bytes.resize(size_t(Pos + n));
        memcpy(Bytes.data() + Pos, b, size_t(n));
        Pos += n;
        return n;
    }
    int32_t Read(uint8_t* b, int32_t n) override
    {
        ++Reads;
        if (n <= 0) return 0;
        if (MaxReadPerCall > 0) n = std::min(n, MaxReadPerCall);
        const int64_t left = std::max<int64_t>(int64_t(Bytes.size()) - Pos, 0);
        const int32_t k = int32_t(std::min<int64_t>(left, n));
        if (k > 0) memcpy(b, Bytes.data() + Pos, size_t(k));
        Pos += k;
        return k;
    }
    int32_t SkipBytes(int32_t n) override
    {
        Pos += n;
        return n;
    }
    int32_t BytesAvailable() override { return int32_t(std::max<int64_t>(int64_t(Bytes.size()) - Pos, 0)); }
    bool Flush() override { return true; }
    int32_t Seek(int32_t offset, int origin) override { return int32_t(LSeek(offset, origin)); }
    int64_t LSeek(int64_t offset, int origin) override
    {
        ++Seeks;
        const int64_t base = origin == Seek_Cur ? Pos : origin == Seek_End ? int64_t(Bytes.size()) : 0;
        if (base + offset < 0) return -1;
        Pos = base + offset;
        return Pos;
    }
    bool ChangeSize(int32_t) override { return false; }
    int32_t CopyFromStream(GFile*, int32_t) override { return 0; }
    bool Close() override
    {
        ++Closes;
        Closed = true;
        return true;
    }
};
