// The sprite definition: a DefineSprite body read into frames of its own
// through the same tag tables as the movie's, and its frame labels.
#include <algorithm>
#include <cstring>

#include "movieplayer/loader/load_process.h"

namespace {

std::string FoldLabel(const char* text)
{
    std::string s(text ? text : "");
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
}

}  // namespace

void GMvSpriteDef::InitEmptyClipDef()
{
    FrameCount = 1;
    if (Playlist.empty()) Playlist.resize(1);
    LoadingFrame = 1;
    EmptyClip = true;
}

unsigned GMvSpriteDef::GetVersion() const
{
    return pMovieData ? pMovieData->GetVersion() : 0;
}

float GMvSpriteDef::GetFrameRate() const
{
    return pMovieData ? pMovieData->GetLoadTaskData()->GetHeader().FPS : 0.0f;
}

uint32_t GMvSpriteDef::GetSWFFlags() const
{
    return pMovieData ? pMovieData->GetSWFFlags() : 0;
}

uint32_t GMvSpriteDef::GetFileBytes() const
{
    return pMovieData ? pMovieData->GetLoadTaskData()->GetHeader().FileLength : 0;
}

const char* GMvSpriteDef::GetFileURL() const
{
    return pMovieData ? pMovieData->GetFileURL() : "";
}

bool GMvSpriteDef::GetLabeledFrame(const char* label, unsigned* frame, bool translateNumbers) const
{
    return GMvMovieDataDef::TranslateFrameString(FoldedFrames, label, frame, translateNumbers);
}

void GMvSpriteDef::SetLoadingPlaylistFrame(const Frame& frame)
{
    if (LoadingFrame >= Playlist.size()) Playlist.resize(size_t(LoadingFrame) + 1);
    Playlist[LoadingFrame] = frame;
}

void GMvSpriteDef::AddFrameName(const char* name, GMvLog* log)
{
    if (!name) return;
    auto it = NamedFrames.find(name);
    if (it != NamedFrames.end() && log)
        log->LogError("AddFrameName(%d, '%s') -- frame name already assigned to frame %d; overriding\n",
                      int(LoadingFrame), name, int(it->second));
    if (name[0] == '_') {
        if (std::strcmp(name, "_up") == 0) ButtonLabelFlags |= Label_Up;
        if (std::strcmp(name, "_down") == 0) ButtonLabelFlags |= Label_Down;
        if (std::strcmp(name, "_over") == 0) ButtonLabelFlags |= Label_Over;
    }
    NamedFrames[name] = LoadingFrame;
    // Labels differing only in case share one lookup entry: the later wins.
    FoldedFrames[FoldLabel(name)] = LoadingFrame;
}

void GMvSpriteDef::CheckExtraFrame(GMvLoadProcess* process)
{
    if (LoadingFrame < FrameCount) return;
    process->LogError("An extra frame is found for sprite id = %d, framecnt = %d, actual frames = %d\n", int(Id),
                      int(FrameCount), int(LoadingFrame + 1));
}

void GMvSpriteDef::Read(GMvLoadProcess* process, uint32_t id)
{
    GMvStream* stream = process->GetStream();
    const uint32_t oldId = Id;
    Id = id;  // for the messages; the tag's loader sets it for good
    // The tag's loader has read the sprite's id, the first two bytes.
    const int bodyStart = stream->Tell() - 2;
    stream->Align();
    FrameCount = stream->ReadU16();
    if (FrameCount == 0) FrameCount = 1;
    LoadingFrame = 0;
    Playlist.clear();
    stream->LogParse("  frames = %d\n", int(FrameCount));

    const GMvTagLoaderTables& loaders = process->GetTagLoaders();
    GMvProgressHandler* progress = process->GetLoadStates() ? process->GetLoadStates()->GetProgressHandler() : nullptr;
    int end = stream->GetTagEndPosition();
    // A length past the end of the data would read zero fill as End tags up
    // to it: the sprite holds at most what the file still has.
    const int64_t dataEnd = stream->GetKnownDataEnd();
    if (dataEnd >= 0 && end > dataEnd) {
        process->LogError("Error: sprite %d's tag runs past the end of the file (only %lld bytes remain); it is "
                          "read to the end of the file\n",
                          int(id), (long long)std::max<int64_t>(dataEnd - bodyStart, 0));
        end = int(dataEnd);
    }
    process->EnterSpriteDef(this);
    bool sawEnd = false;
    while (stream->Tell() < end) {
        const int before = stream->Tell();
        GMvTagInfo tag;
        const int type = stream->OpenTag(&tag);
        if (progress) {
            const GMvProgressHandler::TagInfo record{process->GetLoadTaskData()->GetFileURL(), tag.TagType,
                                                     tag.TagOffset, tag.TagLength, tag.TagDataOffset};
            progress->LoadTagUpdate(record, true);
        }
        if (type == 1) {
            CheckExtraFrame(process);
            process->CommitFrameTags();
            stream->LogParse("  ShowFrame (sprite, char id = %d)\n", int(id));
            ++LoadingFrame;
        } else if (type == 39) {
            // One sprite timeline is read at a time: a nested definition is
            // refused whole.
            const int inner = stream->GetTagBytesLeft() >= 2 ? int(stream->ReadU16()) : -1;
            process->LogError("Error: sprite %d defines sprite %d inside itself; skipped\n", int(id), inner);
        } else if (GMvTagLoaderFunc loader = loaders.Find(type)) {
            GMvRunTagLoader(loader, process, tag);
        } else {
            stream->LogParse("*** no tag loader for type %d\n", type);
        }
        stream->CloseTag();
        if (type == 0) sawEnd = true;
        // A header that does not move the stream (the file ended) stops the
        // read; the end tag does not. Nor does a tag that runs past the
        // sprite, where the file could not seek to its end.
        if (stream->Tell() <= before) break;
        // Nor is zero fill past the data's end (an inflated body shorter
        // than its header says) read as tags.
        if (stream->GetKnownDataEnd() >= 0 && stream->Tell() >= stream->GetKnownDataEnd()) break;
        if (int64_t(tag.TagDataOffset) + tag.TagLength > int64_t(end)) break;
    }
    // Tags after the last ShowFrame play once as one more frame.
    const bool trailing = process->HasFrameTags();
    if (trailing) {
        CheckExtraFrame(process);
        process->CommitFrameTags();
        ++LoadingFrame;
    }
    // Frames past the declared count are played too: movies rely on them.
    // A body read whole that holds fewer plays the frames it holds, as a
    // movie file cut short of its count does: it loops over them like a
    // sprite whose header is right.
    if (LoadingFrame > 0 && LoadingFrame < FrameCount)
        process->LogWarning("Warning: sprite %d holds %u of the %u frames its header declares; it plays %u\n",
                            int(id), LoadingFrame, FrameCount, LoadingFrame);
    if (LoadingFrame > 0) FrameCount = LoadingFrame;
    // Only a timeline that ends as written (its last frame shown, then the
    // End tag) goes back to its first frame; any other stays on its last.
    LoopsAtEndFlag = sawEnd && !trailing;
    process->LeaveSpriteDef();
    Id = oldId;
    stream->LogParse("  -- sprite END, char id = %d --\n", int(id));
}
