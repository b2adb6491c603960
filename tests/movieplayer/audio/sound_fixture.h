#pragma once

// Sound tags read through a load process over a stream in memory.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "movieplayer/kernel/heap_fixture.h"
#include "movieplayer/loader/load_process.h"
#include "movieplayer/loader/loader_impl_fixture.h"
#include "movieplayer/loader/resource_lib.h"
#include "movieplayer/loader/stream.h"
#include "movieplayer/loader/stream_fixture.h"
#include "tools/movie/movie_writer.h"

class SoundTagTest : public LoaderImplTest {
protected:
    void SetUp() override
    {
        LoaderImplTest::SetUp();
        States = GPtr<GMvLoadStates>::Adopt(new GMvLoadStates(Impl.GetPtr()));
        Process = GPtr<GMvLoadProcess>::Adopt(new GMvLoadProcess(nullptr, States.GetPtr(), 0));
    }
    void TearDown() override
    {
        Process = nullptr;
        Stream.reset();
        States = nullptr;
        LoaderImplTest::TearDown();
    }

    // Opens the first tag of the bytes on the process's stream; answers its code.
    int OpenTag(std::vector<uint8_t> bytes)
    {
        Bytes = std::move(bytes);
        Stream = std::make_unique<GMvStream>(Bytes.data(), unsigned(Bytes.size()), Global, Log.GetPtr(), nullptr);
        Process->SetAltStream(Stream.get());
        return Stream->OpenTag();
    }
    int CountLogged(const std::string& part) const
    {
        int n = 0;
        for (const auto& e : Log->Entries) n += e.Text.find(part) != std::string::npos;
        return n;
    }

    GPtr<GMvLoadStates> States;
    GPtr<GMvLoadProcess> Process;
    std::vector<uint8_t> Bytes;
    std::unique_ptr<GMvStream> Stream;
};

// The samples of decoded 16-bit PCM.
inline std::vector<int16_t> Samples(const uint8_t* bytes, size_t size)
{
    std::vector<int16_t> v(size / 2);
    if (!v.empty()) std::memcpy(v.data(), bytes, v.size() * 2);
    return v;
}
