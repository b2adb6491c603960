#include "movieplayer/binding/font_lib.h"

#include "movieplayer/binding/movie_def.h"
#include "movieplayer/kernel/gstring.h"
#include "movieplayer/loader/binding.h"
#include "movieplayer/loader/load_process.h"
#include "movieplayer/loader/resource_lib.h"

// FontResult

GMvFontLib::FontResult::FontResult() = default;

GMvFontLib::FontResult::~FontResult()
{
    if (pMovieDef) pMovieDef->Release();
    if (pFontRes) pFontRes->Release();
}

void GMvFontLib::FontResult::SetResult(GMvMovieDef* movie, GMvFontResource* font)
{
    if (movie) movie->AddRef();
    if (font) font->AddRef();
    if (pMovieDef) pMovieDef->Release();
    if (pFontRes) pFontRes->Release();
    pMovieDef = movie;
    pFontRes = font;
}

// GMvFontLib

GMvFontLib::GMvFontLib() : GMvState(GMvState_FontLib) {}

GMvFontLib::~GMvFontLib()
{
    while (!FontMovies.empty()) FontMovies.pop_back();
}

void GMvFontLib::AddFontsFrom(GMvMovieDef* movie, bool pin)
{
    if (!movie) return;
    GMvMovieDataDef* data = movie->GetMovieDataResource();
    if (!data) return;
    FontMovies.emplace_back(data);
    if (pin)
        if (GMvResourceLibBase* lib = movie->GetOwnerResourceLib()) lib->PinResource(movie);
}

namespace {

// The movie's own font definitions, in the order read.
template <class F>
void ForEachFontDef(GMvMovieDataDef* data, F&& visit)
{
    GMvMovieDataDef::LoadTaskData* task = data ? data->GetLoadTaskData() : nullptr;
    if (!task) return;
    for (GMvFontDataUseNode* f = task->GetBindData().Fonts.First(); f; f = f->pNext.load(std::memory_order_acquire))
        if (f->GetFont() && !visit(f)) return;
}

// Loads are kept on the display thread: a font search never hands the
// binding it starts to a background task manager.
void KeepOnCallersThread(GMvLoadStates* states)
{
    if (states) states->pTaskManager = nullptr;
}

}  // namespace

bool GMvFontLib::FindFont(FontResult* result, const char* fontName, unsigned fontFlags, GMvMovieDef* requesting,
                          const GMvStateBag* states, GMvResourceWeakLib* weakLib)
{
    if (!result || !fontName || FontMovies.empty()) return false;
    const unsigned keyFlags = fontFlags & 0x313;
    unsigned mask = 0x03;
    if (fontFlags & GMvFont::FF_DeviceFont) mask |= GMvFont::FF_DeviceFont;
    if (fontFlags & GMvFont::FF_CodePage_Mask) mask |= GMvFont::FF_CodePage_Mask;

    GMvMovieDataDef* found = nullptr;
    int bindIndex = -1;
    for (const GPtr<GMvMovieDataDef>& movie : FontMovies) {
        movie->GetLoadTaskData()->WaitForLoadFinish();
        ForEachFontDef(movie.GetPtr(), [&](GMvFontDataUseNode* f) {
            GMvFont* font = f->GetFont();
            if ((font->GetFontFlags() & mask) != keyFlags || !font->GetName() ||
                GString::CompareNoCase(font->GetName(), fontName) != 0)
                return true;
            found = movie.GetPtr();
            bindIndex = f->BindIndex;
            return false;
        });
        if (found) break;
    }
    if (!found || bindIndex < 0) return false;

    GPtr<GMvMovieDefImpl> bound;
    if (auto* req = dynamic_cast<GMvMovieDefImpl*>(requesting)) {
        GMvLoaderImpl* loader = req->GetLoaderImpl();
        if (!loader) return false;
        GPtr<GMvLoadStates> ls = GPtr<GMvLoadStates>::Adopt(new GMvLoadStates(loader, states, req->GetBindStates()));
        KeepOnCallersThread(ls.GetPtr());
        bound = GPtr<GMvMovieDefImpl>::Adopt(
            loader->CreateMovie_LoadState(ls.GetPtr(), found, req->GetBindData()->GetLoadFlags() | 1u, 0));
    } else {
        if (!weakLib || !states) return false;
        GPtr<GMvLoaderImpl> loader = GPtr<GMvLoaderImpl>::Adopt(new GMvLoaderImpl(nullptr, false));
        if (!loader || !loader->GetOwnBag()) return false;
        loader->SetWeakLib(weakLib);
        for (unsigned type : {unsigned(GMvState_FileOpener), unsigned(GMvState_ZlibSupport),
                              unsigned(GMvState_JpegSupport)}) {
            GPtr<GMvState> s = GPtr<GMvState>::Adopt(states->GetStateAddRef(type));
            loader->SetState(type, s.GetPtr());
        }
        GPtr<GMvMovieDefBindStates> bindStates = GPtr<GMvMovieDefBindStates>::Adopt(new GMvMovieDefBindStates(states));
        GPtr<GMvLoadStates> ls =
            GPtr<GMvLoadStates>::Adopt(new GMvLoadStates(loader.GetPtr(), states, bindStates.GetPtr()));
        KeepOnCallersThread(ls.GetPtr());
        bound = GPtr<GMvMovieDefImpl>::Adopt(loader->CreateMovie_LoadState(ls.GetPtr(), found, 1u, 0));
    }
    if (!bound || !bound->IsValid()) return false;
    GMvResourceBindData data;
    bound->GetBindData()->GetResourceBinding().GetResourceData(&data, unsigned(bindIndex));
    GMvResource* res = data.pResource.GetPtr();
    if (!res || (res->GetResourceTypeCode() >> 8) != GMvResource::RT_Font) return false;
    result->SetResult(bound.GetPtr(), static_cast<GMvFontResource*>(res));
    return true;
}

void GMvFontLib::LoadFontNames(GMvFontNameTable& names)
{
    for (const GPtr<GMvMovieDataDef>& movie : FontMovies) {
        movie->GetLoadTaskData()->WaitForLoadFinish();
        ForEachFontDef(movie.GetPtr(), [&](GMvFontDataUseNode* f) {
            if (const char* name = f->GetFont()->GetName()) names.Set(GString(name), GString(name));
            return true;
        });
    }
}

bool GMvFontLib::AreAllMoviesLoaded() const
{
    for (const GPtr<GMvMovieDataDef>& movie : FontMovies)
        if (movie->GetLoadTaskData()->GetLoadState() <= GMvMovieDataDef::LS_LoadingFrames) return false;
    return true;
}
