// The tag read loop of a movie data definition and its frame commit.
#include <algorithm>

#include "movieplayer/loader/load_process.h"

#include <new>

void GMvRunTagLoader(GMvTagLoaderFunc loader, GMvLoadProcess* process, const GMvTagInfo& tag)
{
    // A reader whose allocation fails loses its tag, never the process.
    try {
        loader(process, tag);
    } catch (const std::bad_alloc&) {
        process->LogError("Error: GMvLoader - no memory to read tag %d at offset %d; it is skipped\n", tag.TagType,
                          tag.TagOffset);
    }
}

void GMvMovieDataDef::LoadTaskData::Read(GMvLoadProcess* process, GMvFrameBinder* bindProcess)
{
    GMvStream* stream = process->GetStream();
    const GMvSWFProcessInfo& info = process->GetProcessInfo();
    {
        GLock::Locker lock(&FrameLock);
        Playlist.resize(Header.FrameCount);
        InitActionList.resize(Header.FrameCount);
    }
    stream->LogParse("Note: SWF Frame Rate = %f, Frames = %d\n", double(Header.FPS), int(Header.FrameCount));

    TagCount = 0;
    GMvLoadWakeRule wake(Header.FileLength);
    const GMvTagLoaderTables& loaders = process->GetTagLoaders();
    GMvProgressHandler* progress = process->GetLoadStates() ? process->GetLoadStates()->GetProgressHandler() : nullptr;

    while (uint32_t(stream->Tell()) < info.BodyEnd) {
        if (IsCancelRequested()) {
            process->CleanupFrameTags();
            if (bindProcess) bindProcess->SetBindState(LS_LoadCanceled);
            UpdateLoadState(GetLoadingFrame(), LS_LoadCanceled);
            return;
        }

        GMvTagInfo tag;
        const int type = stream->OpenTag(&tag);
        if (wake.OnTag(GetLoadingFrame(), uint32_t(tag.TagLength))) pSync->WaitCondition.NotifyAll();
        if (progress) {
            const GMvProgressHandler::TagInfo record{GetFileURL(), tag.TagType, tag.TagOffset, tag.TagLength,
                                                     tag.TagDataOffset};
            progress->LoadTagUpdate(record, false);
        }

        if (type == 1) {
            stream->CloseTag();
            ++TagCount;
            if (GetLoadingFrame() >= Header.FrameCount) AddFrameBeyondHeader(process);
            if (!FinishLoadingFrame(process, false)) return;
            stream->LogParse("  ShowFrame\n");
            wake.OnFrameCommitted();
            if (bindProcess) bindProcess->BindNextFrame();
            continue;
        }

        if (GMvTagLoaderFunc loader = loaders.Find(type))
            GMvRunTagLoader(loader, process, tag);
        else
            stream->LogParse("*** no tag loader for type %d\n", type);
        stream->CloseTag();
        ++TagCount;
        // A tag that runs past the body ends the read even when the file
        // could not seek to the tag's end: its bytes are never read as tags.
        if (int64_t(tag.TagDataOffset) + tag.TagLength > int64_t(info.BodyEnd)) break;
        if (type == 0) {
            if (uint32_t(stream->Tell()) != info.BodyEnd)
                stream->LogWarning(
                    "Warning: GMvLoader - GMvStream-end tag hit, but not at the end of the file yet; stopping for "
                    "safety\n");
            break;
        }
    }

    // Tags after the last ShowFrame make one more frame; so do definitions
    // alone when the header has room for them (a library movie of
    // definitions and exports has no ShowFrame at all).
    const bool roomForFrame = GetLoadingFrame() < Header.FrameCount;
    if (process->HasFrameDefinitions() && !process->HasFrameTags() && !roomForFrame)
        process->LogWarning("Warning: GMvLoader - \"%s\" has definitions after its last frame; they are not bound\n",
                            GetFileURL());
    if (process->HasFrameTags() || (process->HasFrameDefinitions() && roomForFrame)) {
        if (!roomForFrame) AddFrameBeyondHeader(process);
        if (FinishLoadingFrame(process, true) && bindProcess) bindProcess->BindNextFrame();
    } else {
        if (GetLoadingFrame() > 0 && GetLoadingFrame() < Header.FrameCount) {
            GMutex::Locker lock(&pSync->Mutex);
            PlayFramesHeld(process);
        }
        UpdateLoadState(GetLoadingFrame(), LS_LoadFinished);
    }
}

// Movies play the frames they hold past their header's count: each one
// takes a slot of its own before it is committed.
void GMvMovieDataDef::LoadTaskData::AddFrameBeyondHeader(GMvLoadProcess* process)
{
    if (!GrewPastHeader)
        process->LogWarning("Warning: GMvLoader - \"%s\" has more frames than its header's %u; they are played\n",
                            GetFileURL(), unsigned(Header.FrameCount));
    GrewPastHeader = true;
    {
        GLock::Locker lock(&FrameLock);
        Playlist.resize(size_t(Header.FrameCount) + 1);
        InitActionList.resize(size_t(Header.FrameCount) + 1);
    }
    GMutex::Locker lock(&pSync->Mutex);
    ++Header.FrameCount;
}

// A file that ends short of its header's frame count plays the frames it
// holds, as one with more frames than declared would (called under the
// sync lock, before the load is marked finished).
void GMvMovieDataDef::LoadTaskData::PlayFramesHeld(GMvLoadProcess* process)
{
    const unsigned held = GetLoadingFrame();
    if (held == 0 || held >= Header.FrameCount) return;
    process->LogWarning("Warning: GMvLoader - \"%s\" holds %u of the %u frames its header declares; it plays %u\n",
                        GetFileURL(), held, unsigned(Header.FrameCount), held);
    Header.FrameCount = held;
}

bool GMvMovieDataDef::LoadTaskData::FinishLoadingFrame(GMvLoadProcess* process, bool last)
{
    process->CommitFrameTags();
    GMvFrameBindData* record = process->CreateFrameBindData();
    GMutex::Locker lock(&pSync->Mutex);
    if (!record) {
        process->LogLoadFailure("Error: GMvLoader - \"%s\" has no memory for the record of frame %u\n", GetFileURL(),
                                GetLoadingFrame());
        LoadState.store(LS_LoadError, std::memory_order_release);
        pSync->WaitCondition.NotifyAll();
        return false;
    }
    record->Frame = GetLoadingFrame();
    const int start = process->GetProcessInfo().TagStreamStart;
    record->BytesLoaded = unsigned(std::max(process->GetStream()->Tell() - start, 0));
    if (BindData.Frames.pTail)
        BindData.Frames.pTail->pNextFrame.store(record, std::memory_order_release);
    else
        BindData.Frames.pHead.store(record, std::memory_order_release);
    BindData.Frames.pTail = record;
    LoadingFrame.store(GetLoadingFrame() + 1, std::memory_order_release);
    if (last) {
        PlayFramesHeld(process);
        LoadState.store(LS_LoadFinished, std::memory_order_release);
        pSync->WaitCondition.NotifyAll();
    }
    return true;
}
