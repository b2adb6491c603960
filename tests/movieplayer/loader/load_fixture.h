#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "movieplayer/kernel/heap_fixture.h"
#include "movieplayer/kernel/mem_file.h"
#include "movieplayer/loader/load_process.h"
#include "movieplayer/loader/loader_impl_fixture.h"
#include "movieplayer/loader/mem_opener.h"
#include "movieplayer/loader/resource_lib.h"
#include "movieplayer/loader/stream_fixture.h"
#include "tools/movie/movie_writer.h"

// A memory file with a path of its choice.
// A loader implementation with a recording log and zlib support, and what it
// takes to read a movie through a load process.
class LoadTest : public LoaderImplTest {
protected:
    void SetUp() override
    {
        LoaderImplTest::SetUp();
        GMvZlibSupport* zlib = new GMvZlibSupport;
        Impl->SetState(GMvState_ZlibSupport, zlib);
        zlib->Release();
    }
    void TearDown() override
    {
        Process = nullptr;
        DataDef = nullptr;
        LoaderImplTest::TearDown();
    }

    // A data definition and a load process over the bytes; false when the
    // header is refused.
    bool Begin(const std::vector<uint8_t>& bytes, const GMvTagLoaderTables* tables = nullptr, uint32_t flags = 0)
    {
        GPtr<GMvLoadStates> states = GPtr<GMvLoadStates>::Adopt(new GMvLoadStates(Impl.GetPtr()));
        DataDef = GPtr<GMvMovieDataDef>::Adopt(
            new GMvMovieDataDef(GMvResourceKey(), GMvMovieDataDef::MT_Movie, "ui/test.gmv"));
        Process = GPtr<GMvLoadProcess>::Adopt(new GMvLoadProcess(DataDef.GetPtr(), states.GetPtr(), flags, tables));
        GPtr<GFile> file = GPtr<GFile>::Adopt(new NamedMemFile(bytes, "ui/test.gmv"));
        return Process->BeginSWFLoading(file.GetPtr());
    }
    GMvMovieDataDef::LoadTaskData* Data() const { return DataDef->GetLoadTaskData(); }

    GPtr<GMvMovieDataDef> DataDef;
    GPtr<GMvLoadProcess> Process;
};
