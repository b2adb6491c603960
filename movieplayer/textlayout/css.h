#pragma once

// Style sheets: named styles (a character format and a paragraph format each)
// read from a small subset of CSS. The HTML reader merges them into the text
// it reads; the text fields look up the link styles.

#include <cstdint>
#include <cstring>

#include "movieplayer/kernel/containers.h"
#include "movieplayer/kernel/gstring.h"
#include "movieplayer/textlayout/text_format.h"
#include "movieplayer/textlayout/text_log.h"

class GMvTextStyle : public GNewOverrideBase<324> {
public:
    GMvTextStyle() : TextFormat(GMemory::pGlobalHeap) {}
    explicit GMvTextStyle(GMemoryHeap* heap) : TextFormat(heap) {}
    // Both formats back to nothing set.
    void Reset();

    GMvTextFormat TextFormat;
    GMvTextParagraphFormat ParagraphFormat;
};

class GMvTextStyleKey {
public:
    enum KeyType { KT_None = 0, KT_Tag = 1, KT_Class = 2 };

    GMvTextStyleKey() = default;
    GMvTextStyleKey(KeyType type, const GString& name) { Set(type, name.ToCStr(), name.GetSize()); }
    void Set(KeyType type, const char* utf8, unsigned byteLength);

    KeyType Type = KT_None;
    GString Name;
    uint32_t Hash = 0;

    bool operator==(const GMvTextStyleKey& other) const
    {
        return Type == other.Type && Name.GetSize() == other.Name.GetSize() &&
               (Name.GetSize() == 0 || std::memcmp(Name.ToCStr(), other.Name.ToCStr(), Name.GetSize()) == 0);
    }
    struct HashFunctor {
        size_t operator()(const GMvTextStyleKey& k) const { return k.Hash; }
    };
};

class GMvTextStyleManager {
public:
    using StyleHash = GHash<GMvTextStyleKey, GMvTextStyle*, GMvTextStyleKey::HashFunctor>;

    GMvTextStyleManager() = default;
    ~GMvTextStyleManager() { ClearStyles(); }
    GMvTextStyleManager(const GMvTextStyleManager&) = delete;
    GMvTextStyleManager& operator=(const GMvTextStyleManager&) = delete;

    // True when the whole text was read; false at a syntax error, keeping what
    // was read before it. At most GMvTextInputLimits::MaxCharacters are read.
    bool ParseCSS(const wchar_t* text, unsigned length, GMvTextLog* log = nullptr);
    bool ParseCSS(const char* utf8, unsigned byteLength, GMvTextLog* log = nullptr);

    const GMvTextStyle* GetStyle(GMvTextStyleKey::KeyType type, const GString& name) const;
    const GMvTextStyle* GetStyle(GMvTextStyleKey::KeyType type, const wchar_t* name, unsigned length) const;
    const GMvTextStyle* GetStyle(GMvTextStyleKey::KeyType type, const char* name, int byteLength = -1) const;
    GMvTextStyle* GetStyle(const GMvTextStyleKey& key);
    StyleHash& GetStyles() { return Styles; }
    unsigned GetStyleCount() const { return Styles.GetSize(); }

    // Takes ownership of style; a style already under the key is destroyed.
    GMvTextStyle* AddStyle(const GMvTextStyleKey& key, GMvTextStyle* style);
    void ClearStyle(GMvTextStyleKey::KeyType type, const char* name, int byteLength = -1);
    void ClearStyles();

    GMemoryHeap* GetHeap() const;

private:
    bool ParseCSSImpl(const wchar_t* text, unsigned length);

    StyleHash Styles;
    mutable GMvTextStyleKey ScratchKey;
};

// ---- the CSS reader ----

struct CSSToken {
    enum Kind {
        Tok_End,
        Tok_WhiteSpace,
        Tok_Identifier,
        Tok_String,
        Tok_Number,
        Tok_Hash,
        Tok_Comma,
        Tok_OpenBrace,
        Tok_CloseBrace,
        Tok_Semicolon,
        Tok_Colon,
        Tok_Other,
    };
    Kind TokenKind = Tok_End;
    const wchar_t* Start = nullptr;
    unsigned Length = 0;
};

class CSSTokenizer {
public:
    CSSTokenizer(const wchar_t* text, unsigned length) : Pos(text), End(text + length) {}
    CSSToken GetNextToken();

private:
    const wchar_t* Pos;
    const wchar_t* End;
};

class CSSHandler {
public:
    using ValueTokens = GArray<CSSToken>;
    virtual ~CSSHandler() = default;
    virtual void OpenCSSSelectorBlock(const CSSToken& selector, void* context) = 0;
    virtual void CloseCSSSelectorBlock(void* context) = 0;
    virtual void PushCSSSelectorProperty(const CSSToken& property, const ValueTokens& values, void* context) = 0;
};

class CSSParser {
public:
    // True when the end of the text was reached, false at a syntax error.
    bool Parse(const wchar_t* text, unsigned length, CSSHandler* handler, void* context);
};

class TextStyleParserHandler : public CSSHandler {
public:
    explicit TextStyleParserHandler(GMvTextStyleManager* manager) : pManager(manager) {}
    void OpenCSSSelectorBlock(const CSSToken& selector, void* context) override;
    void CloseCSSSelectorBlock(void* context) override;
    void PushCSSSelectorProperty(const CSSToken& property, const ValueTokens& values, void* context) override;

    // The styles of the selector group being read (not owned).
    using GroupList = GArray<GMvTextStyle*>;

private:
    GMvTextStyleManager* pManager;
};

// Wide characters of the movie player's white-space class.
bool GMvIsTextSpace(uint32_t c);
