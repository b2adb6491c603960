#pragma once

// The font manager: turns a font name and style flags into a font handle,
// searching the movie's fonts, the font map, the font library and the font
// provider in a fixed order, faking bold or italic from the plain face when
// no source has the style.

#include <cstdint>
#include <memory>
#include <unordered_map>

#include "movieplayer/binding/font_lib.h"
#include "movieplayer/fonts/font_map.h"
#include "movieplayer/fonts/font_provider.h"
#include "movieplayer/fonts/font_resource.h"
#include "movieplayer/kernel/gstring.h"
#include "movieplayer/kernel/refcount.h"
#include "movieplayer/loader/state_bag.h"
#include "movieplayer/loader/translator.h"

class GMvFontManager;
class GMvMovieDef;
class GMvMovieDefImpl;
class GMvResourceWeakLib;

// A font as text uses it: the font, the style bits the renderer fakes and a
// scale. Plain (not thread-safe) reference count, starting at 1; text
// formats hold handles through that count.
class GMvFontHandle : public GRefCountBaseNTS<GMvFontHandle, 326> {
public:
    GMvFontHandle(GMvFontManager* manager, GMvFontResource* font, const char* name, unsigned overrideFlags,
                  GMvMovieDef* sourceMovie, float scale = 1.0f);
    // The last release: leaves its manager's cache, then lets the font go
    // before the movie that holds it.
    ~GMvFontHandle() override;
    GMvFontHandle(const GMvFontHandle&) = delete;
    GMvFontHandle& operator=(const GMvFontHandle&) = delete;

    // The name asked for when it differs from the font's own, else the font's.
    const char* GetFontName() const;
    // Override flags with the font's own.
    unsigned GetFontFlags() const;
    unsigned GetOverrideFlags() const { return OverrideFlags; }
    float GetFontScaleFactor() const { return FontScaleFactor; }
    GMvFontResource* GetFontResource() const { return pFont.GetPtr(); }
    GMvFont* GetFont() const { return pFont ? pFont->GetFont() : nullptr; }
    GMvMovieDef* GetSourceMovieDef() const { return pSourceMovieDef.GetPtr(); }
    GMvFontManager* GetFontManager() const { return pFontManager; }

private:
    friend class GMvFontManager;

    GMvFontManager* pFontManager;  // not counted; null once detached
    unsigned OverrideFlags;
    GString FontName;
    float FontScaleFactor;
    GPtr<GMvFontResource> pFont;
    GPtr<GMvMovieDef> pSourceMovieDef;
};

// The font states every font manager of a movie root (or of a draw-text
// manager) reads at each search; the owner's own states bag stands behind it.
class GMvFontManagerStates : public GRefCountBaseNTS<GMvFontManagerStates, 326>, public GMvStateBag {
public:
    explicit GMvFontManagerStates(GMvStateBag* delegate) : pDelegate(delegate) {}
    ~GMvFontManagerStates() override;

    enum ChangeFlags : uint8_t {
        Change_FontMap = 0x01,
        Change_FontProvider = 0x02,
        Change_Translator = 0x03,
    };
    // Stores the states given; the flags of those that changed. A new font
    // library alone changes no resolved font.
    uint8_t CheckStateChange(GMvFontLib* fontLib, GMvFontMap* fontMap, GMvFontProvider* fontProvider,
                             GMvTranslator* translator);

    GMvStateBag* GetStateBagImpl() const override { return pDelegate; }
    GMvState* GetStateAddRef(unsigned type) const override;

    GMvFontLib* GetFontLib() const { return pFontLib.GetPtr(); }
    GMvFontMap* GetFontMap() const { return pFontMap.GetPtr(); }
    GMvFontProvider* GetFontProvider() const { return pFontProvider.GetPtr(); }
    GMvTranslator* GetTranslator() const { return pTranslator.GetPtr(); }

private:
    GPtr<GMvFontLib> pFontLib;
    GPtr<GMvFontMap> pFontMap;
    GPtr<GMvFontProvider> pFontProvider;
    GPtr<GMvTranslator> pTranslator;
    GMvStateBag* pDelegate;  // the owner's; not held
};

class GMvFontManager : public GRefCountBaseNTS<GMvFontManager, 326> {
public:
    // The search log: every line indented by three blanks per level.
    struct FontSearchPathInfo {
        explicit FontSearchPathInfo(int indent = 0) : Indent(indent) {}
        int Indent;
        GStringBuffer Info;
    };

    // Neither form holds the movie, the weak library or the states: the
    // owner keeps them alive while the manager lives.
    GMvFontManager(GMvMovieDefImpl* movieDef, GMvFontManagerStates* states);
    GMvFontManager(GMvResourceWeakLib* weakLib, GMvFontManagerStates* states);
    ~GMvFontManager() override;

    // A handle with one reference for the caller, or null. With the list
    // switch the name may be several, separated by commas; the first found wins.
    GMvFontHandle* CreateFontHandle(const char* fontName, unsigned fontFlags, bool allowListOfFonts = true,
                                    FontSearchPathInfo* searchInfo = nullptr);
    GMvFontHandle* GetEmptyFont();
    void SetIMECandidateFont(GMvFontHandle* handle);
    // Called by a handle's last release.
    void RemoveFontHandle(GMvFontHandle* handle);
    // Detaches every cached handle; later searches ask the sources again.
    void CleanCache();

    GMvMovieDefImpl* GetMovieDef() const { return pMovieDef; }

private:
    struct FontKey {
        const char* pFontName;
        unsigned FontFlags;
    };

    void commonInit();
    GMvFontHandle* CreateFontHandleFromName(const char* fontName, unsigned fontFlags,
                                            FontSearchPathInfo* searchInfo);
    GMvFontHandle* FindOrCreateHandle(const char* fontName, unsigned fontFlags, GMvFontResource** ppFoundFont,
                                      FontSearchPathInfo* searchInfo);
    GMvFontHandle* FindCached(const FontKey& key) const;
    void AddToCache(GMvFontHandle* handle);

    // Keyed by the handle's hash; holds no references.
    using HandleCache = std::unordered_multimap<uint32_t, GMvFontHandle*>;
    std::unique_ptr<HandleCache> pCache;
    GMvMovieDefImpl* pMovieDef = nullptr;
    GMvResourceWeakLib* pWeakLib = nullptr;
    GMvFontManagerStates* pStates;
    GMvFontHandle* pEmptyFont = nullptr;  // counted
    GMvFontMap::MapEntry FontMapEntry;
    GMvFontHandle* pIMECandidateFont = nullptr;  // counted
};
