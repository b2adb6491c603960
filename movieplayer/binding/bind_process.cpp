// The bind process: frame-by-frame binding, imports and font substitution.
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "movieplayer/fonts/font_resource.h"
#include "movieplayer/fonts/glyph_packer.h"
#include "movieplayer/binding/font_lib.h"
#include "movieplayer/kernel/gstring.h"
#include "movieplayer/binding/movie_def.h"
#include "movieplayer/script/character/sprite.h"

namespace {

bool EndsWithNoCase(const std::string& s, const char* tail, size_t tailLength)
{
    return s.size() >= tailLength && GString::CompareNoCase(s.c_str() + s.size() - tailLength, tail) == 0;
}

}  // namespace

GMvMovieBindProcess::GMvMovieBindProcess(GMvLoadStates* loadStates, GMvMovieDefImpl* defImpl,
                                         GMvLoaderImpl::LoadStackItem* loadStack)
    : GMvFrameBinder(loadStates, Id_MovieBind), pLoadStack(loadStack)
{
    if (defImpl && defImpl->GetBindData()) {
        pBindData = defImpl->GetBindData();
        pDataDef = defImpl->GetDataDef();
        GMVImportSubstitution = (pDataDef->GetSWFFlags() & 0x10) != 0;
    }
}

GMvMovieBindProcess::~GMvMovieBindProcess()
{
    if (pBindData) {
        // A binding that never started ends here too, or its waiters would
        // wait for a stage nobody sets any more.
        if ((pBindData->GetBindState() & GMvMovieDefImpl::BS_StageMask) <= GMvMovieDefImpl::BS_InProgress)
            pBindData->SetBindStage(GMvMovieDefImpl::BS_Canceled);
        pBindData->SetBindFinished();
        pBindData = nullptr;
    }
}

void GMvMovieBindProcess::Execute()
{
    while (BindNextFrame() == GMvMovieDefImpl::BS_InProgress) {
    }
}

void GMvMovieBindProcess::FinishAfterLoad()
{
    // The load has ended, so every step either binds a committed frame or
    // ends the binding: this loop is bounded by the frames committed.
    while (pBindData && (pBindData->GetBindState() & GMvMovieDefImpl::BS_StageMask) <= GMvMovieDefImpl::BS_InProgress)
        BindNextFrame();
}

void GMvMovieBindProcess::LogFailure(const char* format, ...)
{
    // One line a file: a read that failed has written it already.
    if (ReportedFailure || (pDataDef && pDataDef->GetLoadTaskData()->GetLoadState() == GMvMovieDataDef::LS_LoadError))
        return;
    ReportedFailure = true;
    GMvLog* log = pLoadStates ? pLoadStates->GetLog() : nullptr;
    if (!log) return;
    va_list args;
    va_start(args, format);
    char reason[512];
    vsnprintf(reason, sizeof reason, format, args);
    va_end(args);
    log->LogLoadFailure("Error: GMvLoader - \"%s\" %s\n", pDataDef ? pDataDef->GetFileURL() : "", reason);
}

void GMvMovieBindProcess::OnAbandon(bool cancel)
{
    if (!pBindData) return;
    if (cancel)
        pBindData->RequestCancel();
    else
        pBindData->SetBindState(GMvMovieDefImpl::BS_Canceled);
}

void GMvMovieBindProcess::SetBindState(unsigned state)
{
    if (pBindData) pBindData->SetBindState(state);
}

void GMvMovieBindProcess::FinishBinding()
{
    if (pBindData) pBindData->GetResourceBinding().Freeze();
}

unsigned GMvMovieBindProcess::EndBinding(unsigned stage, unsigned addFlags)
{
    FinishBinding();
    GPtr<GMvMovieDefImpl::BindTaskData> data = pBindData;
    data->SetBindStage(stage, addFlags);
    pBindData = nullptr;
    data->SetBindFinished();
    return stage;
}

unsigned GMvMovieBindProcess::BindNextFrame()
{
    if (!pBindData) return GMvMovieDefImpl::BS_Canceled;
    const unsigned stage = pBindData->GetBindState() & GMvMovieDefImpl::BS_StageMask;
    if (stage > GMvMovieDefImpl::BS_InProgress) return stage;
    if (stage == GMvMovieDefImpl::BS_NotStarted) pBindData->SetBindStage(GMvMovieDefImpl::BS_InProgress);

    GMvMovieDataDef::LoadTaskData* loadData = pDataDef->GetLoadTaskData();
    auto next = [&]() {
        return pLastFrame ? pLastFrame->pNextFrame.load(std::memory_order_acquire) : loadData->GetFirstFrameBindData();
    };
    GMvFrameBindData* frame = next();
    if (!frame) {
        GMvLoadUpdateSync* sync = loadData->GetSync();
        GMutex::Locker lock(&sync->Mutex);
        for (;;) {
            frame = next();
            if (frame) break;
            const auto state = loadData->GetLoadState();
            if (state != GMvMovieDataDef::LS_LoadingFrames && state != GMvMovieDataDef::LS_LoadingNotStarted) {
                if (state == GMvMovieDataDef::LS_LoadCanceled) pBindData->RequestCancel();
                break;
            }
            if (pBindData->IsCancelRequested()) break;
            sync->WaitCondition.Wait(&sync->Mutex);
        }
    }
    if (!frame || pBindData->IsCancelRequested()) {
        if (pBindData->IsCancelRequested()) return EndBinding(GMvMovieDefImpl::BS_Canceled);
        // Every frame bound (a header of none, too) once the read has
        // finished: the whole file is in.
        if (loadData->GetLoadState() == GMvMovieDataDef::LS_LoadFinished &&
            loadData->GetLoadingFrame() >= pDataDef->GetFrameCount()) {
            const uint32_t fileBytes = loadData->GetHeader().FileLength;
            pBindData->SetBytesLoaded(fileBytes);
            if (GMvProgressHandler* progress = pLoadStates->GetProgressHandler()) {
                const GMvProgressHandler::Info info{loadData->GetFileURL(), fileBytes, fileBytes,
                                                    pBindData->GetFramesBound(), pDataDef->GetFrameCount()};
                progress->ProgressUpdate(info);
            }
            return EndBinding(GMvMovieDefImpl::BS_Finished, GMvMovieDefImpl::BSF_LastFrameLoaded);
        }
        // A read that finished short of its header's frames is this
        // binding's failure to report (a failed read has reported itself).
        LogFailure("holds %u of the %u frames its header declares", loadData->GetLoadingFrame(),
                   pDataDef->GetFrameCount());
        return EndBinding(GMvMovieDefImpl::BS_Error);
    }
    pLastFrame = frame;

    // Imports of the frame.
    if (!(pBindData->GetLoadFlags() & 0x100000)) {
        GMvImportData* import = frame->pImportData;
        for (unsigned i = 0; i < frame->ImportCount && import;
             ++i, import = import->pNext.load(std::memory_order_acquire))
            if (!BindImport(import)) {
                LogFailure("cannot bind: its import \"%s\" did not load", import->SourceUrl.c_str());
                FinishBinding();
                pBindData->SetBindStage(GMvMovieDefImpl::BS_Error);
                return GMvMovieDefImpl::BS_Error;
            }
    }

    // Deferred resources.
    GMvResourceDataNode* res = frame->pResourceData;
    for (unsigned i = 0; i < frame->ResourceCount && res; ++i, res = res->pNext.load(std::memory_order_acquire)) {
        GMvResourceData::DataInterface* creator = res->Data.GetCreator();
        if (!creator) continue;
        GMvResourceBindData bindData;
        bindData.pBinding = &pBindData->GetResourceBinding();
        if (creator->CreateResource(res->Data.GetPayload(), &bindData, pLoadStates.GetPtr(),
                                    pBindData->GetBindDataHeap())) {
            if (res->BindIndex >= 0) pBindData->GetResourceBinding().SetBindData(unsigned(res->BindIndex), bindData);
        } else if (pBindData->IsCancelRequested()) {
            return EndBinding(GMvMovieDefImpl::BS_Canceled);
        } else if (res->BindIndex >= 0) {
            pBindData->GetResourceBinding().SetBindData(unsigned(res->BindIndex), bindData);
        }
    }

    // Glyph textures for the frame's fonts.
    GMvMovieDefBindStates* bindStates = pLoadStates->GetBindStates();
    auto* packParams = bindStates ? static_cast<GMvFontPackParams*>(bindStates->GetFontPackParams()) : nullptr;
    if (frame->FontCount && packParams) {
        std::vector<GPtr<GMvResource>> held;
        std::vector<GMvFontResource*> fonts;
        GMvFontDataUseNode* f = frame->pFontData;
        for (unsigned i = 0; i < frame->FontCount && f; ++i, f = f->pNext.load(std::memory_order_acquire)) {
            GMvResourceBindData data;
            if (f->BindIndex >= 0) pBindData->GetResourceBinding().GetResourceData(&data, unsigned(f->BindIndex));
            if (!data.pResource || (data.pResource->GetResourceTypeCode() >> 8) != GMvResource::RT_Font) continue;
            held.push_back(data.pResource);
            fonts.push_back(static_cast<GMvFontResource*>(data.pResource.GetPtr()));
        }
        GMv_GenerateFontBitmaps(packParams, fonts, bindStates->GetImageCreator(), pLoadStates->pRenderConfig.GetPtr(),
                                pLoadStates->GetLog(), &ImageIdGenerator, pBindData->GetBindDataHeap(),
                                pLoadStates->IsThreadedLoading());
    }

    pBindData->SetBytesLoaded(frame->BytesLoaded);
    const unsigned framesBound = pBindData->IncrementFramesBound();
    if (framesBound == 1) pBindData->SetBindStage(GMvMovieDefImpl::BS_InProgress, GMvMovieDefImpl::BSF_Frame1Loaded);

    unsigned result = GMvMovieDefImpl::BS_InProgress;
    const unsigned frameCount = pDataDef->GetFrameCount();
    // The last frame is known only once the read has ended: frames past
    // the header's count may follow.
    if (framesBound >= frameCount && loadData->GetLoadState() == GMvMovieDataDef::LS_LoadFinished &&
        !frame->pNextFrame.load(std::memory_order_acquire)) {
        pBindData->SetBytesLoaded(loadData->GetHeader().FileLength);
        FinishBinding();
        pBindData->SetBindStage(GMvMovieDefImpl::BS_Finished, GMvMovieDefImpl::BSF_LastFrameLoaded);
        result = GMvMovieDefImpl::BS_Finished;
    }
    if (GMvProgressHandler* progress = pLoadStates->GetProgressHandler()) {
        const GMvProgressHandler::Info info{loadData->GetFileURL(), pBindData->GetBytesLoaded(),
                                            loadData->GetHeader().FileLength, framesBound, frameCount};
        progress->ProgressUpdate(info);
    }
    return result;
}

bool GMvMovieBindProcess::BindImport(GMvImportData* import)
{
    const std::string& url = import->SourceUrl;
    GMvLog* log = pLoadStates->GetLog();

    if (url.size() > 13 && EndsWithNoCase(url, "gmvfontlib.swf", 14)) {
        GPtr<GMvMovieDefImpl> owner = GPtr<GMvMovieDefImpl>::Adopt(pBindData->GetMovieDefImplAddRef());
        if (!owner) return true;
        GPtr<GMvState> fontLib = GPtr<GMvState>::Adopt(owner->GetStateAddRef(GMvState_FontLib));
        if (fontLib) {
            pBindData->ResolveImportThroughFontLib(import);
            return true;
        }
    }

    GPtr<GMvLoadStates> states = GPtr<GMvLoadStates>::Adopt(pLoadStates->CloneForImport());
    if (!states) return false;
    GMvLoaderImpl* loader = pLoadStates->GetLoaderImpl();
    if (!loader) return false;

    // Append this binding to the chain of importers for the nested loads.
    GMvLoaderImpl::LoadStackItem item;
    item.pBinding = pBindData->GetMovieDefImplAddRef();
    GMvLoaderImpl::LoadStackItem* head = pLoadStack;
    GMvLoaderImpl::LoadStackItem* tail = head;
    while (tail && tail->pInner) tail = tail->pInner;
    if (tail)
        tail->pInner = &item;
    else
        head = &item;

    const uint32_t flags = pBindData->GetLoadFlags() | 1u;  // wait until bound
    const GString baseDir(pLoadStates->RelativePath.c_str());
    GPtr<GMvMovieDefImpl> imported;
    // A refused name fails the import once, before any variant is tried.
    if (!GMvURLBuilder::IsSafeRelativeName(url.c_str())) {
        if (log) log->LogError("Error: GMvLoader refused the file name '%s' from movie data\n", url.c_str());
    } else {
        if (GMVImportSubstitution && url.size() > 4 && EndsWithNoCase(url, ".swf", 4)) {
            const std::string gmv = url.substr(0, url.size() - 4) + ".gmv";
            GMvURLBuilder::LocationInfo location(GMvURLBuilder::File_Import, GString(gmv.c_str()), baseDir);
            imported =
                GPtr<GMvMovieDefImpl>::Adopt(loader->CreateMovie_LoadState(states.GetPtr(), location, flags, head));
        }
        if (!imported) {
            GMvURLBuilder::LocationInfo location(GMvURLBuilder::File_Import, GString(url.c_str()), baseDir);
            imported =
                GPtr<GMvMovieDefImpl>::Adopt(loader->CreateMovie_LoadState(states.GetPtr(), location, flags, head));
        }
    }

    if (tail) tail->pInner = nullptr;
    if (item.pBinding) item.pBinding->Release();

    if (!imported) return false;
    const bool selfImport = imported->GetBindData() == pBindData.GetPtr();
    if (selfImport && log) log->LogWarning("Warning: Self recursive import detected in '%s'\n", url.c_str());
    pBindData->ResolveImport(import, imported.GetPtr(), pLoadStates.GetPtr(), selfImport);

    if (pLoadStates->GetBindStates()) {
        auto* notify = static_cast<GMvImportVisitor*>(pLoadStates->GetBindStates()->GetImportVisitor());
        GPtr<GMvMovieDefImpl> owner = GPtr<GMvMovieDefImpl>::Adopt(pBindData->GetMovieDefImplAddRef());
        if (notify && owner) notify->Visit(owner.GetPtr(), imported.GetPtr(), url.c_str());
    }
    return true;
}

void GMvInitImportActions::Execute(GMvSprite* sprite)
{
    if (sprite) ExecuteInContext(sprite, sprite->GetResourceMovieDef(), false);
}

void GMvInitImportActions::ExecuteInContext(GMvSprite* sprite, GMvMovieDefImpl* movieDef, bool skipOwn)
{
    if (!sprite || !movieDef || !movieDef->GetBindData()) return;
    GMvMovieDefImpl* source = movieDef->GetBindData()->GetImportSourceMovie(ImportIndex);
    if (!source || source->GetDataDef()->GetLoadTaskData()->GetInitActionCount() == 0) return;
    if (!skipOwn || source != sprite->GetResourceMovieDef())
        sprite->ExecuteImportedInitActions(source, source->GetDataDef());
}
