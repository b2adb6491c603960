#include "movieplayer/binding/font_resource_creator.h"

#include "movieplayer/binding/movie_def.h"
#include "movieplayer/kernel/gstring.h"
#include "movieplayer/loader/binding.h"
#include "movieplayer/fonts/font_resource.h"

GMvFontResourceCreator GMvFontResourceCreator::Instance;

namespace {
const char* NameOf(const GMvFont* font) { return font->GetName() ? font->GetName() : ""; }
}  // namespace

void GMvFontResourceCreator::AddRef(void* data) { static_cast<GMvFont*>(data)->AddRef(); }

void GMvFontResourceCreator::Release(void* data) { static_cast<GMvFont*>(data)->Release(); }

bool GMvFontResourceCreator::CreateResource(void* data, void* bindDataPtr, GMvLoadStates* states, GMemoryHeap* heap)
{
    auto* bindData = static_cast<GMvResourceBindData*>(bindDataPtr);
    auto* font = static_cast<GMvFont*>(data);
    for (const GPtr<GMvResource>& sourceMovie : states->FontSourceMovies) {
        auto* movie = static_cast<GMvMovieDefImpl*>(sourceMovie.GetPtr());
        if (!movie) continue;
        GMvMovieDataDef::LoadTaskData* src = movie->GetDataDef()->GetLoadTaskData();
        for (GMvFontDataUseNode* f = src->GetBindData().Fonts.First(); f;
             f = f->pNext.load(std::memory_order_acquire)) {
            GMvFont* candidate = f->GetFont();
            if (!candidate || candidate->GetGlyphShapeCount() == 0) continue;
            const uint32_t mask = (candidate->GetFontFlags() & 0x300) ? 0x303u : 0x3u;
            if ((font->GetFontFlags() & mask) != (candidate->GetFontFlags() & 0x303) ||
                GString::CompareNoCase(NameOf(font), NameOf(candidate)) != 0)
                continue;
            GMvResourceBindData bound;
            if (f->BindIndex >= 0)
                movie->GetBindData()->GetResourceBinding().GetResourceData(&bound, unsigned(f->BindIndex));
            bindData->pResource = bound.pResource;
            return bindData->pResource.GetPtr() != nullptr;
        }
    }
    if (!font->HasVectorOrRasterGlyphs() && NameOf(font)[0])
        font->SetFontFlags(font->GetFontFlags() | GMvFont::FF_NotResolved);
    if (!bindData->pResource)
        bindData->pResource = GPtr<GMvResource>::Adopt(new (heap) GMvFontResource(font, bindData->pBinding));
    return bindData->pResource.GetPtr() != nullptr;
}
