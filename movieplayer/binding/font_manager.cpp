#include "movieplayer/binding/font_manager.h"

#include <cstring>
#include <string>

#include "movieplayer/binding/movie_def.h"
#include "movieplayer/fonts/font_data.h"

namespace {

bool SameNameNoCase(const char* a, const char* b) { return GString::CompareNoCase(a ? a : "", b ? b : "") == 0; }

uint32_t FontHashOf(const char* name, unsigned flags)
{
    if (!name) name = "";
    return GString::BernsteinHashFunctionCIS(name, std::strlen(name)) ^ (flags & GMvFont::FF_Style_Mask);
}

// Which bits of a handle's style must agree with a request: bold and italic
// always, the device flag and the code page only when asked for.
unsigned MatchMaskFor(unsigned requested)
{
    unsigned mask = GMvFont::FF_Style_Mask;
    if (requested & GMvFont::FF_DeviceFont) mask |= GMvFont::FF_DeviceFont;
    if (requested & GMvFont::FF_CodePage_Mask) mask |= GMvFont::FF_CodePage_Mask;
    return mask;
}

const char* FontFlagsToString(unsigned flags)
{
    const bool bold = flags & GMvFont::FF_Bold, italic = flags & GMvFont::FF_Italic;
    if (flags & GMvFont::FF_DeviceFont) {
        if (bold && italic) return "[Bold,Italic,Device]";
        if (bold) return "[Bold,Device]";
        if (italic) return "[Italic,Device]";
        return "[Device]";
    }
    if (bold && italic) return "[Bold,Italic]";
    if (bold) return "[Bold]";
    if (italic) return "[Italic]";
    return "";
}

// Bold and italic only; the device flag is not shown.
const char* FontStyleToString(unsigned flags) { return FontFlagsToString(flags & GMvFont::FF_Style_Mask); }

std::string Quoted(const char* text)
{
    std::string s("\"");
    s += text ? text : "";
    s += '"';
    return s;
}

void AddSearchInfo(GMvFontManager::FontSearchPathInfo* info, const std::string& line)
{
    if (!info) return;
    for (int i = 0; i < info->Indent; ++i) info->Info.AppendString("   ");
    info->Info.AppendString(line.c_str(), int(line.size()));
    info->Info.AppendString("\n");
}

// The lines that report the movie's own search. Each is formatted into a
// buffer of 1024 bytes, so longer lines are cut there.
void AddSearchInfo(GMvFontManager::FontSearchPathInfo* info, const GMvMovieDefImpl::SearchInfo& search,
                   const char* name, unsigned flags, bool fontLibInstalled)
{
    if (!info) return;
    const std::string q = Quoted(name), f = FontFlagsToString(flags);
    auto add = [info](std::string line) {
        if (line.size() > 1023) line.resize(1023);
        AddSearchInfo(info, line);
    };
    const std::string notFound = "Movie resource: " + q + " " + f + " not found.";
    switch (search.Status) {
    case GMvMovieDefImpl::FS_Found: add("Movie resource: " + q + " " + f + " found."); return;
    case GMvMovieDefImpl::FS_FoundNoGlyphs: add("Movie resource: " + q + " " + f + " found, requires faux"); return;
    case GMvMovieDefImpl::FS_FoundInFontLib:
        add("Movie resource: " + q + " " + f + " ref found, requires FontLib/Map/Provider.");
        return;
    case GMvMovieDefImpl::FS_FoundInImports:
    case GMvMovieDefImpl::FS_FoundInImportedFontLib:
        add(notFound);
        if (search.Status == GMvMovieDefImpl::FS_FoundInImportedFontLib && fontLibInstalled)
            add("Imports       : " + q + " " + f + " import delegates to font library.");
        else
            add("Imports       : " + q + " " + f + " found in " + Quoted(search.ImportFoundUrl.c_str()) + ".");
        return;
    default: break;
    }
    add(notFound);
    add("Imports       : " + q + " " + f + " not found.");
    if (!search.ImportSearchUrls.empty()) {
        std::string urls;
        for (const std::string& url : search.ImportSearchUrls) {
            if (!urls.empty()) urls += ", ";
            urls += Quoted(url.c_str());
        }
        add("              : " + urls + ".");
    }
    add("Exported      : " + q + " " + f +
        (search.Status == GMvMovieDefImpl::FS_FoundInExports ? " found." : " not found."));
}

}  // namespace

// GMvFontHandle

GMvFontHandle::GMvFontHandle(GMvFontManager* manager, GMvFontResource* font, const char* name,
                             unsigned overrideFlags, GMvMovieDef* sourceMovie, float scale)
    : pFontManager(manager), OverrideFlags(overrideFlags), FontScaleFactor(scale), pFont(font),
      pSourceMovieDef(sourceMovie)
{
    // Only a name that differs from the font's own is kept.
    if (name && !SameNameNoCase(name, font ? font->GetName() : nullptr)) FontName = name;
}

GMvFontHandle::~GMvFontHandle()
{
    if (pFontManager) pFontManager->RemoveFontHandle(this);
    // The font goes before the movie that holds it.
    pFont = nullptr;
    pSourceMovieDef = nullptr;
}

const char* GMvFontHandle::GetFontName() const
{
    if (!FontName.IsEmpty()) return FontName.ToCStr();
    const char* name = pFont ? pFont->GetName() : nullptr;
    return name ? name : "";
}

unsigned GMvFontHandle::GetFontFlags() const { return OverrideFlags | (pFont ? pFont->GetFontFlags() : 0); }

// GMvFontManagerStates

GMvFontManagerStates::~GMvFontManagerStates() = default;

uint8_t GMvFontManagerStates::CheckStateChange(GMvFontLib* fontLib, GMvFontMap* fontMap,
                                               GMvFontProvider* fontProvider, GMvTranslator* translator)
{
    uint8_t changed = 0;
    if (fontLib != pFontLib.GetPtr()) pFontLib = fontLib;
    if (fontMap != pFontMap.GetPtr()) {
        pFontMap = fontMap;
        changed = Change_FontMap;
    }
    if (fontProvider != pFontProvider.GetPtr()) {
        pFontProvider = fontProvider;
        changed |= Change_FontProvider;
    }
    if (translator != pTranslator.GetPtr()) {
        pTranslator = translator;
        changed |= Change_Translator;
    }
    return changed;
}

GMvState* GMvFontManagerStates::GetStateAddRef(unsigned type) const
{
    GMvState* state = nullptr;
    switch (type) {
    case GMvState_FontLib: state = pFontLib.GetPtr(); break;
    case GMvState_FontMap: state = pFontMap.GetPtr(); break;
    case GMvState_FontProvider: state = pFontProvider.GetPtr(); break;
    case GMvState_Translator: state = pTranslator.GetPtr(); break;
    default: return pDelegate ? pDelegate->GetStateAddRef(type) : nullptr;
    }
    if (state) state->AddRef();
    return state;
}

// GMvFontManager

GMvFontManager::GMvFontManager(GMvMovieDefImpl* movieDef, GMvFontManagerStates* states)
    : pMovieDef(movieDef), pStates(states)
{
    commonInit();
}

GMvFontManager::GMvFontManager(GMvResourceWeakLib* weakLib, GMvFontManagerStates* states)
    : pWeakLib(weakLib), pStates(states)
{
    commonInit();
}

GMvFontManager::~GMvFontManager()
{
    // Handles may outlive their manager: detach them so that their release
    // never reaches back into a freed manager.
    CleanCache();
    if (pIMECandidateFont) pIMECandidateFont->Release();
    if (pEmptyFont) pEmptyFont->Release();
}

void GMvFontManager::commonInit()
{
    FontMapEntry.Name = "";
    FontMapEntry.ScaleFactor = 1.0f;
    FontMapEntry.Flags = GMvFontMap::MFF_Original;
    GPtr<GMvFontData> data = GPtr<GMvFontData>::Adopt(new GMvFontData());
    GPtr<GMvFontResource> resource =
        GPtr<GMvFontResource>::Adopt(new GMvFontResource(data.GetPtr(), static_cast<GMvResourceBinding*>(nullptr)));
    if (pEmptyFont) pEmptyFont->Release();
    pEmptyFont = new GMvFontHandle(nullptr, resource.GetPtr(), nullptr, 0, nullptr, 1.0f);
}

GMvFontHandle* GMvFontManager::GetEmptyFont()
{
    if (pEmptyFont) pEmptyFont->AddRef();
    return pEmptyFont;
}

void GMvFontManager::SetIMECandidateFont(GMvFontHandle* handle)
{
    if (handle) handle->AddRef();
    if (pIMECandidateFont) pIMECandidateFont->Release();
    pIMECandidateFont = handle;
}

GMvFontHandle* GMvFontManager::FindCached(const FontKey& key) const
{
    if (!pCache) return nullptr;
    const unsigned mask = MatchMaskFor(key.FontFlags);
    const unsigned want = key.FontFlags & 0x313;
    auto range = pCache->equal_range(FontHashOf(key.pFontName, key.FontFlags));
    for (auto it = range.first; it != range.second; ++it) {
        GMvFontHandle* h = it->second;
        if ((h->GetFontFlags() & mask) == want && SameNameNoCase(h->GetFontName(), key.pFontName)) return h;
    }
    return nullptr;
}

void GMvFontManager::AddToCache(GMvFontHandle* handle)
{
    if (!pCache) pCache = std::make_unique<HandleCache>();
    // A cached handle always reports its end here, also a copy made from a
    // handle that had no manager.
    handle->pFontManager = this;
    pCache->emplace(FontHashOf(handle->GetFontName(), handle->GetFontFlags()), handle);
}

void GMvFontManager::RemoveFontHandle(GMvFontHandle* handle)
{
    if (!handle || handle == pEmptyFont || !pCache) return;
    auto range = pCache->equal_range(FontHashOf(handle->GetFontName(), handle->GetFontFlags()));
    for (auto it = range.first; it != range.second; ++it)
        if (it->second == handle) {
            pCache->erase(it);
            return;
        }
}

void GMvFontManager::CleanCache()
{
    if (!pCache) return;
    for (auto& entry : *pCache) entry.second->pFontManager = nullptr;
    pCache.reset();
}

GMvFontHandle* GMvFontManager::CreateFontHandle(const char* fontName, unsigned fontFlags, bool allowListOfFonts,
                                                FontSearchPathInfo* searchInfo)
{
    if (!fontName) return nullptr;
    if (!allowListOfFonts) return CreateFontHandleFromName(fontName, fontFlags, searchInfo);
    const char* pos = fontName;
    for (;;) {
        const char* comma = std::strchr(pos, ',');
        if (!comma) return CreateFontHandleFromName(pos, fontFlags, searchInfo);
        const size_t length = size_t(comma - pos);
        // A piece longer than a font name can be is passed over.
        if (length <= 127) {
            char name[128];
            std::memcpy(name, pos, length);
            name[length] = 0;
            if (GMvFontHandle* handle = CreateFontHandleFromName(name, fontFlags, searchInfo)) return handle;
        }
        pos = comma + 1;
    }
}

GMvFontHandle* GMvFontManager::CreateFontHandleFromName(const char* fontName, unsigned fontFlags,
                                                        FontSearchPathInfo* searchInfo)
{
    int savedIndent = 0;
    if (searchInfo) {
        savedIndent = searchInfo->Indent;
        AddSearchInfo(searchInfo, "Searching for font: " + Quoted(fontName) + " " + FontFlagsToString(fontFlags));
    }
    GMvFontResource* glyphless = nullptr;
    GMvFontHandle* handle = FindOrCreateHandle(fontName, fontFlags, &glyphless, searchInfo);
    if (!handle && (fontFlags & GMvFont::FF_Style_Mask)) {
        const unsigned plainFlags = fontFlags & ~unsigned(GMvFont::FF_Style_Mask);
        if (searchInfo) {
            ++searchInfo->Indent;
            AddSearchInfo(searchInfo, "Searching for font: " + Quoted(fontName) + " " +
                                          ((plainFlags & GMvFont::FF_DeviceFont) ? "[Device]" : ""));
        }
        if (GMvFontHandle* plain = FindOrCreateHandle(fontName, plainFlags, nullptr, searchInfo)) {
            handle = new GMvFontHandle(plain->pFontManager, plain->pFont.GetPtr(), nullptr,
                                       plain->OverrideFlags | (fontFlags & GMvFont::FF_Style_Mask),
                                       plain->pSourceMovieDef.GetPtr(), plain->FontScaleFactor);
            handle->FontName = plain->FontName;
            if (searchInfo)
                AddSearchInfo(searchInfo, "Font " + Quoted(fontName) + " " + FontFlagsToString(fontFlags) +
                                              " will be generated from " + Quoted(fontName) +
                                              FontFlagsToString(plainFlags));
            else
                AddToCache(handle);
            plain->Release();
        }
    }
    if (searchInfo) searchInfo->Indent = savedIndent;
    if (handle) return handle;

    if (glyphless) {
        // The movie's font has no glyphs for this style: text shows nothing
        // rather than failing.
        if (searchInfo) {
            AddSearchInfo(searchInfo, "Empty font: " + Quoted(fontName) + " is created");
            return new GMvFontHandle(nullptr, glyphless, fontName, 0, nullptr, 1.0f);
        }
        handle = new GMvFontHandle(this, glyphless, fontName, 0, nullptr, 1.0f);
        AddToCache(handle);
        return handle;
    }
    AddSearchInfo(searchInfo, "Font not found.");
    return nullptr;
}

GMvFontHandle* GMvFontManager::FindOrCreateHandle(const char* fontName, unsigned fontFlags,
                                                  GMvFontResource** ppFoundFont, FontSearchPathInfo* searchInfo)
{
    GMvFontLib* fontLib = pStates ? pStates->GetFontLib() : nullptr;
    GMvFontMap* fontMap = pStates ? pStates->GetFontMap() : nullptr;
    GMvFontProvider* provider = pStates ? pStates->GetFontProvider() : nullptr;

    if (pIMECandidateFont && SameNameNoCase(pIMECandidateFont->GetFontName(), fontName)) {
        pIMECandidateFont->AddRef();
        return pIMECandidateFont;
    }

    // Handles made during a logged search stay out of the cache and belong
    // to no manager, so a diagnostic search changes no later result.
    GMvFontManager* owner = searchInfo ? nullptr : this;
    bool useLib = fontLib != nullptr, useProvider = provider != nullptr;
    int passes = 0;
    for (int pass = 1;; ++pass) {
        if (!searchInfo) {
            if (GMvFontHandle* hit = FindCached(FontKey{fontName, fontFlags})) {
                hit->AddRef();
                return hit;
            }
        } else {
            ++passes;
            ++searchInfo->Indent;
        }
        GMvFontHandle* handle = nullptr;
        bool made = false;

        GMvMovieDefImpl::SearchInfo movieSearch;
        GMvFontResource* movieFont = nullptr;
        if (pMovieDef) {
            movieFont = pMovieDef->GetFontResource(fontName, fontFlags, searchInfo ? &movieSearch : nullptr);
            if (searchInfo) AddSearchInfo(searchInfo, movieSearch, fontName, fontFlags, fontLib != nullptr);
        }
        if (movieFont && movieFont->GetFont() && !(movieFont->GetFontFlags() & GMvFont::FF_NotResolved)) {
            if ((fontFlags & GMvFont::FF_Style_Mask) && !movieFont->GetFont()->HasVectorOrRasterGlyphs()) {
                if (ppFoundFont) *ppFoundFont = movieFont;
                return nullptr;
            }
            handle = new GMvFontHandle(owner, movieFont, fontName, 0, nullptr, 1.0f);
            made = true;
        }

        const char* mappedName = fontName;
        unsigned mappedFlags = fontFlags, overrideFlags = 0;
        float scale = 1.0f;
        if (!handle && fontMap && fontMap->GetFontMapping(&FontMapEntry, fontName)) {
            mappedName = FontMapEntry.Name.ToCStr();
            scale = FontMapEntry.ScaleFactor;
            const unsigned entry = FontMapEntry.Flags;
            if (entry != GMvFontMap::MFF_Original) {
                mappedFlags = (fontFlags & ~unsigned(GMvFont::FF_Style_Mask)) | (entry & ~0x0Cu);
                overrideFlags = (entry & 0x20) | ((entry >> 2) & GMvFont::FF_Style_Mask);
            }
            if (searchInfo) {
                AddSearchInfo(searchInfo, "Applying GMvFontMap: " + Quoted(fontName) + "  mapped to " +
                                              Quoted(mappedName) + FontFlagsToString(mappedFlags));
            } else {
                // A handle cached under either name serves; another scale
                // makes a new handle over the same font.
                auto probe = [&](const char* name, bool* madeHere) -> GMvFontHandle* {
                    *madeHere = false;
                    GMvFontHandle* hit = FindCached(FontKey{name, mappedFlags});
                    if (!hit) return nullptr;
                    if (hit->FontScaleFactor == scale) {
                        hit->AddRef();
                        return hit;
                    }
                    *madeHere = true;
                    return new GMvFontHandle(this, hit->pFont.GetPtr(), fontName, fontFlags,
                                             hit->pSourceMovieDef.GetPtr(), scale);
                };
                bool firstMade = false, secondMade = false;
                handle = probe(mappedName, &firstMade);
                made = firstMade;
                if (GMvFontHandle* second = probe(fontName, &secondMade)) {
                    if (handle) handle->Release();
                    handle = second;
                    made = secondMade;
                }
            }
        }

        if (!handle && useLib) {
            GMvFontLib::FontResult result;
            if (!fontLib->FindFont(&result, mappedName, mappedFlags, pMovieDef, pStates, pWeakLib)) {
                AddSearchInfo(searchInfo, "Searching GMvFontLib: " + Quoted(mappedName) + " " +
                                              FontFlagsToString(mappedFlags) + " not found.");
            } else if (overrideFlags == 0) {
                handle = new GMvFontHandle(owner, result.GetFontResource(), fontName, 0, result.GetMovieDef(), scale);
                made = true;
                AddSearchInfo(searchInfo, "Searching GMvFontLib: " + Quoted(mappedName) + " " +
                                              FontFlagsToString(mappedFlags) + " found.");
            } else {
                if (!searchInfo)
                    if (GMvFontHandle* hit = FindCached(FontKey{fontName, overrideFlags})) {
                        hit->AddRef();
                        return hit;
                    }
                handle = new GMvFontHandle(owner, result.GetFontResource(), fontName, overrideFlags,
                                           result.GetMovieDef(), scale);
                made = true;
                AddSearchInfo(searchInfo, "Searching GMvFontLib: " + Quoted(fontName) + " " +
                                              FontStyleToString(overrideFlags) + " found.");
            }
        }
        if (!handle && pass == 1 && searchInfo && !fontLib && movieSearch.Status == GMvMovieDefImpl::FS_FoundInFontLib)
            AddSearchInfo(searchInfo, "GMvFontLib not installed.");

        if (!handle && useProvider) {
            GMvResourceWeakLib* weakLib =
                pMovieDef ? (pMovieDef->GetLoaderImpl() ? pMovieDef->GetLoaderImpl()->GetWeakLib() : nullptr)
                          : pWeakLib;
            GMvFontResource* resource =
                GMvFontResource::CreateFontResource(mappedName, mappedFlags, provider, weakLib);
            if (!resource) {
                AddSearchInfo(searchInfo, "Searching GMvFontProvider: " + Quoted(mappedName) + " " +
                                              FontFlagsToString(mappedFlags) + " not found.");
            } else {
                AddSearchInfo(searchInfo, "Searching GMvFontProvider: " + Quoted(mappedName) + " " +
                                              FontFlagsToString(mappedFlags) + " found.");
                handle = new GMvFontHandle(owner, resource, fontName, 0, nullptr, scale);
                made = true;
                resource->Release();
            }
        }
        if (!handle && pass == 1 && searchInfo && !provider &&
            movieSearch.Status == GMvMovieDefImpl::FS_FoundInFontLib)
            AddSearchInfo(searchInfo, "GMvFontProvider not installed.");

        if (!handle && useLib && (mappedFlags & GMvFont::FF_DeviceFont)) {
            GMvFontLib::FontResult result;
            const bool found = fontLib->FindFont(&result, mappedName, mappedFlags & ~unsigned(GMvFont::FF_DeviceFont),
                                                 pMovieDef, pStates, nullptr);
            if (found) {
                // The handle still reports the device flag it was asked for.
                handle = new GMvFontHandle(owner, result.GetFontResource(), fontName, GMvFont::FF_DeviceFont,
                                           result.GetMovieDef(), scale);
                made = true;
            }
            AddSearchInfo(searchInfo, "Searching GMvFontLib without [Device] flag: " + Quoted(mappedName) + " " +
                                          FontStyleToString(mappedFlags) + (found ? " found." : " not found."));
        }

        if (handle) {
            if (searchInfo)
                searchInfo->Indent -= passes;
            else if (made)
                AddToCache(handle);
            return handle;
        }
        if (!(fontFlags & GMvFont::FF_DeviceFont)) {
            if (searchInfo) searchInfo->Indent -= passes;
            return nullptr;
        }
        AddSearchInfo(searchInfo, "Searching again without [Device] flag:");
        fontFlags &= ~unsigned(GMvFont::FF_DeviceFont);
        useLib = useProvider = false;
    }
}
