#pragma once

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "movieplayer/kernel/heap_fixture.h"
#include "movieplayer/kernel/mem_file.h"
#include "movieplayer/loader/log.h"
#include "movieplayer/loader/stream.h"

// A log that keeps every message with its type.
class RecordingLog : public GMvLog {
public:
    struct Entry {
        unsigned Type;
        std::string Text;
    };
    std::vector<Entry> Entries;

    void LogMessageVarg(unsigned type, const char* format, va_list args) override
    {
        char buffer[2048];
        vsnprintf(buffer, sizeof buffer, format, args);
        Entries.push_back({type, buffer});
    }
    bool Has(unsigned type, const std::string& text) const
    {
        for (const Entry& e : Entries)
            if (e.Type == type && e.Text == text) return true;
        return false;
    }
};

// A file whose seeks can be made to fail.
class SeekFailFile : public MemFile {
public:
    using MemFile::MemFile;
    bool FailSeeks = false;
    int64_t LSeek(int64_t offset, int origin) override { return FailSeeks ? -1 : MemFile::LSeek(offset, origin); }
};

enum class StreamKind { File, Memory };

inline const char* KindName(const ::testing::TestParamInfo<StreamKind>& info)
{
    return info.param == StreamKind::File ? "File" : "Memory";
}

// Streams over the same bytes read from a file or from a block in memory.
class StreamTestBase : public GameHeapTest {
protected:
    std::unique_ptr<GMvStream> Open(StreamKind kind, std::vector<uint8_t> bytes, GMvParseControl* control = nullptr)
    {
        Block = std::move(bytes);
        if (kind == StreamKind::Memory)
            return std::make_unique<GMvStream>(Block.data(), unsigned(Block.size()), Global, &Log, control);
        File = new SeekFailFile(Block);
        auto s = std::make_unique<GMvStream>(File, Global, &Log, control);
        File->Release();  // the stream holds its own reference
        return s;
    }
    void TearDown() override
    {
        Log.Entries.clear();
        GameHeapTest::TearDown();
    }

    RecordingLog Log;
    std::vector<uint8_t> Block;
    SeekFailFile* File = nullptr;
};
