// Movie creation: one URL to a shared, bound movie definition.
#include <cmath>
#include <string>

#include "movieplayer/binding/movie_def.h"
#include "movieplayer/loader/movie_info.h"
#include "movieplayer/binding/movie_image_load_task.h"
#include "movieplayer/loader/resource_creators.h"
#include "movieplayer/loader/resource_lib.h"

namespace {

using enum GMvLoader::LoadFlag;

struct OpenedFile {
    GPtr<GFile> File;
    int Format = GMvFileConstants::File_Unopened;
    GMvMovieDataDef::MovieDataType DataType = GMvMovieDataDef::MT_Empty;
    std::string Error;
};

std::string Quoted(const char* prefix, const char* url, const char* suffix)
{
    return std::string(prefix) + "\"" + (url ? url : "") + "\"" + suffix;
}

// A refusal's text as the reason of a longer line: without its "Error: "
// lead, ending in one newline.
std::string Reason(std::string text)
{
    if (text.rfind("Error: ", 0) == 0) text.erase(0, 7);
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text + "\n";
}

bool OpenAndDetectFile(OpenedFile* out, const char* url, uint32_t flags, GMvLoadStates* states)
{
    // The opener stays silent: the one line of a failed load is written
    // with this call's message.
    GMvMovieDefBindStates* bind = states->GetBindStates();
    if (!bind || !bind->GetFileOpener()) {
        out->Error = Quoted("GMvLoader failed to open ", url, ", GMvFileOpener not installed\n");
        return false;
    }
    out->File = GPtr<GFile>::Adopt(states->OpenFile(url, flags | LoadSilentOpen));
    if (!out->File) {
        out->Error = Quoted("GMvLoader failed to open ", url, "\n");
        return false;
    }
    out->Format = GMvDetectFileFormat(out->File.GetPtr());
    switch (out->Format) {
        case GMvFileConstants::File_JPEG:
        case GMvFileConstants::File_PNG:
        case GMvFileConstants::File_TGA:
        case GMvFileConstants::File_DDS:
            if (flags & LoadAcceptImageFiles) {
                out->DataType = GMvMovieDataDef::MT_Image;
                return true;
            }
            break;
        case GMvFileConstants::File_GMV:
            out->DataType = GMvMovieDataDef::MT_Movie;
            return true;
        case GMvFileConstants::File_SWF:
            if (flags & LoadRequireGMV) {
                out->Error = Quoted("Error loading SWF file ", url, " - GMV file format expected\n");
                return false;
            }
            out->DataType = GMvMovieDataDef::MT_Movie;
            return true;
        default:
            break;
    }
    out->Error = Quoted("Unknown file format at URL ", url, "\n");
    return false;
}

// The key of a movie file as this load would make it.
GMvResourceKey MovieFileKey(GMvLoadStates* states, const char* url, uint32_t flags)
{
    GMvMovieDefBindStates* bind = states->GetBindStates();
    GMvFileOpenerBase* opener = bind ? bind->GetFileOpener() : nullptr;
    const int64_t time = opener ? opener->GetFileModifyTime(url) : 0;
    return GMvMovieDataDef::CreateMovieFileKey(url, time, opener, states->GetLoadTimeImageCreator(flags),
                                               bind ? bind->GetPreprocessParams() : nullptr);
}

}  // namespace

GPtr<GMvMovieDefImpl> GMvLoaderImpl::CreateMovie(const char* url, uint32_t loadFlags, unsigned memoryArena)
{
    GPtr<GMvLoadStates> states = GPtr<GMvLoadStates>::Adopt(new GMvLoadStates(this));
    if (!states) return nullptr;
    if (loadFlags & LoadDeferTextures) states->DeferTextures = true;
    if (!states->GetWeakLib()) {
        if (GMvLog* log = states->GetLog())
            log->LogLoadFailure("Error: GMvLoader - \"%s\" not loaded: the loader has no resource library\n",
                                url ? url : "");
        return nullptr;
    }
    GMvURLBuilder::LocationInfo location(GMvURLBuilder::File_Regular, GString(url ? url : ""), GString());
    return GPtr<GMvMovieDefImpl>::Adopt(CreateMovie_LoadState(states.GetPtr(), location, loadFlags, nullptr, memoryArena));
}

GMvMovieDefImpl* GMvLoaderImpl::CreateMovie_LoadState(GMvLoadStates* states,
                                                      const GMvURLBuilder::LocationInfo& location, uint32_t loadFlags,
                                                      LoadStackItem* loadStack, unsigned memoryArena)
{
    GMvLog* log = states->GetLog();
    GString urlText;
    // A name from movie data that would leave the movie's directory: logged there, fails here.
    if (!states->BuildURL(&urlText, location)) return nullptr;
    const std::string url = urlText.ToCStr();

    GMvMovieDefBindStates* bindStates = states->GetBindStates();
    if (bindStates && bindStates->GetImagePackParams()) loadFlags |= LoadSynchronous | LoadInOrder;
    const bool separateBinding = (loadFlags & 0x30) != 0;
    const bool earlyBinding = (loadFlags & 0x30) != 0x10;

    GMvResourceWeakLib* lib = states->GetWeakLib();
    if (!lib) {
        if (log)
            log->LogLoadFailure("Error: GMvLoader - \"%s\" not loaded: the loader has no resource library\n",
                                url.c_str());
        return nullptr;
    }
    GMvResourceKey key = MovieFileKey(states, url.c_str(), loadFlags);
    GMvResourceLib::BindHandle handle;
    lib->BindResourceKey(&handle, key);

    GPtr<GMvMovieDataDef> dataDef;
    GPtr<GMvMovieDefImpl> defImpl;
    GPtr<GMvMovieBindProcess> bindProcess;
    GPtr<GMvLoadProcess> loadProcess;
    OpenedFile opened;
    bool toRead = false, imageToLoad = false, earlyBindingMade = false;

    if (handle.GetState() == GMvResourceLib::BindHandle::RS_NeedsResolve) {
        GMvResourceLib::ResourceSlot* slot = handle.GetResourceSlot();
        if (!OpenAndDetectFile(&opened, url.c_str(), loadFlags, states)) {
            if (log) log->LogLoadFailure("%s", opened.Error.c_str());
            slot->CancelResolve(opened.Error.c_str());
            return nullptr;
        }
        dataDef = GPtr<GMvMovieDataDef>::Adopt(new GMvMovieDataDef(key, opened.DataType, url.c_str(), nullptr,
                                                                   (loadFlags & LoadHeapDebugging) != 0, memoryArena));
        if (dataDef && !dataDef->IsValid()) dataDef = nullptr;
        if (dataDef) states->SetRelativePathForDataDef(dataDef.GetPtr());
        std::string failure = dataDef ? "" : "no memory for its data";
        if (dataDef && opened.DataType == GMvMovieDataDef::MT_Movie) {
            WarnOnceWithoutTagLoaders(log);
            loadProcess = GPtr<GMvLoadProcess>::Adopt(
                new GMvLoadProcess(dataDef.GetPtr(), states, loadFlags, GetTagLoaderTables()));
            if (!loadProcess) failure = "no memory for its load";
            if (!loadProcess || !loadProcess->BeginSWFLoading(opened.File.GetPtr(), &failure)) {
                loadProcess = nullptr;
                dataDef = nullptr;
            }
        }
        if (!dataDef) {
            // One line with the file and the header's reason; waiters get
            // the same text.
            const std::string message = Quoted("Failed to load SWF file ", url.c_str(), ": ") + Reason(failure);
            if (log) log->LogLoadFailure("Error: %s", message.c_str());
            slot->CancelResolve(message.c_str());
            return nullptr;
        }
        if (opened.DataType == GMvMovieDataDef::MT_Image || earlyBinding) {
            bool created = false;
            defImpl = GPtr<GMvMovieDefImpl>::Adopt(
                CreateMovieDefImpl(states, dataDef.GetPtr(), loadFlags,
                                   opened.DataType == GMvMovieDataDef::MT_Movie ? &bindProcess : nullptr, loadStack,
                                   memoryArena, &created));
            imageToLoad = opened.DataType == GMvMovieDataDef::MT_Image && created;
            earlyBindingMade = created;
        }
        slot->Resolve(dataDef.GetPtr());
        toRead = true;
    } else {
        GMvResource* resource = handle.WaitForResolve();
        if (!resource) {
            if (log) log->LogLoadFailure("Error: %s", handle.GetError());
            return nullptr;
        }
        dataDef = GPtr<GMvMovieDataDef>::Adopt(static_cast<GMvMovieDataDef*>(resource));
        opened.DataType = dataDef->GetDataType();
        states->SetRelativePathForDataDef(dataDef.GetPtr());
    }
    handle.Clear();

    const bool isMovie = opened.DataType == GMvMovieDataDef::MT_Movie;
    bool bindingMadeHere = earlyBindingMade;
    if (!defImpl) {
        bool created = false;
        defImpl = GPtr<GMvMovieDefImpl>::Adopt(CreateMovieDefImpl(
            states, dataDef.GetPtr(), loadFlags, isMovie ? &bindProcess : nullptr, loadStack, memoryArena, &created));
        if (!defImpl) return nullptr;  // CreateMovieDefImpl has logged why
        if (!isMovie && created) imageToLoad = true;
        bindingMadeHere = created;
    }

    if (toRead && isMovie && loadProcess) {
        if (!separateBinding && bindProcess) {
            loadProcess->SetBindProcess(bindProcess.GetPtr());
            bindProcess = nullptr;  // the load process binds each frame now
        }
        if ((loadFlags & LoadSynchronous) || !states->SubmitBackgroundTask(loadProcess.GetPtr()))
            loadProcess->Execute();
        loadProcess = nullptr;
        opened.File = nullptr;
    }

    if (imageToLoad) {
        if (!opened.File && !OpenAndDetectFile(&opened, url.c_str(), loadFlags, states)) {
            if (log) log->LogLoadFailure("%s", opened.Error.c_str());
            return nullptr;
        }
        GPtr<GMvMovieImageLoadTask> task = GPtr<GMvMovieImageLoadTask>::Adopt(
            new GMvMovieImageLoadTask(defImpl.GetPtr(), states, opened.File.GetPtr(), opened.Format));
        if (!task) {
            if (log) log->LogLoadFailure("Error: GMvLoader - \"%s\" not loaded: no memory for its load\n", url.c_str());
            return nullptr;
        }
        // Each flag tested alone: clang 14 crashed on the two or-ed in this test.
        if ((loadFlags & LoadSynchronous) || (loadFlags & LoadInOrder) ||
            !states->SubmitBackgroundTask(task.GetPtr())) {
            task->Execute();
            if (!task->GetImageResource()) return nullptr;
        }
    }

    // The wait takes over the caller's reference and drops it on failure.
    defImpl->AddRef();
    return BindMovieAndWait(defImpl.GetPtr(), bindProcess.GetPtr(), states, loadFlags, loadStack, bindingMadeHere);
}

GMvMovieDefImpl* GMvLoaderImpl::CreateMovie_LoadState(GMvLoadStates* states, GMvMovieDataDef* dataDef,
                                                      uint32_t loadFlags, unsigned memoryArena)
{
    if (dataDef) states->SetRelativePathForDataDef(dataDef);
    GPtr<GMvMovieBindProcess> bindProcess;
    GPtr<GMvMovieDefImpl> defImpl = GPtr<GMvMovieDefImpl>::Adopt(
        CreateMovieDefImpl(states, dataDef, loadFlags, &bindProcess, nullptr, memoryArena));
    if (!defImpl) return nullptr;
    defImpl->AddRef();
    return BindMovieAndWait(defImpl.GetPtr(), bindProcess.GetPtr(), states, loadFlags, nullptr, bool(bindProcess));
}

GMvMovieDefImpl* GMvLoaderImpl::CreateMovieDefImpl(GMvLoadStates* states, GMvMovieDataDef* dataDef, uint32_t loadFlags,
                                                   GPtr<GMvMovieBindProcess>* outBindProcess, LoadStackItem* loadStack,
                                                   unsigned memoryArena, bool* outCreated)
{
    if (outCreated) *outCreated = false;
    GMvResourceWeakLib* lib = states->GetWeakLib();
    if (!lib || !dataDef) return nullptr;
    GMvResourceKey key = GMvMovieDefImpl::CreateMovieKey(dataDef, states->GetBindStates());
    GMvResourceLib::BindHandle handle;
    lib->BindResourceKey(&handle, key);

    if (handle.GetState() == GMvResourceLib::BindHandle::RS_NeedsResolve) {
        GPtr<GMvMovieDefImpl> defImpl = GPtr<GMvMovieDefImpl>::Adopt(new GMvMovieDefImpl(
            dataDef, states->GetBindStates(), this, loadFlags, GetOwnBag(), nullptr, false, memoryArena));
        if (defImpl && !defImpl->IsValid()) defImpl = nullptr;
        if (defImpl) {
            defImpl->SetLoadLog(states->GetLog());
            if (outCreated) *outCreated = true;
            if (outBindProcess) {
                *outBindProcess =
                    GPtr<GMvMovieBindProcess>::Adopt(new GMvMovieBindProcess(states, defImpl.GetPtr(), loadStack));
                if (!*outBindProcess) defImpl = nullptr;
            }
        }
        if (defImpl) {
            handle.GetResourceSlot()->Resolve(defImpl.GetPtr());
            defImpl->AddRef();
            return defImpl.GetPtr();
        }
        const std::string message = Quoted("Failed to bind SWF file ", dataDef->GetFileURL(), "\n");
        if (GMvLog* log = states->GetLog()) log->LogLoadFailure("Error: %s", message.c_str());
        handle.GetResourceSlot()->CancelResolve(message.c_str());
        return nullptr;
    }
    GMvResource* resource = handle.WaitForResolve();
    if (!resource) {
        if (GMvLog* log = states->GetLog()) log->LogLoadFailure("Error: %s", handle.GetError());
        return nullptr;
    }
    return static_cast<GMvMovieDefImpl*>(resource);
}

GMvMovieDefImpl* GMvLoaderImpl::BindMovieAndWait(GMvMovieDefImpl* defImpl, GMvMovieBindProcess* bindProcess,
                                                 GMvLoadStates* states, uint32_t loadFlags, LoadStackItem* loadStack,
                                                 bool bindingMadeHere)
{
    if (bindProcess && ((loadFlags & LoadSynchronous) || !states->SubmitBackgroundTask(bindProcess)))
        bindProcess->Execute();

    for (LoadStackItem* item = loadStack; item; item = item->pInner) {
        if (item->pBinding != defImpl) continue;
        if (!item->pInner) return defImpl;  // a movie importing itself
        if (GMvLog* log = states->GetLog()) {
            std::string list;
            for (LoadStackItem* i = loadStack; i; i = i->pInner)
                list += std::string(i->pBinding ? i->pBinding->GetFileURL() : "") + "\n";
            list += std::string(defImpl->GetFileURL()) + "\n";
            log->LogLoadFailure("Error: Recursive import detected. Import stack:\n%s", list.c_str());
        }
        defImpl->Release();
        return nullptr;
    }

    bool ok = true;
    if (loadFlags & LoadSynchronous)
        ok = defImpl->WaitForBindStateFlags(GMvMovieDefImpl::BSF_LastFrameLoaded);
    else if (loadFlags & LoadWaitFirstFrame)
        ok = defImpl->WaitForBindStateFlags(GMvMovieDefImpl::BSF_Frame1Loaded);
    if (!ok) {
        // The read or the binding that failed has written its line, unless
        // the failure was a cancel or happened to an earlier load of this
        // binding.
        const unsigned stage = defImpl->GetBindState() & GMvMovieDefImpl::BS_StageMask;
        if (GMvLog* log = states->GetLog()) {
            if (stage == GMvMovieDefImpl::BS_Canceled)
                log->LogLoadFailure("Error: GMvLoader - \"%s\" not loaded: its load was canceled\n",
                                    defImpl->GetFileURL());
            else if (!bindingMadeHere)
                log->LogLoadFailure("Error: GMvLoader - \"%s\" not loaded: its earlier load failed\n",
                                    defImpl->GetFileURL());
        }
        defImpl->Release();
        return nullptr;
    }
    return defImpl;
}

void GMvLoaderImpl::WarnOnceWithoutTagLoaders(GMvLog* log)
{
    if (pTagLoaders || !log || NoTagLoadersWarned.exchange(true)) return;
    log->LogWarning(
        "Warning: GMvLoader has no tag loaders installed (GMvInstallTagLoaders); movie tags other than frames are "
        "skipped\n");
}

bool GMvLoaderImpl::GetMovieInfo(const char* url, GMvMovieInfo* info, bool countTags, uint32_t loadFlags)
{
    if (!info) return false;
    *info = GMvMovieInfo();
    GPtr<GMvLoadStates> states = GPtr<GMvLoadStates>::Adopt(new GMvLoadStates(this));
    if (!states || !states->GetWeakLib()) return false;
    GString urlText;
    GMvURLBuilder::LocationInfo location(GMvURLBuilder::File_Regular, GString(url ? url : ""), GString());
    if (!states->BuildURL(&urlText, location)) return false;
    GMvResourceKey key = MovieFileKey(states.GetPtr(), urlText.ToCStr(), loadFlags);

    GRect<float> rect;
    GPtr<GMvResource> loaded = GPtr<GMvResource>::Adopt(states->GetWeakLib()->GetResource(key));
    if (loaded) {
        const GMvMovieDataDef::LoadTaskData* data = static_cast<GMvMovieDataDef*>(loaded.GetPtr())->GetLoadTaskData();
        const GMvMovieHeaderData& h = data->GetHeader();
        info->FileVersion = uint32_t(h.Version);
        info->HeaderFlags = h.SWFFlags;
        info->FrameRate = h.FPS;
        info->FrameCount = h.FrameCount;
        info->ToolVersion = h.ExporterInfo.ToolVersion;
        info->ToolFlags = h.ExporterInfo.ExporterFlags;
        if (countTags) info->Tags = uint32_t(data->GetTagCount());
        rect = h.FrameRect;
    } else {
        GPtr<GFile> file = GPtr<GFile>::Adopt(states->OpenFile(urlText.ToCStr(), 0));
        if (!file) return false;
        GMvSWFProcessInfo header;
        if (!header.Initialize(file.GetPtr(), states->GetLog(), states->GetZlibSupport(), nullptr, false)) return false;
        info->FileVersion = header.FileVersion;
        info->HeaderFlags = header.HeaderFlags;
        info->FrameRate = header.FrameRate;
        info->FrameCount = header.FrameCount;
        info->ToolVersion = header.Exporter.ToolVersion;
        info->ToolFlags = header.Exporter.ExporterFlags;
        if (countTags) {
            // Ends at End, at the end of the body, or where positions stop
            // moving forward (a lying length or the real end of the data).
            GMvStream& stream = header.TagStream;
            int position = stream.Tell();
            while (uint32_t(position) < header.BodyEnd) {
                const int code = stream.OpenTag();
                stream.CloseTag();
                const int next = stream.Tell();
                if (next <= position) break;  // nothing left to read
                ++info->Tags;
                if (code == 0) break;
                position = next;
            }
        }
        rect = header.FrameSize;
    }
    info->PixelWidth = uint32_t(std::floor(double(rect.Right - rect.Left) / 20.0 + 0.5));
    info->PixelHeight = uint32_t(std::floor(double(rect.Bottom - rect.Top) / 20.0 + 0.5));
    return true;
}

// GMvLoader

GPtr<GMvMovieDefImpl> GMvLoader::CreateMovie(const char* url, uint32_t loadFlags, unsigned memoryArena)
{
    if (!pImpl) return GPtr<GMvMovieDefImpl>();
    return pImpl->CreateMovie(url, loadFlags | DefaultLoadFlags, memoryArena);
}

bool GMvLoader::GetMovieInfo(const char* url, GMvMovieInfo* info, bool countTags, uint32_t loadFlags)
{
    return pImpl && pImpl->GetMovieInfo(url, info, countTags, loadFlags | DefaultLoadFlags);
}
