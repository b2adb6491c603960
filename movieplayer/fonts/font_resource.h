#pragma once

// A font as a loaded resource: the font, the binding its textures resolve
// through, the key of a shared system font, its texture glyph data, the
// reference heights auto-hinting needs and the handlers told of its end.

#include <cstdint>
#include <mutex>
#include <vector>

#include "movieplayer/fonts/font.h"
#include "movieplayer/fonts/texture_glyph.h"
#include "movieplayer/kernel/gstring.h"
#include "movieplayer/loader/resource.h"

class GMvFontProvider;
class GMvLog;
class GMvResourceBinding;
class GMvResourceWeakLib;

class GMvFontResource : public GMvResource {
public:
    class DisposeHandler {
    public:
        virtual ~DisposeHandler() {}
        virtual void OnDispose(GMvFontResource* resource) = 0;
    };

    GMvFontResource(GMvFont* font, GMvResourceBinding* binding);
    GMvFontResource(GMvFont* font, const GMvResourceKey& key);
    ~GMvFontResource() override;

    GMvResourceKey GetKey() override { return FontKey; }
    unsigned GetResourceTypeCode() const override { return MakeTypeCode(RT_Font); }

    // The key of a provider's font: name lower-cased, flags cut to bold and italic.
    static GMvResourceKey CreateFontResourceKey(const char* name, unsigned fontFlags, GMvFontProvider* provider);
    // The provider's font shared through the weak library: one caller makes
    // it, the others wait for it. A reference for the caller, or null.
    static GMvFontResource* CreateFontResource(const char* name, unsigned fontFlags, GMvFontProvider* provider,
                                               GMvResourceWeakLib* lib);

    GMvFont* GetFont() const { return pFont.GetPtr(); }
    GMvResourceBinding* GetBinding() const { return pBinding; }
    GMvTextureGlyphData* GetTextureGlyphData() const { return pTGData.GetPtr(); }
    void SetTextureGlyphData(GMvTextureGlyphData* data) { pTGData = data; }
    uint32_t GetFontFlags() const { return pFont ? pFont->GetFontFlags() : 0; }
    const char* GetName() const { return pFont ? pFont->GetName() : nullptr; }

    // Heights in font units of the small and capital hinting letters, computed
    // once (with the first caller's log); 0xFFFF when the font has none.
    uint16_t GetLowerCaseTop(GMvLog* log);
    uint16_t GetUpperCaseTop(GMvLog* log);

    void AddDisposeHandler(DisposeHandler* handler);
    void RemoveDisposeHandler(DisposeHandler* handler);

private:
    void calcLowerUpperTop(GMvLog* log);
    uint16_t calcTopBound(uint16_t code) const;

    GPtr<GMvFont> pFont;
    GPtr<GMvTextureGlyphData> pTGData;
    GMvResourceBinding* pBinding = nullptr;  // not counted
    GMvResourceKey FontKey;
    // No handler, one stored directly, or a list.
    bool HandlerList = false;
    void* pHandlers = nullptr;
    std::once_flag TopsOnce;
    uint16_t LowerCaseTop = 0;
    uint16_t UpperCaseTop = 0;
};

// The key data of a provider's font.
class GMvSystemFontResourceKey : public GRefCountBase<GMvSystemFontResourceKey, 261> {
public:
    GMvSystemFontResourceKey(const char* name, unsigned fontFlags, GMvFontProvider* provider);
    ~GMvSystemFontResourceKey() override;

    GMvFontProvider* pProvider;  // counted
    GString Name;
    unsigned Flags;
};

class GMvSystemFontResourceKeyInterface : public GMvResourceKey::KeyInterface {
public:
    void AddRef(void* data) override;
    void Release(void* data) override;
    GMvResourceKey::KeyType GetKeyType(void*) const override { return GMvResourceKey::Key_SystemFont; }
    uint32_t GetHashCode(void* data) const override;
    bool KeyEquals(void* data, const GMvResourceKey& other) const override;

    static GMvSystemFontResourceKeyInterface Instance;
};
