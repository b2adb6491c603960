#pragma once

#include <gtest/gtest.h>

#include "movieplayer/kernel/heap_fixture.h"
#include "movieplayer/loader/resource_lib.h"
#include "movieplayer/loader/stream_fixture.h"

// A loader implementation over a resource library, logging into a recording
// log; bare, since the loader itself is under test.
class LoaderImplTest : public GameHeapTest {
protected:
    void SetUp() override
    {
        GameHeapTest::SetUp();
        Lib = GPtr<GMvResourceLib>::Adopt(new GMvResourceLib(false));
        Impl = GPtr<GMvLoaderImpl>::Adopt(new GMvLoaderImpl(Lib.GetPtr(), false));
        Log = GPtr<RecordingLog>::Adopt(new RecordingLog);
        Impl->SetState(GMvState_Log, Log.GetPtr());
    }
    void TearDown() override
    {
        Impl = nullptr;
        Lib = nullptr;
        Log = nullptr;
        GameHeapTest::TearDown();
    }

    GPtr<GMvResourceLib> Lib;
    GPtr<GMvLoaderImpl> Impl;
    GPtr<RecordingLog> Log;
};
