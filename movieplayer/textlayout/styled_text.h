#pragma once

// The text model of text fields, draw-text objects and the clipboard: an
// ordered array of paragraphs addressed by character position over the whole
// text, default formats for text added without formats, and the allocator
// that interns formats. Subclasses learn of changes through the hooks, which
// run before each change.

#include <cstdint>

#include "movieplayer/kernel/containers.h"
#include "movieplayer/kernel/gstring.h"
#include "movieplayer/kernel/utf8_util.h"
#include "movieplayer/textlayout/text_allocator.h"
#include "movieplayer/textlayout/text_log.h"
#include "movieplayer/textlayout/text_paragraph.h"

class GMvTextStyleManager;

// The heap that holds the owner, or the global heap for owners on the stack.
struct GAllocatorLHOrGH {
    void* Alloc(const void* owner, size_t size) const
    {
        if (size > 0xFFFFFFFFu) return nullptr;
        if (GMemoryHeap* heap = GMemoryHeap::GetAllocHeap(owner)) return heap->Alloc(unsigned(size));
        return GMemory::pGlobalHeap ? GMemory::pGlobalHeap->Alloc(unsigned(size)) : nullptr;
    }
};

class GMvStyledText : public GRefCountBaseNTS<GMvStyledText, 324> {
public:
    enum NewLinePolicy {
        NLP_CompressCRLF = 0,  // CR directly followed by LF ends one paragraph
        NLP_ReplaceCRLF = 1,   // every CR and every LF ends a paragraph
    };
    enum FlagBits : uint8_t {
        Flags_MayHaveUrl = 0x01,   // a format with a URL was applied since the last Clear
        Flags_CRSeparator = 0x02,  // paragraphs end with CR, else LF
        // HTML text between tags that is nothing but spaces, tabs and line
        // ends adds nothing, as movies before version 8 expect.
        Flags_HtmlDropsBlankText = 0x04,
    };
    static const unsigned NoPosition = ~0u;

    // One IMG tag met by the HTML reader, in tag order, for the caller to
    // attach its image.
    struct HTMLImageTagInfo {
        GPtr<GMvTextHTMLImageTagDesc> ImageDesc;
        GString Url;
        GString Id;
        unsigned Width = 0;             // twips, 0 when absent
        unsigned Height = 0;            // twips, 0 when absent
        int VSpace = 0;                 // twips
        int HSpace = 0;                 // twips
        uint32_t ParaId = 0xFFFFFFFFu;  // unique id of the paragraph that took the image
        uint8_t Alignment = 0;          // 0 baseline, 1 right, 2 left
    };
    using HTMLImageTagInfoArray = GArray<HTMLImageTagInfo>;

    GMvStyledText();
    explicit GMvStyledText(GMvTextAllocator* allocator);
    ~GMvStyledText() override;
    GMvStyledText(const GMvStyledText&) = delete;
    GMvStyledText& operator=(const GMvStyledText&) = delete;

    GMvTextAllocator* GetAllocator();
    uint8_t GetFlags() const { return RTFlags; }
    void SetCRSeparator(bool cr)
    {
        RTFlags = uint8_t(cr ? (RTFlags | Flags_CRSeparator) : (RTFlags & ~Flags_CRSeparator));
    }
    void SetHtmlDropsBlankText(bool drop)
    {
        RTFlags = uint8_t(drop ? (RTFlags | Flags_HtmlDropsBlankText) : (RTFlags & ~Flags_HtmlDropsBlankText));
    }
    bool MayHaveUrl() const { return (RTFlags & Flags_MayHaveUrl) != 0; }
    wchar_t GetSeparator() const { return (RTFlags & Flags_CRSeparator) ? 13 : 10; }

    unsigned GetLength() const;
    unsigned GetParagraphsCount() const { return Paragraphs.GetSize(); }
    GMvTextParagraph* GetParagraph(unsigned i) const { return i < Paragraphs.GetSize() ? Paragraphs[i] : nullptr; }
    GMvTextParagraph* GetLastParagraph() const { return Paragraphs.IsEmpty() ? nullptr : Paragraphs.Back(); }
    // The index of the paragraph that holds pos (-1: none) and pos within it.
    int GetParagraphByIndex(unsigned pos, unsigned* indexInParagraph = nullptr) const;
    int GetNearestParagraphByIndex(unsigned pos, unsigned* indexInParagraph = nullptr) const;

    void SetText(const wchar_t* text, unsigned length = NoPosition);
    void SetText(const char* utf8, unsigned byteLength = NoPosition);
    unsigned AppendString(const wchar_t* text, unsigned length = NoPosition, NewLinePolicy policy = NLP_ReplaceCRLF,
                          const GMvTextFormat* tf = nullptr, const GMvTextParagraphFormat* pf = nullptr);
    unsigned AppendString(const char* utf8, unsigned byteLength = NoPosition, NewLinePolicy policy = NLP_ReplaceCRLF,
                          const GMvTextFormat* tf = nullptr, const GMvTextParagraphFormat* pf = nullptr);
    unsigned InsertString(const wchar_t* text, unsigned pos, unsigned length = NoPosition,
                          NewLinePolicy policy = NLP_ReplaceCRLF, const GMvTextFormat* tf = nullptr,
                          const GMvTextParagraphFormat* pf = nullptr);
    unsigned InsertStyledText(const GMvStyledText& source, unsigned pos, unsigned length = NoPosition);
    void Remove(unsigned pos, unsigned length);
    void CopyStyledText(GMvStyledText* dest, unsigned start, unsigned end = NoPosition) const;
    // A new styled text on this allocator's heap; the caller owns the reference.
    GMvStyledText* CopyStyledText(unsigned start, unsigned end = NoPosition);
    void Clear();

    void SetTextFormat(const GMvTextFormat& format, unsigned start, unsigned end);
    void ClearTextFormat(unsigned start, unsigned end);
    void SetParagraphFormat(const GMvTextParagraphFormat& format, unsigned start, unsigned end);
    void GetTextAndParagraphFormat(GMvTextFormat* tf, GMvTextParagraphFormat* pf, unsigned start, unsigned end);
    bool GetTextAndParagraphFormat(const GMvTextFormat** tf, const GMvTextParagraphFormat** pf, unsigned pos) const;

    void SetDefaultTextFormat(const GMvTextFormat& format);
    void SetDefaultTextFormat(const GMvTextFormat* format);
    void SetDefaultParagraphFormat(const GMvTextParagraphFormat& format);
    void SetDefaultParagraphFormat(const GMvTextParagraphFormat* format);
    const GMvTextFormat* GetDefaultTextFormat() const { return pDefaultTextFormat.GetPtr(); }
    const GMvTextParagraphFormat* GetDefaultParagraphFormat() const { return pDefaultParagraphFormat.GetPtr(); }

    GString GetText() const;
    void GetText(GMvWStringBuffer* buffer) const;
    void GetText(GMvWStringBuffer* buffer, unsigned start, unsigned end) const;

    wchar_t* CreatePosition(unsigned, unsigned) { return nullptr; }

    // Appends the text of the HTML dialect: its paragraphs and format runs,
    // with the styles of styles merged in and its IMG tags collected into
    // images (without a list they are skipped). Null formats mean this text's
    // defaults. Malformed input ends the parse and keeps what was read; that
    // and input cut at GMvTextInputLimits are reported once each to log.
    // False only for an empty input.
    bool ParseHtml(const wchar_t* text, unsigned length, HTMLImageTagInfoArray* images = nullptr, bool multiline = true,
                   bool condenseWhite = false, const GMvTextStyleManager* styles = nullptr,
                   const GMvTextFormat* textFormat = nullptr, const GMvTextParagraphFormat* paragraphFormat = nullptr,
                   GMvTextLog* log = nullptr);
    bool ParseHtml(const char* utf8, unsigned byteLength, HTMLImageTagInfoArray* images = nullptr,
                   bool multiline = true, bool condenseWhite = false, const GMvTextStyleManager* styles = nullptr,
                   const GMvTextFormat* textFormat = nullptr, const GMvTextParagraphFormat* paragraphFormat = nullptr,
                   GMvTextLog* log = nullptr);
    // The whole text in the canonical HTML form, UTF-8.
    GString GetHtml() const;

    // Paragraph array maintenance; none of these moves later start indices.
    GMvTextParagraph* AppendNewParagraph(const GMvTextParagraphFormat* pf = nullptr);
    GMvTextParagraph* InsertNewParagraph(unsigned index, const GMvTextParagraphFormat* pf = nullptr);
    GMvTextParagraph* AppendCopyOfParagraph(const GMvTextParagraph& p);
    GMvTextParagraph* InsertCopyOfParagraph(unsigned index, const GMvTextParagraph& p);
    void RemoveParagraph(unsigned index);
    void EnsureTermNull();

    struct CharacterInfo {
        GMvTextFormat* pFormat = nullptr;
        unsigned Index = 0;
        wchar_t Character = 0;
        GMvTextParagraph* pParagraph = nullptr;
    };
    // Characters across paragraphs, with their formats and whole-text positions.
    class CharactersIterator {
    public:
        explicit CharactersIterator(GMvStyledText* text);
        CharactersIterator(GMvStyledText* text, unsigned pos);
        const CharacterInfo& operator*();
        const CharacterInfo* operator->() { return &**this; }
        CharactersIterator& operator++();
        bool IsFinished() const { return ParagraphIndex >= pText->GetParagraphsCount(); }

    private:
        void Start(unsigned index, unsigned pos);

        GPtr<GMvStyledText> pText;
        unsigned ParagraphIndex = 0;
        unsigned ParagraphStart = 0;
        unsigned CharIndex = 0;
        CharacterInfo Info;
    };

protected:
    // Notifications, before each change.
    virtual void OnTextInserting(unsigned /*startPos*/, unsigned /*length*/, const wchar_t* /*text*/) {}
    virtual void OnTextInserting(unsigned /*startPos*/, unsigned /*length*/, const char* /*text*/) {}
    virtual void OnTextRemoving(unsigned /*startPos*/, unsigned /*length*/) {}
    virtual void OnTextInserted(unsigned /*startPos*/, unsigned /*length*/, const wchar_t* /*text*/) {}
    virtual void OnParagraphRemoving(const GMvTextParagraph& /*paragraph*/) {}
    virtual void OnDocumentChanged() {}

private:
    using ParagraphArray = GArrayBase<GMvTextParagraph*, GAllocatorLHOrGH>;

    GMemoryHeap* OwnHeap() const;
    bool ParseHtmlImpl(const wchar_t* text, unsigned length, HTMLImageTagInfoArray* images, bool multiline,
                       bool condenseWhite, const GMvTextStyleManager* styles, const GMvTextFormat* textFormat,
                       const GMvTextParagraphFormat* paragraphFormat, GMvTextLog* log);
    unsigned AppendChars(const wchar_t* text, unsigned length, NewLinePolicy policy, const GMvTextFormat* tf,
                         const GMvTextParagraphFormat* pf, bool mergeParagraphFormat);
    // A new paragraph at index that shares an interned paragraph format.
    GMvTextParagraph* InsertParagraphSharing(unsigned index, const GMvTextParagraphFormat* pf);
    void DestroyParagraph(GMvTextParagraph* p);
    void UpdateStartsFrom(unsigned index);

    GPtr<GMvTextAllocator> pAllocator;
    ParagraphArray Paragraphs;
    GPtr<GMvTextParagraphFormat> pDefaultParagraphFormat;
    GPtr<GMvTextFormat> pDefaultTextFormat;
    uint8_t RTFlags = 0;
};
