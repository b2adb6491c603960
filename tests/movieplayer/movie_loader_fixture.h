#pragma once

// The loader that byte-code movie tests share: movies served from memory by
// name, zlib, the player's tag loaders and instances over a class table, and
// the test's own log. Movies come from tools/movie_writer bytes put into
// Opener->Files.

#include "movieplayer/globals/player_class_table.h"
#include "movieplayer/kernel/heap_fixture.h"
#include "movieplayer/loader/log.h"
#include "movieplayer/loader/mem_opener.h"
#include "movieplayer/loader/resource_lib.h"
#include "movieplayer/loader/state_bag.h"
#include "movieplayer/loader/zlib_support.h"
#include "movieplayer/movie/movie_root.h"
#include "movieplayer/tags/tag_loaders.h"

class MovieLoaderTest : public GameHeapTest {
protected:
    // Called after GameHeapTest::SetUp; a null log leaves the loader's own.
    void OpenLoader(GMvLog* log, const GASScriptClassTable* classes = &GMvPlayerClassTable())
    {
        Lib = GPtr<GMvResourceLib>::Adopt(new GMvResourceLib(false));
        Impl = GPtr<GMvLoaderImpl>::Adopt(new GMvLoaderImpl(Lib.GetPtr(), false));
        if (log) Impl->SetState(GMvState_Log, log);
        Opener = GPtr<moviefixture::MemOpener>::Adopt(new moviefixture::MemOpener);
        Impl->SetState(GMvState_FileOpener, Opener.GetPtr());
        GMvZlibSupport* zlib = new GMvZlibSupport;
        Impl->SetState(GMvState_ZlibSupport, zlib);
        zlib->Release();
        Impl->SetTagLoaderTables(&GMvMovieTagLoaders());
        GMvInstallMovieInstances(Impl.GetPtr(), classes);
    }
    // Called before GameHeapTest::TearDown, once the test's movies are gone.
    void CloseLoader()
    {
        Impl = nullptr;
        Lib = nullptr;
        Opener = nullptr;
    }

    GPtr<GMvResourceLib> Lib;
    GPtr<GMvLoaderImpl> Impl;
    GPtr<moviefixture::MemOpener> Opener;
};
