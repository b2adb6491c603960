#pragma once

// One paragraph: its characters up to and including the newline that ends it
// (the last paragraph of a text ends with a stored 0 instead), the runs of
// interned character formats over them, its paragraph format, a unique id and
// a modification counter by which views find what to lay out again.

#include <cstdint>

#include "movieplayer/kernel/refcount.h"
#include "movieplayer/textlayout/range_data_array.h"
#include "movieplayer/textlayout/text_allocator.h"
#include "movieplayer/textlayout/text_format.h"

class GMvTextParagraph : public GNewOverrideBase<324> {
public:
    using FormatRunArray = GRangeDataArray<GPtr<GMvTextFormat>, GArrayLH<GRangeData<GPtr<GMvTextFormat>>>>;

    // Characters with no implicit terminator. The owner frees the storage with
    // Free; whatever is left is freed with the buffer so that nothing leaks.
    class TextBuffer {
    public:
        TextBuffer() = default;
        TextBuffer(const TextBuffer& src, GMvTextAllocator* allocator);
        TextBuffer(const TextBuffer&) = delete;
        TextBuffer& operator=(const TextBuffer&) = delete;
        ~TextBuffer() { GMemoryHeap::Free(pText); }

        const wchar_t* GetCharPtrAt(unsigned i) const { return pText && i < Size ? pText + i : nullptr; }
        wchar_t* GetCharPtrAt(unsigned i) { return pText && i < Size ? pText + i : nullptr; }
        unsigned GetSize() const { return Size; }
        unsigned GetCapacity() const { return Allocated; }
        unsigned GetLength() const { return (Size > 0 && pText[Size - 1] == 0) ? Size - 1 : Size; }
        const wchar_t* ToWStr() const { return pText; }

        static unsigned StrLen(const wchar_t* text);
        static int StrChr(const wchar_t* text, unsigned count, wchar_t ch);

        // Room for size characters in all: Reserve fits it exactly, Grow
        // leaves slack for more pieces to come. False when the heap fails.
        bool Reserve(GMvTextAllocator* allocator, unsigned size);
        bool Grow(GMvTextAllocator* allocator, unsigned size);
        // Room for count characters at pos (contents left to the caller); null
        // when the storage cannot grow.
        wchar_t* CreatePosition(GMvTextAllocator* allocator, unsigned pos, unsigned count);
        void Remove(unsigned pos, unsigned count);
        bool SetString(GMvTextAllocator* allocator, const wchar_t* text, unsigned length = ~0u);
        bool SetString(GMvTextAllocator* allocator, const char* utf8, unsigned length = ~0u);
        void StripTrailingNull();
        void StripTrailingNewLines();
        void AppendTrailingNull(GMvTextAllocator* allocator);
        void Free(GMvTextAllocator* allocator);

    private:
        wchar_t* pText = nullptr;
        unsigned Size = 0;
        unsigned Allocated = 0;
    };

    // A piece of the paragraph: a run, or a stretch that no run covers.
    struct FormatRunView {
        const wchar_t* pText = nullptr;
        unsigned Index = 0;
        unsigned Length = 0;
        GMvTextFormat* pFormat = nullptr;
        unsigned End() const { return Index + Length; }
    };

    class FormatRunIterator {
    public:
        FormatRunIterator(const FormatRunArray& runs, const TextBuffer& text);
        FormatRunIterator(const FormatRunArray& runs, const TextBuffer& text, unsigned pos);
        const FormatRunView& operator*();
        const FormatRunView* operator->() { return &**this; }
        FormatRunIterator& operator++();
        void SetTextPos(unsigned pos);
        bool IsFinished() const { return CurTextIndex >= pText->GetSize(); }

    private:
        FormatRunView View;
        const FormatRunArray* pRuns;
        unsigned RunIndex = 0;
        const TextBuffer* pText;
        unsigned CurTextIndex = 0;
    };

    struct CharacterInfo {
        GMvTextFormat* pFormat = nullptr;
        unsigned Index = 0;
        wchar_t Character = 0;
    };

    class CharactersIterator {
    public:
        explicit CharactersIterator(const GMvTextParagraph* paragraph);
        CharactersIterator(const GMvTextParagraph* paragraph, unsigned pos);
        const CharacterInfo& operator*();
        const CharacterInfo* operator->() { return &**this; }
        CharactersIterator& operator++();
        CharactersIterator& operator+=(unsigned n);
        bool IsFinished() const { return CurTextIndex >= pParagraph->Text.GetSize(); }
        const wchar_t* GetRemainingTextPtr(unsigned* count) const;
        unsigned GetCurrentIndex() const { return CurTextIndex; }

    private:
        CharacterInfo Info;
        const FormatRunArray* pRuns;
        unsigned RunIndex = 0;
        const GMvTextParagraph* pParagraph;
        unsigned CurTextIndex = 0;
    };

    explicit GMvTextParagraph(GMvTextAllocator* allocator);
    GMvTextParagraph(const GMvTextParagraph& src, GMvTextAllocator* allocator);
    GMvTextParagraph(const GMvTextParagraph&) = delete;
    GMvTextParagraph& operator=(const GMvTextParagraph&) = delete;
    ~GMvTextParagraph() = default;

    unsigned GetLength() const { return Text.GetLength(); }
    unsigned GetSize() const { return Text.GetSize(); }
    bool HasTermNull() const { return Text.GetSize() > 0 && *Text.GetCharPtrAt(Text.GetSize() - 1) == 0; }
    bool HasNewLine() const
    {
        if (Text.GetSize() == 0) return false;
        const wchar_t c = *Text.GetCharPtrAt(Text.GetSize() - 1);
        return c == 10 || c == 13;
    }
    const wchar_t* GetText() const { return Text.ToWStr(); }
    TextBuffer& GetTextBuffer() { return Text; }
    const TextBuffer& GetTextBuffer() const { return Text; }
    const FormatRunArray& GetFormatRuns() const { return FormatInfo; }
    FormatRunArray& GetFormatRuns() { return FormatInfo; }

    unsigned GetStartIndex() const { return StartIndex; }
    void SetStartIndex(unsigned i) { StartIndex = i; }
    unsigned GetNextIndex() const { return StartIndex + Text.GetSize(); }
    uint32_t GetId() const { return UniqueId; }
    uint16_t GetModCounter() const { return ModCounter; }

    wchar_t* CreatePosition(GMvTextAllocator* allocator, unsigned pos, unsigned count);
    void InsertString(GMvTextAllocator* allocator, const wchar_t* text, unsigned pos, unsigned length,
                      GMvTextFormat* format);
    // Puts length characters before the terminator when the run that ends
    // with it would go on over them unchanged by format: what appending them
    // with format comes to, without the general edits. With endsLine the
    // last of them (the newline) takes the terminator's place. False, and
    // nothing changed, in any other case.
    bool AppendInLastRun(GMvTextAllocator* allocator, const wchar_t* text, unsigned length, const GMvTextFormat& format,
                         bool endsLine = false);
    // The same where format does change that run: the characters start a run
    // of their own, in the run's format merged with format, which the
    // terminator shares. False, and nothing changed, where that run would go
    // on unchanged or where the last run does not hold both the last
    // character and the terminator.
    bool AppendNewRun(GMvTextAllocator* allocator, const wchar_t* text, unsigned length, const GMvTextFormat& format,
                      bool endsLine = false);
    // The same for a paragraph that holds only its terminator, in a run of
    // its own: the characters get exactly format, as appended text in an
    // empty paragraph does.
    bool FillEmptyLine(GMvTextAllocator* allocator, const wchar_t* text, unsigned length, const GMvTextFormat& format,
                       bool endsLine = false);
    void AppendPlainText(GMvTextAllocator* allocator, const wchar_t* text, unsigned length);
    void AppendPlainText(GMvTextAllocator* allocator, const char* utf8, unsigned byteLength);
    void SetText(GMvTextAllocator* allocator, const wchar_t* text, unsigned length = ~0u);
    void Remove(unsigned start, unsigned end);
    void Shrink(unsigned n);
    void Copy(GMvTextAllocator* allocator, const GMvTextParagraph& source, unsigned sourcePos, unsigned destPos,
              unsigned count);

    void SetTextFormat(GMvTextAllocator* allocator, const GMvTextFormat& format, unsigned start, unsigned end);
    GMvTextFormat GetTextFormat(unsigned start, unsigned end) const;
    void ClearTextFormat(unsigned start, unsigned end);
    GMvTextFormat* GetTextFormatPtr(unsigned pos) const;

    void SetFormat(const GMvTextParagraphFormat* format);
    void SetFormat(GMvTextAllocator* allocator, const GMvTextParagraphFormat& format);
    const GMvTextParagraphFormat* GetFormat() const { return pFormat.GetPtr(); }

    void AppendTermNull(GMvTextAllocator* allocator, const GMvTextFormat* format);
    void RemoveTermNull();
    void SetTermNullFormat();
    void Clear();
    // Has the next layout pass take this paragraph again though its text did not change.
    void MarkChanged() { Touch(); }

    FormatRunIterator GetIterator() const { return FormatRunIterator(FormatInfo, Text); }
    FormatRunIterator GetIteratorAt(unsigned pos) const { return FormatRunIterator(FormatInfo, Text, pos); }

private:
    void Touch() { ModCounter = uint16_t(ModCounter + 1); }

    TextBuffer Text;
    GPtr<GMvTextParagraphFormat> pFormat;
    FormatRunArray FormatInfo;
    unsigned StartIndex = 0;
    uint32_t UniqueId;
    uint16_t ModCounter = 0;
};
