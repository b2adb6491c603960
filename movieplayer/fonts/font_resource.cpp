#include "movieplayer/fonts/font_resource.h"

#include <algorithm>
#include <cstring>

#include "movieplayer/fonts/font_provider.h"
#include "movieplayer/loader/log.h"
#include "movieplayer/loader/movie_def_key.h"
#include "movieplayer/loader/resource_lib.h"

namespace {
using HandlerVector = std::vector<GMvFontResource::DisposeHandler*>;
}

GMvFontResource::GMvFontResource(GMvFont* font, GMvResourceBinding* binding)
    : pFont(font), pTGData(font ? font->GetTextureGlyphData() : nullptr), pBinding(binding)
{
}

GMvFontResource::GMvFontResource(GMvFont* font, const GMvResourceKey& key)
    : pFont(font), pTGData(font ? font->GetTextureGlyphData() : nullptr), FontKey(key)
{
}

GMvFontResource::~GMvFontResource()
{
    // The handlers are taken off first: a handler that lets go of itself while
    // it is told then finds nothing to remove (and no list to free twice).
    HandlerVector handlers;
    if (HandlerList) {
        auto* list = static_cast<HandlerVector*>(pHandlers);
        handlers.swap(*list);
        delete list;
    } else if (pHandlers) {
        handlers.push_back(static_cast<DisposeHandler*>(pHandlers));
    }
    pHandlers = nullptr;
    HandlerList = false;
    for (DisposeHandler* h : handlers) h->OnDispose(this);
}

void GMvFontResource::AddDisposeHandler(DisposeHandler* handler)
{
    if (!handler) return;
    if (HandlerList) {
        static_cast<HandlerVector*>(pHandlers)->push_back(handler);
    } else if (!pHandlers) {
        pHandlers = handler;
    } else {
        auto* list = new HandlerVector{static_cast<DisposeHandler*>(pHandlers), handler};
        pHandlers = list;
        HandlerList = true;
    }
}

void GMvFontResource::RemoveDisposeHandler(DisposeHandler* handler)
{
    if (!HandlerList) {
        if (pHandlers == handler) pHandlers = nullptr;
        return;
    }
    auto* list = static_cast<HandlerVector*>(pHandlers);
    list->erase(std::remove(list->begin(), list->end(), handler), list->end());
    if (list->size() <= 1) {
        pHandlers = list->empty() ? nullptr : list->front();
        HandlerList = false;
        delete list;
    }
}

uint16_t GMvFontResource::GetLowerCaseTop(GMvLog* log)
{
    std::call_once(TopsOnce, [&] { calcLowerUpperTop(log); });
    return LowerCaseTop;
}

uint16_t GMvFontResource::GetUpperCaseTop(GMvLog* log)
{
    std::call_once(TopsOnce, [&] { calcLowerUpperTop(log); });
    return UpperCaseTop;
}

uint16_t GMvFontResource::calcTopBound(uint16_t code) const
{
    const unsigned index = pFont->GetGlyphIndex(code);
    if (index == GMvFont::InvalidGlyph) return 0;
    GRect<float> bounds;
    pFont->GetGlyphBounds(index, &bounds);
    const float top = -bounds.Top;
    if (!(top > -2147483648.0f && top < 2147483648.0f)) return 0;
    return uint16_t(uint32_t(int32_t(top)) & 0xFFFF);
}

void GMvFontResource::calcLowerUpperTop(GMvLog* log)
{
    if (!pFont || LowerCaseTop != 0 || UpperCaseTop != 0) return;
    uint16_t upper = 0, lower = 0;
    for (const char* c = "HEFTUVWXZ"; *c && !upper; ++c) upper = calcTopBound(uint16_t(*c));
    for (const char* c = "zxvwy"; *c && !lower; ++c) lower = calcTopBound(uint16_t(*c));
    if (upper && lower) {
        LowerCaseTop = lower;
        UpperCaseTop = upper;
        return;
    }
    if (log) {
        const char* name = pFont->GetName();
        log->LogWarning("Warning: Font '%s%s%s': No hinting chars (any of 'HEFTUVWXZ' and 'zxvwy'). Auto-Hinting "
                        "is disabled\n",
                        name ? name : "", pFont->IsBold() ? " Bold" : "", pFont->IsItalic() ? " Italic" : "");
    }
    LowerCaseTop = 0xFFFF;
    UpperCaseTop = 0xFFFF;
}

GMvResourceKey GMvFontResource::CreateFontResourceKey(const char* name, unsigned fontFlags, GMvFontProvider* provider)
{
    auto* data = new GMvSystemFontResourceKey(name, fontFlags, provider);
    if (!data) return GMvResourceKey();
    return GMvResourceKey::Adopt(&GMvSystemFontResourceKeyInterface::Instance, data);
}

GMvFontResource* GMvFontResource::CreateFontResource(const char* name, unsigned fontFlags, GMvFontProvider* provider,
                                                     GMvResourceWeakLib* lib)
{
    if (!provider || !lib) return nullptr;
    const GMvResourceKey key = CreateFontResourceKey(name, fontFlags, provider);
    GMvResourceLib::BindHandle handle;
    switch (lib->BindResourceKey(&handle, key)) {
        case GMvResourceLib::BindHandle::RS_Available: {
            GMvResource* resource = handle.GetResource();
            resource->AddRef();
            return static_cast<GMvFontResource*>(resource);
        }
        case GMvResourceLib::BindHandle::RS_WaitingResolve:
            return static_cast<GMvFontResource*>(handle.WaitForResolve());
        case GMvResourceLib::BindHandle::RS_NeedsResolve:
            break;
        default:
            return nullptr;
    }
    GPtr<GMvFont> font = GPtr<GMvFont>::Adopt(provider->CreateFont(name, fontFlags));
    GMvFontResource* resource = font ? new GMvFontResource(font.GetPtr(), key) : nullptr;
    if (!resource) {
        handle.GetResourceSlot()->CancelResolve("");
        return nullptr;
    }
    handle.GetResourceSlot()->Resolve(resource);
    return resource;
}

// GMvSystemFontResourceKey

GMvSystemFontResourceKey::GMvSystemFontResourceKey(const char* name, unsigned fontFlags, GMvFontProvider* provider)
    : pProvider(provider), Name(GString(name ? name : "").ToLower()), Flags(fontFlags & GMvFont::FF_Style_Mask)
{
    if (pProvider) pProvider->AddRef();
}

GMvSystemFontResourceKey::~GMvSystemFontResourceKey()
{
    if (pProvider) pProvider->Release();
}

// GMvSystemFontResourceKeyInterface

GMvSystemFontResourceKeyInterface GMvSystemFontResourceKeyInterface::Instance;

void GMvSystemFontResourceKeyInterface::AddRef(void* data) { static_cast<GMvSystemFontResourceKey*>(data)->AddRef(); }

void GMvSystemFontResourceKeyInterface::Release(void* data)
{
    static_cast<GMvSystemFontResourceKey*>(data)->Release();
}

uint32_t GMvSystemFontResourceKeyInterface::GetHashCode(void* data) const
{
    const auto* key = static_cast<const GMvSystemFontResourceKey*>(data);
    // The provider's identity, folded from the full address.
    const uint32_t p = GMvFoldAddress(key->pProvider);
    return GString::BernsteinHashFunctionCIS(key->Name.ToCStr(), key->Name.GetSize(), 5381) ^
           (p ^ key->Flags ^ (p >> 7));
}

bool GMvSystemFontResourceKeyInterface::KeyEquals(void* data, const GMvResourceKey& other) const
{
    if (other.GetKeyInterface() != this) return false;
    const auto* a = static_cast<const GMvSystemFontResourceKey*>(data);
    const auto* b = static_cast<const GMvSystemFontResourceKey*>(other.GetKeyData());
    return a->pProvider == b->pProvider && a->Flags == b->Flags && a->Name.GetSize() == b->Name.GetSize() &&
           std::memcmp(a->Name.ToCStr(), b->Name.ToCStr(), a->Name.GetSize()) == 0;
}
