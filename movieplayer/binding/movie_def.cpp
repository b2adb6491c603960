#include "movieplayer/binding/movie_def.h"

#include <cmath>
#include <cstring>
#include <string>

#include "movieplayer/kernel/gstring.h"
#include "movieplayer/kernel/utf8_util.h"
#include "movieplayer/fonts/font_data.h"
#include "movieplayer/fonts/font_resource.h"
#include "movieplayer/binding/font_lib.h"
#include "movieplayer/loader/movie_def_key.h"

namespace {

bool EqualNoCase(const char* a, const char* b)
{
    return a && b && GString::CompareNoCase(a, b) == 0;
}

// Kinds and uses that each visit bit selects.
bool VisitWanted(unsigned typeCode, unsigned mask)
{
    const unsigned kind = typeCode >> 8, use = typeCode & 0xFF;
    switch (kind) {
        case GMvResource::RT_Font:
            return mask & GMvMovieDef::ResVisit_Fonts;
        case GMvResource::RT_Image:
            return (use == 1 && (mask & GMvMovieDef::ResVisit_Bitmaps)) ||
                   (use == 2 && (mask & GMvMovieDef::ResVisit_GradientImages));
        case GMvResource::RT_EditTextDef:
            return mask & GMvMovieDef::ResVisit_EditTextFields;
        case GMvResource::RT_SoundSample:
            return mask & GMvMovieDef::ResVisit_Sounds;
        case GMvResource::RT_SpriteDef:
            return mask & GMvMovieDef::ResVisit_Sprite;
        default:
            return false;
    }
}

// Style bits a font request compares.
bool FontFlagsMatch(uint32_t fontFlags, uint32_t request)
{
    const uint32_t m = ((request & 0x300) ? 0x300u : 0u) | ((request & 0x10) ? 0x13u : 0x03u);
    return (fontFlags & m) == (request & 0x313);
}

// Imports nest; data decides how deep, so the walk stops somewhere.
constexpr int MaxImportDepth = 64;

}  // namespace

void GMvMovieDefImpl::SearchInfo::AddSearchedUrl(const std::string& url)
{
    for (const std::string& u : ImportSearchUrls)
        if (EqualNoCase(u.c_str(), url.c_str())) return;
    ImportSearchUrls.push_back(url);
}

// GMvMovieDefImpl::BindTaskData

GMvMovieDefImpl::BindTaskData::BindTaskData(GMemoryHeap* heap, GMvMovieDataDef* dataDef, GMvMovieDefImpl* owner,
                                            uint32_t loadFlags, bool fullyLoaded)
    : pHeap(heap), pDataDef(dataDef), pOwner(owner), LoadFlags(loadFlags), ResourceBinding(heap)
{
    ResourceBinding.SetOwnerDefImpl(owner);
    ResourceBinding.SetOwnerDataDef(owner ? dataDef : nullptr);
    pBindUpdate = GPtr<GMvLoadUpdateSync>::Adopt(new GMvLoadUpdateSync());
    if (fullyLoaded && dataDef) {
        FramesBound.store(dataDef->GetLoadingFrame(), std::memory_order_release);
        BytesLoaded.store(dataDef->GetLoadTaskData()->GetHeader().FileLength, std::memory_order_release);
        // Nothing will bind it: whoever waits for the end of binding may go on.
        pBindUpdate->LoadFinished = true;
    }
}

GMvMovieDefImpl::BindTaskData::~BindTaskData()
{
    {
        GMutex::Locker lock(&pBindUpdate->Mutex);
        ResourceBinding.Destroy();
    }
    ImportedMovies.clear();
    ResourceImportMovies.clear();
}

void GMvMovieDefImpl::BindTaskData::SetBindState(unsigned state)
{
    GMutex::Locker lock(&pBindUpdate->Mutex);
    BindState.store(state, std::memory_order_release);
    pBindUpdate->WaitCondition.NotifyAll();
}

void GMvMovieDefImpl::BindTaskData::SetBindStage(unsigned stage, unsigned addFlags)
{
    GMutex::Locker lock(&pBindUpdate->Mutex);
    const unsigned old = BindState.load(std::memory_order_acquire);
    BindState.store((old & ~unsigned(BS_StageMask)) | addFlags | (stage & BS_StageMask), std::memory_order_release);
    pBindUpdate->WaitCondition.NotifyAll();
}

bool GMvMovieDefImpl::BindTaskData::WaitForBindStateFlags(unsigned flags)
{
    GMutex::Locker lock(&pBindUpdate->Mutex);
    for (;;) {
        const unsigned state = BindState.load(std::memory_order_acquire);
        // A finished binding has nothing more to wait for, even when it never
        // had a frame to set the flag asked for.
        const unsigned stage = state & BS_StageMask;
        if ((state & flags) || stage >= BS_Finished) return (state & flags) != 0 || stage == BS_Finished;
        pBindUpdate->WaitCondition.Wait(&pBindUpdate->Mutex);
    }
}

void GMvMovieDefImpl::BindTaskData::UpdateBindingFrame(unsigned frames, unsigned bytesLoaded)
{
    BytesLoaded.store(bytesLoaded, std::memory_order_release);
    FramesBound.exchange(frames, std::memory_order_acq_rel);
}

void GMvMovieDefImpl::BindTaskData::SetBindFinished()
{
    GMutex::Locker lock(&pBindUpdate->Mutex);
    pBindUpdate->LoadFinished = true;
    pBindUpdate->WaitCondition.NotifyAll();
}

bool GMvMovieDefImpl::BindTaskData::IsBindFinished() const
{
    GMutex::Locker lock(&pBindUpdate->Mutex);
    return pBindUpdate->LoadFinished;
}

void GMvMovieDefImpl::BindTaskData::WaitForBindFinish()
{
    GMutex::Locker lock(&pBindUpdate->Mutex);
    while (!pBindUpdate->LoadFinished) pBindUpdate->WaitCondition.Wait(&pBindUpdate->Mutex);
}

GMvMovieDefImpl* GMvMovieDefImpl::BindTaskData::GetImportSourceMovie(unsigned index)
{
    GLock::Locker lock(&ImportLock);
    return index < ImportedMovies.size() ? ImportedMovies[index].GetPtr() : nullptr;
}

GMvMovieDefImpl* GMvMovieDefImpl::BindTaskData::GetMovieDefImplAddRef()
{
    GLock::Locker lock(&ImportLock);
    if (!pOwner || !pOwner->AddRef_NotZero()) return nullptr;
    return pOwner;
}

std::vector<GPtr<GMvMovieDefImpl>> GMvMovieDefImpl::BindTaskData::CopyImportedMovies()
{
    GLock::Locker lock(&ImportLock);
    return ImportedMovies;
}

unsigned GMvMovieDefImpl::BindTaskData::GetImportedMovieCount()
{
    GLock::Locker lock(&ImportLock);
    return unsigned(ImportedMovies.size());
}

bool GMvMovieDefImpl::BindTaskData::SetResourceBindData(uint32_t id, const GMvResourceBindData& data, const char*)
{
    GMvResourceHandle handle;
    if (!pDataDef->GetLoadTaskData()->GetResourceHandle(&handle, id) || !handle.IsIndex()) return false;
    return ResourceBinding.SetBindData(unsigned(handle.GetBindIndex()), data);
}

void GMvMovieDefImpl::BindTaskData::SetResourceBindData(int bindIndex, GMvResource* resource)
{
    if (bindIndex < 0) return;
    GMvResourceBindData data;
    data.pResource = resource;
    data.pBinding = &ResourceBinding;
    ResourceBinding.SetBindData(unsigned(bindIndex), data);
}

bool GMvMovieDefImpl::BindTaskData::ResolveHandle(GMvResourceBindData* out, const GMvResourceHandle& handle)
{
    if (handle.IsIndex()) {
        ResourceBinding.GetResourceData(out, unsigned(handle.GetBindIndex()));
    } else {
        out->pResource = handle.GetResourcePtr();
        out->pBinding = &ResourceBinding;
    }
    return out->pResource.GetPtr() != nullptr;
}

void GMvMovieDefImpl::BindTaskData::AddResourceImportMovie(GMvMovieDefImpl* movie)
{
    GLock::Locker lock(&ImportLock);
    ResourceImportMovies.emplace_back(movie);
}

void GMvMovieDefImpl::BindTaskData::OnMovieDefRelease()
{
    ResourceBinding.SetOwnerDefImpl(nullptr);
    ResourceBinding.SetOwnerDataDef(nullptr);
    {
        GLock::Locker lock(&ImportLock);
        pOwner = nullptr;
    }
    if ((GetBindState() & BS_StageMask) < BS_Finished) RequestCancel();
    if (pDataDef) pDataDef->GetLoadTaskData()->NotifyFrameUpdated();
}

bool GMvMovieDefImpl::BindTaskData::ResolveImport(GMvImportData* import, GMvMovieDefImpl* source, GMvLoadStates* states,
                                                  bool selfImport)
{
    GMvLog* log = states ? states->GetLog() : nullptr;
    bool resolved = false;
    for (const GMvImportData::Symbol& symbol : import->Imports) {
        GMvResourceBindData data;
        if (source->GetExportedResource(&data, symbol.SymbolName.c_str())) {
            if (SetResourceBindData(uint32_t(symbol.CharacterId), data, symbol.SymbolName.c_str())) resolved = true;
        } else if (log) {
            log->LogError("Import error: GMvResource '%s' is not exported from movie '%s'\n", symbol.SymbolName.c_str(),
                          import->SourceUrl.c_str());
        }
    }
    if (selfImport) return resolved;
    if (resolved) {
        GLock::Locker lock(&ImportLock);
        ImportedMovies.emplace_back(source);
    }

    std::string lower = import->SourceUrl;
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    const bool glyphImport = lower.find("_glyphs") != std::string::npos;
    if (glyphImport && states) states->FontSourceMovies.emplace_back(source);

    // Fonts without glyphs take the glyphs of a same-named, same-styled font
    // from the imported movie; a glyph movie replaces every font it can.
    GMvMovieDataDef::LoadTaskData* own = pDataDef->GetLoadTaskData();
    GMvMovieDataDef::LoadTaskData* src = source->GetDataDef()->GetLoadTaskData();
    for (GMvFontDataUseNode* f = own->GetBindData().Fonts.First(); f; f = f->pNext.load(std::memory_order_acquire)) {
        if (!f->GetFont() || (!glyphImport && f->GetFont()->GetGlyphShapeCount() != 0)) continue;
        for (GMvFontDataUseNode* s = src->GetBindData().Fonts.First(); s;
             s = s->pNext.load(std::memory_order_acquire)) {
            GMvFont* sf = s->GetFont();
            if (!sf || sf->GetGlyphShapeCount() == 0) continue;
            const uint32_t sflags = sf->GetFontFlags() & 0x303;
            const uint32_t m = (sflags & 0x300) ? 0x303u : 0x3u;
            if ((f->GetFont()->GetFontFlags() & m) != sflags || !EqualNoCase(sf->GetName(), f->GetFont()->GetName()))
                continue;
            GMvResourceBindData bound;
            source->GetBindData()->GetResourceBinding().GetResourceData(&bound, unsigned(s->BindIndex));
            if (bound.pResource && f->BindIndex >= 0) ResourceBinding.SetBindData(unsigned(f->BindIndex), bound);
            break;
        }
    }
    return resolved;
}

bool GMvMovieDefImpl::BindTaskData::ResolveImportThroughFontLib(GMvImportData* import)
{
    for (const GMvImportData::Symbol& symbol : import->Imports) {
        GPtr<GMvFontData> font = GPtr<GMvFontData>::Adopt(new (pHeap) GMvFontData(symbol.SymbolName.c_str(), 0));
        if (!font) continue;
        font->SetFontFlags(font->GetFontFlags() | GMvFont::FF_NotResolved);
        GPtr<GMvFontResource> resource =
            GPtr<GMvFontResource>::Adopt(new (pHeap) GMvFontResource(font.GetPtr(), &ResourceBinding));
        if (!resource) continue;
        GMvResourceBindData data;
        data.pResource = resource.GetPtr();
        data.pBinding = &ResourceBinding;
        SetResourceBindData(uint32_t(symbol.CharacterId), data, symbol.SymbolName.c_str());
    }
    GLock::Locker lock(&ImportLock);
    ImportedMovies.emplace_back(nullptr);  // keeps later import indices aligned
    return true;
}

// GMvMovieDefImpl

GMvMovieDefImpl::GMvMovieDefImpl(GMvMovieDataDef* dataDef, GMvMovieDefBindStates* bindStates, GMvLoaderImpl* loaderImpl,
                                 uint32_t loadFlags, GMvStateBagImpl* parentBag, GMemoryHeap* heap, bool fullyLoaded,
                                 unsigned arena)
    : pLoaderImpl(loaderImpl), pBindStates(bindStates)
{
    bool ownHeap = false;
    if (!heap) {
        const char* shortName = G_GetShortFilename(dataDef ? dataDef->GetFileURL() : "");
        std::string name = std::string("MovieDef  \"") + (shortName ? shortName : "") + "\"";
        GMemoryHeap::HeapDesc desc;
        desc.Flags = (loadFlags & 0x10000000u) ? GMemoryHeap::HeapFlag_DebugHeap : 0;
        desc.MinAlign = 16;
        desc.Granularity = 4096;
        desc.Reserve = 4096;
        desc.Threshold = 0xFFFFFFFFu;
        desc.Limit = 0;
        desc.HeapId = 2;
        desc.Arena = arena;
        heap = GMemory::pGlobalHeap ? GMemory::pGlobalHeap->CreateHeap(name.c_str(), desc) : nullptr;
        ownHeap = heap != nullptr;
    }
    if (heap && dataDef && dataDef->IsValid()) {
        BindTaskData* data = new (heap) BindTaskData(heap, dataDef, this, loadFlags, fullyLoaded);
        pBindData = GPtr<BindTaskData>::Adopt(data);
        if (ownHeap) {
            if (data)
                heap->ReleaseOnFree(data);
            else
                heap->Release();
        }
    } else if (ownHeap) {
        heap->Release();
    }
    pStateBag = GPtr<GMvStateBagImpl>::Adopt(new GMvStateBagImpl(parentBag));
}

GMvMovieDefImpl::~GMvMovieDefImpl()
{
    if (pBindData) pBindData->OnMovieDefRelease();
    pBindData = nullptr;
    pBindStates = nullptr;
    pLoaderImpl = nullptr;
    pStateBag = nullptr;
}

GMvResourceKey GMvMovieDefImpl::CreateMovieKey(GMvMovieDataDef* dataDef, GMvMovieDefBindStates* bindStates)
{
    return GMvMovieDefImplKey::Create(dataDef, bindStates);
}

GMvResourceKey GMvMovieDefImpl::GetKey()
{
    return CreateMovieKey(GetDataDef(), pBindStates.GetPtr());
}

unsigned GMvMovieDefImpl::GetVersion() const
{
    return GetDataDef()->GetVersion();
}
unsigned GMvMovieDefImpl::GetLoadingFrame() const
{
    return pBindData->GetFramesBound();
}
unsigned GMvMovieDefImpl::GetFrameCount() const
{
    return GetDataDef()->GetFrameCount();
}
float GMvMovieDefImpl::GetFrameRate() const
{
    return GetDataDef()->GetLoadTaskData()->GetHeader().FPS;
}
uint32_t GMvMovieDefImpl::GetSWFFlags() const
{
    return GetDataDef()->GetSWFFlags();
}
const char* GMvMovieDefImpl::GetFileURL() const
{
    return GetDataDef()->GetFileURL();
}
uint32_t GMvMovieDefImpl::GetFileAttributes() const
{
    return GetDataDef()->GetLoadTaskData()->FileAttributes;
}

GRect<float> GMvMovieDefImpl::GetFrameRect() const
{
    const GRect<float>& r = GetDataDef()->GetLoadTaskData()->GetHeader().FrameRect;
    return GRect<float>(r.Left / 20.0f, r.Top / 20.0f, r.Right / 20.0f, r.Bottom / 20.0f);
}

unsigned GMvMovieDefImpl::GetWidth() const
{
    const GRect<float>& r = GetDataDef()->GetLoadTaskData()->GetHeader().FrameRect;
    return unsigned(std::ceil((r.Right - r.Left) / 20.0f));
}

unsigned GMvMovieDefImpl::GetHeight() const
{
    const GRect<float>& r = GetDataDef()->GetLoadTaskData()->GetHeader().FrameRect;
    return unsigned(std::ceil((r.Bottom - r.Top) / 20.0f));
}

void GMvMovieDefImpl::WaitForLoadFinish(bool cancel) const
{
    GMvMovieDataDef::LoadTaskData* data = GetDataDef()->GetLoadTaskData();
    if (cancel) data->OnMovieDataDefRelease();
    data->WaitForLoadFinish();
    pBindData->WaitForBindFinish();
}

void GMvMovieDefImpl::WaitForFrame(unsigned frame) const
{
    GetDataDef()->GetLoadTaskData()->WaitForFrame(frame);
}

unsigned GMvMovieDefImpl::GetMetadata(uint8_t* buffer, unsigned size) const
{
    return GetDataDef()->GetLoadTaskData()->GetMetadata(buffer, size);
}

GMemoryHeap* GMvMovieDefImpl::GetLoadDataHeap() const
{
    return GetDataDef()->GetResourceHeap();
}
GMemoryHeap* GMvMovieDefImpl::GetBindDataHeap() const
{
    return pBindData->GetBindDataHeap();
}

const GMvExporterInfoImpl* GMvMovieDefImpl::GetExporterInfo() const
{
    const GMvExporterInfoImpl& info = GetDataDef()->GetLoadTaskData()->GetHeader().ExporterInfo;
    return info.ImageFormat == 0 ? nullptr : &info;
}

GMvMovieView* GMvMovieDefImpl::CreateInstanceAddRef(const MemoryParams& memParams, bool initFirstFrame)
{
    const GMvMovieInstanceCreator* creator = pLoaderImpl ? pLoaderImpl->GetInstanceCreator() : nullptr;
    if (!creator) {
        // Through the limiter the load's lines passed, as every line of
        // the movie's does.
        GPtr<GMvLog> log = pLoadLog ? pLoadLog : GPtr<GMvLog>::Adopt(pStateBag ? pStateBag->GetLogAddRef() : nullptr);
        if (log)
            log->LogError("Error: CreateInstance - no movie runtime is installed on the loader of '%s'\n",
                          GetFileURL());
        return nullptr;
    }
    return creator->CreateInstance(this, memParams, initFirstFrame);
}

// Lookups

bool GMvMovieDefImpl::GetExportedResource(GMvResourceBindData* out, const char* name, int depth)
{
    GMvResourceHandle handle;
    if (GetDataDef()->GetLoadTaskData()->GetExportedResource(&handle, name))
        return pBindData->ResolveHandle(out, handle);
    if (depth >= MaxImportDepth) return false;
    for (const GPtr<GMvMovieDefImpl>& movie : pBindData->CopyImportedMovies())
        if (movie && movie->GetExportedResource(out, name, depth + 1)) return true;
    return false;
}

GMvResource* GMvMovieDefImpl::GetResource(const char* exportName) const
{
    GMvResourceHandle handle;
    if (!GetDataDef()->GetLoadTaskData()->GetExportedResource(&handle, exportName)) return nullptr;
    GMvResourceBindData data;
    pBindData->ResolveHandle(&data, handle);
    // The binding or the data definition keeps it alive.
    return data.pResource.GetPtr();
}

GMvMovieDefImpl::CharacterCreateInfo GMvMovieDefImpl::GetCharacterCreateInfo(uint32_t id)
{
    CharacterCreateInfo info;
    GMvResourceHandle handle;
    if (!GetDataDef()->GetLoadTaskData()->GetResourceHandle(&handle, id)) return info;
    GMvResourceBindData data;
    if (!pBindData->ResolveHandle(&data, handle)) return info;
    if (!(data.pResource->GetResourceTypeCode() & 0x8000)) return info;
    info.pCharDef = static_cast<GMvCharacterDef*>(data.pResource.GetPtr());
    info.pMovieDef = data.pBinding ? data.pBinding->GetOwnerDefImpl() : this;
    return info;
}

const char* GMvMovieDefImpl::GetNameOfExportedResource(uint32_t id) const
{
    return GetDataDef()->GetLoadTaskData()->GetNameOfExportedResource(id);
}

uint32_t GMvMovieDefImpl::GetExportedResourceIdByName(const char* name) const
{
    return GetDataDef()->GetLoadTaskData()->GetExportedResourceIdByName(name);
}

GMvFontResource* GMvMovieDefImpl::GetFontResource(const char* name, uint32_t fontFlags, SearchInfo* info)
{
    GMvMovieDataDef::LoadTaskData* data = GetDataDef()->GetLoadTaskData();
    GMvResourceBinding& binding = pBindData->GetResourceBinding();
    auto setStatus = [info](unsigned status) {
        if (info) info->Status = status;
    };

    for (GMvFontDataUseNode* f = data->GetBindData().Fonts.First(); f; f = f->pNext.load(std::memory_order_acquire)) {
        GMvFont* font = f->GetFont();
        if (!font || !FontFlagsMatch(font->GetFontFlags(), fontFlags) || !EqualNoCase(font->GetName(), name)) continue;
        GMvResourceBindData bound;
        if (f->BindIndex >= 0) binding.GetResourceData(&bound, unsigned(f->BindIndex));
        if (!bound.pResource) continue;
        if (font->GetFontFlags() & GMvFont::FF_NotResolved)
            setStatus(FS_FoundInFontLib);
        else if (fontFlags & 0x03)
            setStatus(font->HasVectorOrRasterGlyphs() ? FS_Found : FS_FoundNoGlyphs);
        else
            setStatus(FS_Found);
        return static_cast<GMvFontResource*>(bound.pResource.GetPtr());
    }

    for (GMvImportData* import = data->GetBindData().Imports.First(); import;
         import = import->pNext.load(std::memory_order_acquire)) {
        if (info) info->AddSearchedUrl(import->SourceUrl);
        for (const GMvImportData::Symbol& symbol : import->Imports) {
            GMvResourceHandle handle;
            if (!data->GetResourceHandle(&handle, uint32_t(symbol.CharacterId))) continue;
            GMvResourceBindData bound;
            if (!pBindData->ResolveHandle(&bound, handle)) continue;
            const unsigned code = bound.pResource->GetResourceTypeCode();
            if (code < 0x200 || code > 0x2FF) continue;
            GMvFontResource* font = static_cast<GMvFontResource*>(bound.pResource.GetPtr());
            if (!FontFlagsMatch(font->GetFontFlags(), fontFlags)) continue;
            if (!EqualNoCase(symbol.SymbolName.c_str(), name) && !EqualNoCase(font->GetName(), name)) continue;
            const std::string& url = import->SourceUrl;
            const bool fontLib =
                url.size() > 13 && url.size() >= 14 && EqualNoCase(url.c_str() + url.size() - 14, "gmvfontlib.swf");
            setStatus(fontLib ? FS_FoundInImportedFontLib : FS_FoundInImports);
            if (info) info->ImportFoundUrl = url;
            return font;
        }
    }

    if (GMvResource* exported = GetResource(name)) {
        const unsigned code = exported->GetResourceTypeCode();
        if (code >= 0x200 && code <= 0x2FF) {
            GMvFontResource* font = static_cast<GMvFontResource*>(exported);
            if (FontFlagsMatch(font->GetFontFlags(), fontFlags)) {
                setStatus(FS_FoundInExports);
                return font;
            }
        }
    }
    setStatus(FS_NotFound);
    return nullptr;
}

void GMvMovieDefImpl::VisitResources(ResourceVisitor* visitor, unsigned visitMask)
{
    if (!visitor) return;
    if (visitMask & 0x803F) {
        GMvMovieDataDef::LoadTaskData* data = GetDataDef()->GetLoadTaskData();
        data->VisitResourceHandles([&](uint32_t id, const GMvResourceHandle& handle, const char* exportName) {
            GMvResourceBindData bound;
            if (!pBindData->ResolveHandle(&bound, handle)) return;
            if (!VisitWanted(bound.pResource->GetResourceTypeCode(), visitMask)) return;
            visitor->Visit(this, bound.pResource.GetPtr(), GMvResourceId(id), exportName);
        });
    }
    if (visitMask & ResVisit_NestedMovies)
        for (const GPtr<GMvMovieDefImpl>& movie : pBindData->CopyImportedMovies())
            if (movie && movie.GetPtr() != this) movie->VisitResources(visitor, visitMask);
}

void GMvMovieDefImpl::VisitImportedMovies(ImportVisitor* visitor)
{
    if (!visitor) return;
    std::vector<std::string> visited;
    GMvMovieDataDef::LoadTaskData* data = GetDataDef()->GetLoadTaskData();
    for (GMvImportData* import = data->GetBindData().Imports.First(); import;
         import = import->pNext.load(std::memory_order_acquire)) {
        if (import->ImportIndex >= pBindData->GetImportedMovieCount()) break;
        GMvMovieDefImpl* movie = pBindData->GetImportSourceMovie(import->ImportIndex);
        bool seen = false;
        for (const std::string& url : visited) seen = seen || EqualNoCase(url.c_str(), import->SourceUrl.c_str());
        if (seen) continue;
        if (movie) {
            visitor->Visit(this, movie, import->SourceUrl.c_str());
            visited.push_back(import->SourceUrl);
        }
    }
}
