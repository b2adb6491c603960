#include "movieplayer/textlayout/text_paragraph.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "movieplayer/kernel/utf8_util.h"

namespace {

const unsigned MaxChars = 0x3FFFFFFFu;

// The format characters in a run of format was get when format is set over
// them: a format that sets all that was sets is the merge itself.
GMvTextFormat* FormatOver(GMvTextAllocator* allocator, const GMvTextFormat* was, const GMvTextFormat& format)
{
    if (was && !was->MergeTakes(format)) return allocator->AllocateMergedTextFormat(*was, format);
    return allocator->AllocateTextFormat(format);
}

}  // namespace

// ---- text buffer ----

GMvTextParagraph::TextBuffer::TextBuffer(const TextBuffer& src, GMvTextAllocator* allocator)
{
    if (src.Size && Reserve(allocator, src.Size)) {
        std::memcpy(pText, src.pText, size_t(src.Size) * sizeof(wchar_t));
        Size = src.Size;
    }
}

unsigned GMvTextParagraph::TextBuffer::StrLen(const wchar_t* text)
{
    unsigned n = 0;
    if (text)
        while (text[n] != 0) ++n;
    return n;
}

int GMvTextParagraph::TextBuffer::StrChr(const wchar_t* text, unsigned count, wchar_t ch)
{
    for (unsigned i = 0; text && i < count; ++i)
        if (text[i] == ch) return int(i);
    return -1;
}

bool GMvTextParagraph::TextBuffer::Reserve(GMvTextAllocator* allocator, unsigned size)
{
    if (size <= Allocated) return true;
    if (size > MaxChars) return false;
    const unsigned bytes = size * unsigned(sizeof(wchar_t));
    void* p;
    if (pText) {
        p = GMemoryHeap::Realloc(pText, bytes);
    } else {
        GAllocDebugInfo info{324};
        GMemoryHeap* heap = allocator ? allocator->GetHeap() : GMemory::pGlobalHeap;
        p = heap ? heap->Alloc(bytes, &info) : nullptr;
    }
    if (!p) return false;
    pText = static_cast<wchar_t*>(p);
    Allocated = size;
    return true;
}

bool GMvTextParagraph::TextBuffer::Grow(GMvTextAllocator* allocator, unsigned size)
{
    if (size <= Allocated) return true;
    // Text typed or read a piece at a time gets half again the room it
    // needs, so a long paragraph is not copied once per piece. The first
    // storage fits exactly (a text set at once takes no slack), and an exact
    // fit is the fallback when the heap cannot give more.
    const unsigned slack = size / 2 > 32 ? size / 2 : 32;
    if (Allocated > 0 && size <= MaxChars - slack && Reserve(allocator, size + slack)) return true;
    return Reserve(allocator, size);
}

wchar_t* GMvTextParagraph::TextBuffer::CreatePosition(GMvTextAllocator* allocator, unsigned pos, unsigned count)
{
    if (pos > Size) pos = Size;
    if (count > MaxChars - Size || !Grow(allocator, Size + count)) return nullptr;
    std::memmove(pText + pos + count, pText + pos, size_t(Size - pos) * sizeof(wchar_t));
    Size += count;
    return pText + pos;
}

void GMvTextParagraph::TextBuffer::Remove(unsigned pos, unsigned count)
{
    if (pos >= Size) return;
    if (count < Size - pos) {
        std::memmove(pText + pos, pText + pos + count, size_t(Size - pos - count) * sizeof(wchar_t));
        Size -= count;
    } else {
        Size = pos;
    }
}

bool GMvTextParagraph::TextBuffer::SetString(GMvTextAllocator* allocator, const wchar_t* text, unsigned length)
{
    if (length == ~0u) length = StrLen(text);
    if (!text) length = 0;
    if (!Reserve(allocator, length)) return false;
    if (length) std::memcpy(pText, text, size_t(length) * sizeof(wchar_t));
    Size = length;
    return true;
}

bool GMvTextParagraph::TextBuffer::SetString(GMvTextAllocator* allocator, const char* utf8, unsigned length)
{
    if (!utf8) length = 0;
    if (length == ~0u) length = unsigned(GUTF8Util::GetLength(utf8, -1));
    // The decoder writes a terminator after the characters.
    if (length >= MaxChars || !Reserve(allocator, length + 1)) return false;
    Size = length ? unsigned(GUTF8Util::DecodeString(pText, utf8, int(length))) : 0;
    return true;
}

void GMvTextParagraph::TextBuffer::StripTrailingNull()
{
    if (Size > 0 && pText[Size - 1] == 0) --Size;
}

void GMvTextParagraph::TextBuffer::StripTrailingNewLines()
{
    const bool hasNull = Size > 0 && pText[Size - 1] == 0;
    const unsigned keep = hasNull ? 2 : 1;
    while (Size >= keep && (pText[Size - keep] == 10 || pText[Size - keep] == 13)) {
        pText[Size - keep] = 0;
        --Size;
    }
}

void GMvTextParagraph::TextBuffer::AppendTrailingNull(GMvTextAllocator* allocator)
{
    if (Size > 0 && Size < Allocated) {
        pText[Size++] = 0;
        return;
    }
    if (wchar_t* p = CreatePosition(allocator, Size, 1)) *p = 0;
}

void GMvTextParagraph::TextBuffer::Free(GMvTextAllocator*)
{
    GMemoryHeap::Free(pText);
    pText = nullptr;
    Size = Allocated = 0;
}

// ---- iterators ----

GMvTextParagraph::FormatRunIterator::FormatRunIterator(const FormatRunArray& runs, const TextBuffer& text)
    : pRuns(&runs), pText(&text)
{
}

GMvTextParagraph::FormatRunIterator::FormatRunIterator(const FormatRunArray& runs, const TextBuffer& text, unsigned pos)
    : pRuns(&runs), pText(&text)
{
    if (runs.IsEmpty()) return;
    RunIndex = unsigned(runs.FindNearestRangeIndex(int32_t(pos)));
    const auto& r = runs[RunIndex];
    if (r.Contains(int32_t(pos))) {
        CurTextIndex = unsigned(r.Index);
    } else if (r.Index < int32_t(pos)) {
        CurTextIndex = unsigned(r.NextIndex());
        ++RunIndex;
    }
}

const GMvTextParagraph::FormatRunView& GMvTextParagraph::FormatRunIterator::operator*()
{
    const unsigned size = pText->GetSize();
    if (RunIndex >= pRuns->Count()) {
        View.Index = CurTextIndex;
        View.Length = CurTextIndex < size ? size - CurTextIndex : 0;
        View.pFormat = nullptr;
    } else {
        const auto& r = (*pRuns)[RunIndex];
        if (unsigned(r.Index) <= CurTextIndex) {
            View.Index = unsigned(r.Index);
            View.Length = r.Length;
            View.pFormat = r.Data.GetPtr();
        } else {
            View.Index = CurTextIndex;
            View.Length = unsigned(r.Index) - CurTextIndex;
            View.pFormat = nullptr;
        }
    }
    View.pText = pText->GetCharPtrAt(View.Index);
    return View;
}

GMvTextParagraph::FormatRunIterator& GMvTextParagraph::FormatRunIterator::operator++()
{
    if (RunIndex >= pRuns->Count()) {
        CurTextIndex = pText->GetSize();
    } else {
        const auto& r = (*pRuns)[RunIndex];
        if (unsigned(r.Index) <= CurTextIndex) {
            CurTextIndex = unsigned(r.NextIndex());
            ++RunIndex;
        } else {
            CurTextIndex = unsigned(r.Index);
        }
    }
    return *this;
}

void GMvTextParagraph::FormatRunIterator::SetTextPos(unsigned pos)
{
    while (!IsFinished() && (**this).Index < pos) ++*this;
}

GMvTextParagraph::CharactersIterator::CharactersIterator(const GMvTextParagraph* paragraph)
    : pRuns(&paragraph->FormatInfo), pParagraph(paragraph)
{
}

GMvTextParagraph::CharactersIterator::CharactersIterator(const GMvTextParagraph* paragraph, unsigned pos)
    : pRuns(&paragraph->FormatInfo), pParagraph(paragraph), CurTextIndex(pos)
{
    if (pRuns->IsEmpty()) return;
    RunIndex = unsigned(pRuns->FindNearestRangeIndex(int32_t(pos)));
    const auto& r = (*pRuns)[RunIndex];
    if (!r.Contains(int32_t(pos)) && r.Index < int32_t(pos)) ++RunIndex;
}

const GMvTextParagraph::CharacterInfo& GMvTextParagraph::CharactersIterator::operator*()
{
    Info.Index = CurTextIndex;
    Info.pFormat = nullptr;
    if (CurTextIndex < pParagraph->Text.GetSize()) {
        Info.Character = *pParagraph->Text.GetCharPtrAt(CurTextIndex);
        if (RunIndex < pRuns->Count() && unsigned((*pRuns)[RunIndex].Index) <= CurTextIndex)
            Info.pFormat = (*pRuns)[RunIndex].Data.GetPtr();
    } else {
        Info.Character = 0;
    }
    return Info;
}

GMvTextParagraph::CharactersIterator& GMvTextParagraph::CharactersIterator::operator++()
{
    if (CurTextIndex < pParagraph->Text.GetSize()) {
        ++CurTextIndex;
        if (RunIndex < pRuns->Count() && CurTextIndex >= unsigned((*pRuns)[RunIndex].NextIndex())) ++RunIndex;
    } else {
        CurTextIndex = pParagraph->Text.GetSize();
    }
    return *this;
}

GMvTextParagraph::CharactersIterator& GMvTextParagraph::CharactersIterator::operator+=(unsigned n)
{
    while (n-- > 0) ++*this;
    return *this;
}

const wchar_t* GMvTextParagraph::CharactersIterator::GetRemainingTextPtr(unsigned* count) const
{
    const unsigned size = pParagraph->Text.GetSize();
    if (CurTextIndex >= size) {
        if (count) *count = 0;
        return nullptr;
    }
    if (count) *count = size - CurTextIndex;
    return pParagraph->Text.GetCharPtrAt(CurTextIndex);
}

// ---- paragraph ----

GMvTextParagraph::GMvTextParagraph(GMvTextAllocator* allocator) : UniqueId(allocator->AllocateParagraphId()) {}

GMvTextParagraph::GMvTextParagraph(const GMvTextParagraph& src, GMvTextAllocator* allocator)
    : Text(src.Text, allocator), StartIndex(src.StartIndex), UniqueId(allocator->AllocateParagraphId())
{
    // The copy shares nothing with the source's pools.
    const unsigned n = src.FormatInfo.Count();
    FormatInfo.Reserve(n + n / 4);
    for (unsigned i = 0; i < n; ++i) {
        const auto& r = src.FormatInfo[i];
        GPtr<GMvTextFormat> f;
        if (r.Data) f = GPtr<GMvTextFormat>::Adopt(allocator->AllocateTextFormat(*r.Data));
        FormatInfo.Append(GRangeData<GPtr<GMvTextFormat>>(r.Index, r.Length, f));
    }
    if (src.pFormat) pFormat = GPtr<GMvTextParagraphFormat>::Adopt(allocator->AllocateParagraphFormat(*src.pFormat));
}

wchar_t* GMvTextParagraph::CreatePosition(GMvTextAllocator* allocator, unsigned pos, unsigned count)
{
    if (count == 0) return nullptr;
    if (pos > Text.GetSize()) pos = Text.GetSize();
    wchar_t* p = Text.CreatePosition(allocator, pos, count);
    if (!p) return nullptr;
    FormatInfo.ExpandRange(int32_t(pos), count);
    Touch();
    return p;
}

void GMvTextParagraph::InsertString(GMvTextAllocator* allocator, const wchar_t* text, unsigned pos, unsigned length,
                                    GMvTextFormat* format)
{
    if (length == ~0u) length = TextBuffer::StrLen(text);
    if (length == 0 || !text) return;
    if (pos > Text.GetSize()) pos = Text.GetSize();
    wchar_t* p = CreatePosition(allocator, pos, length);
    if (!p) return;
    std::memcpy(p, text, size_t(length) * sizeof(wchar_t));
    if (format) FormatInfo.SetRange(int32_t(pos), length, GPtr<GMvTextFormat>(format));
    SetTermNullFormat();
    Touch();
}

bool GMvTextParagraph::AppendInLastRun(GMvTextAllocator* allocator, const wchar_t* text, unsigned length,
                                       const GMvTextFormat& format, bool endsLine)
{
    if (length == 0 || !text || !HasTermNull() || FormatInfo.IsEmpty()) return false;
    const unsigned end = GetLength();
    const auto& last = FormatInfo[FormatInfo.Count() - 1];
    // The run must hold the last character as well as the terminator.
    if (last.Index < 0 || unsigned(last.Index) >= end || unsigned(last.NextIndex()) != end + 1) return false;
    if (!last.Data || !last.Data->MergeKeeps(format)) return false;
    const unsigned added = endsLine ? length - 1 : length;
    wchar_t* p = added > 0 ? Text.CreatePosition(allocator, end, added) : Text.GetCharPtrAt(end);
    if (!p) return false;
    std::memcpy(p, text, size_t(length) * sizeof(wchar_t));
    FormatInfo[FormatInfo.Count() - 1].Length += added;
    Touch();
    return true;
}

bool GMvTextParagraph::AppendNewRun(GMvTextAllocator* allocator, const wchar_t* text, unsigned length,
                                    const GMvTextFormat& format, bool endsLine)
{
    if (length == 0 || !text || !HasTermNull() || FormatInfo.IsEmpty()) return false;
    const unsigned end = GetLength();
    const unsigned last = FormatInfo.Count() - 1;
    const int32_t runStart = FormatInfo[last].Index;
    if (runStart < 0 || unsigned(runStart) >= end || unsigned(FormatInfo[last].NextIndex()) != end + 1) return false;
    const GMvTextFormat* was = FormatInfo[last].Data.GetPtr();
    if (!was || was->MergeKeeps(format)) return false;
    GPtr<GMvTextFormat> f = GPtr<GMvTextFormat>::Adopt(FormatOver(allocator, was, format));
    if (!f) return false;
    const unsigned added = endsLine ? length - 1 : length;
    // The new run goes in first, so that a failure can leave everything as it was.
    const bool split = f.GetPtr() != was;
    if (split && !FormatInfo.Append(GRangeData<GPtr<GMvTextFormat>>(int32_t(end), added + 1, f))) return false;
    wchar_t* p = added > 0 ? Text.CreatePosition(allocator, end, added) : Text.GetCharPtrAt(end);
    if (!p) {
        if (split) FormatInfo.GetIteratorAt(int(last + 1)).Remove();
        return false;
    }
    std::memcpy(p, text, size_t(length) * sizeof(wchar_t));
    if (split)
        FormatInfo[last].Length = end - unsigned(runStart);
    else
        FormatInfo[last].Length += added;
    Touch();
    return true;
}

bool GMvTextParagraph::FillEmptyLine(GMvTextAllocator* allocator, const wchar_t* text, unsigned length,
                                     const GMvTextFormat& format, bool endsLine)
{
    if (length == 0 || !text || Text.GetSize() != 1 || !HasTermNull() || FormatInfo.Count() != 1) return false;
    const auto& only = FormatInfo[0];
    if (only.Index != 0 || only.Length != 1) return false;
    // The terminator's format serves when it is the one asked for (interned
    // formats are unique); images are never shared.
    GPtr<GMvTextFormat> f;
    if (only.Data && !format.IsImageDescSet() && !only.Data->IsImageDescSet() && *only.Data == format)
        f = only.Data;
    else
        f = GPtr<GMvTextFormat>::Adopt(allocator->AllocateTextFormat(format));
    if (!f) return false;
    const unsigned added = endsLine ? length - 1 : length;
    wchar_t* p = added > 0 ? Text.CreatePosition(allocator, 0, added) : Text.GetCharPtrAt(0);
    if (!p) return false;
    std::memcpy(p, text, size_t(length) * sizeof(wchar_t));
    auto& run = FormatInfo[0];
    run.Data = f;
    run.Length = Text.GetSize();
    Touch();
    return true;
}

void GMvTextParagraph::AppendPlainText(GMvTextAllocator* allocator, const wchar_t* text, unsigned length)
{
    if (length == ~0u) length = TextBuffer::StrLen(text);
    if (length == 0 || !text) return;
    wchar_t* p = CreatePosition(allocator, GetLength(), length);
    if (p) std::memcpy(p, text, size_t(length) * sizeof(wchar_t));
}

void GMvTextParagraph::AppendPlainText(GMvTextAllocator* allocator, const char* utf8, unsigned byteLength)
{
    if (byteLength == 0 || !utf8) return;
    const int n = GUTF8Util::GetLength(utf8, byteLength == ~0u ? -1 : int(byteLength));
    if (n <= 0) return;
    wchar_t* p = CreatePosition(allocator, GetLength(), unsigned(n));
    if (!p) return;
    // Decoded in place: the room has no slot for a decoder's terminator.
    const char* cur = utf8;
    const char* end = byteLength == ~0u ? nullptr : utf8 + byteLength;
    for (int i = 0; i < n; ++i) {
        const uint32_t c = GUTF8Util::DecodeNextCharBounded(&cur, end);
        p[i] = wchar_t(c >= 0xFFFF ? 0xFFFD : c);
    }
}

void GMvTextParagraph::SetText(GMvTextAllocator* allocator, const wchar_t* text, unsigned length)
{
    if (length != ~0u && text) {
        for (unsigned i = length; i-- > 0;)
            if (text[i] == 0) {
                length = i;
                break;
            }
    }
    Text.SetString(allocator, text, length);
    Touch();
}

void GMvTextParagraph::Remove(unsigned start, unsigned end)
{
    const unsigned size = Text.GetSize();
    if (start >= size || start == end) return;
    const unsigned count = (end == ~0u || end > size) ? size - start : (end > start ? end - start : 0);
    if (count == 0) return;
    Text.Remove(start, count);
    FormatInfo.RemoveRange(int32_t(start), int32_t(count));
    SetTermNullFormat();
    Touch();
}

void GMvTextParagraph::Shrink(unsigned n)
{
    const unsigned size = Text.GetSize();
    const unsigned m = std::min<unsigned>(n, size);
    Remove(size - m, size);
}

void GMvTextParagraph::Copy(GMvTextAllocator* allocator, const GMvTextParagraph& source, unsigned sourcePos,
                            unsigned destPos, unsigned count)
{
    // A copy from itself would read storage that the insertion moves.
    if (count == 0 || &source == this || sourcePos >= source.Text.GetSize()) return;
    count = std::min<unsigned>(count, source.Text.GetSize() - sourcePos);
    if (destPos > Text.GetSize()) destPos = Text.GetSize();
    InsertString(allocator, source.Text.GetCharPtrAt(sourcePos), destPos, count, nullptr);
    unsigned remaining = count;
    for (FormatRunIterator it = source.GetIteratorAt(sourcePos); remaining > 0 && !it.IsFinished(); ++it) {
        const FormatRunView& piece = *it;
        unsigned offset = 0, length = piece.Length;
        if (piece.Index >= sourcePos) {
            offset = piece.Index - sourcePos;
        } else {
            const unsigned skip = sourcePos - piece.Index;
            length = length > skip ? length - skip : 0;
        }
        const unsigned n = std::min<unsigned>(remaining, length);
        if (piece.pFormat && n > 0) {
            GPtr<GMvTextFormat> f = GPtr<GMvTextFormat>::Adopt(allocator->AllocateTextFormat(*piece.pFormat));
            if (f) FormatInfo.SetRange(int32_t(destPos + offset), n, f);
        }
        remaining -= n;
    }
    SetTermNullFormat();
    Touch();
}

namespace {

// One covered part of a stretch walk, taken before the runs change.
struct Stretch {
    unsigned Begin, Length;
    GPtr<GMvTextFormat> Format;
};

}  // namespace

void GMvTextParagraph::SetTextFormat(GMvTextAllocator* allocator, const GMvTextFormat& format, unsigned start,
                                     unsigned end)
{
    if (end < start) end = start;
    unsigned count = end == ~0u ? 0x7FFFFFFFu : end - start;
    // Mostly one stretch: it is kept aside, and only later ones need the heap.
    Stretch first{0, 0, GPtr<GMvTextFormat>()};
    GArray<Stretch> more;
    for (FormatRunIterator it = GetIteratorAt(start); count > 0 && !it.IsFinished();) {
        const FormatRunView piece = *it;
        const unsigned begin = piece.Index > start ? piece.Index : start;
        const unsigned n = std::min<unsigned>(count, piece.End() > begin ? piece.End() - begin : 0);
        // A run whose format the merge leaves as it is keeps its interned
        // format: the pool would hand the same one back.
        if (n > 0 && !(piece.pFormat && piece.pFormat->MergeKeeps(format))) {
            GPtr<GMvTextFormat> f = GPtr<GMvTextFormat>::Adopt(FormatOver(allocator, piece.pFormat, format));
            if (first.Length == 0)
                first = Stretch{begin, n, std::move(f)};
            else
                more.PushBack(Stretch{begin, n, std::move(f)});
        }
        it.SetTextPos(piece.End());
        count -= n;
        if (n == 0) break;
    }
    if (first.Format) FormatInfo.SetRange(int32_t(first.Begin), first.Length, first.Format);
    for (const Stretch& s : more)
        if (s.Format) FormatInfo.SetRange(int32_t(s.Begin), s.Length, s.Format);
    Touch();
}

GMvTextFormat GMvTextParagraph::GetTextFormat(unsigned start, unsigned end) const
{
    GMvTextFormat result(GMemoryHeap::GetAllocHeap(this));
    if (end < start) end = start;
    unsigned count = end == ~0u ? 0x7FFFFFFFu : end - start;
    bool first = true;
    for (FormatRunIterator it = GetIteratorAt(start); count > 0 && !it.IsFinished(); ++it) {
        const FormatRunView& piece = *it;
        if (piece.pFormat) {
            if (first)
                result = *piece.pFormat;
            else
                result = piece.pFormat->Intersection(result);
            first = false;
        }
        const unsigned begin = piece.Index > start ? piece.Index : start;
        const unsigned n = piece.End() > begin ? piece.End() - begin : 0;
        count = n >= count ? 0 : count - n;
    }
    return result;
}

void GMvTextParagraph::ClearTextFormat(unsigned start, unsigned end)
{
    if (end < start) end = start;
    unsigned count = end == ~0u ? 0x7FFFFFFFu : end - start;
    GArray<Stretch> parts;
    for (FormatRunIterator it = GetIteratorAt(start); count > 0 && !it.IsFinished();) {
        const FormatRunView piece = *it;
        const unsigned begin = piece.Index > start ? piece.Index : start;
        const unsigned n = std::min<unsigned>(count, piece.End() > begin ? piece.End() - begin : 0);
        if (n > 0) parts.PushBack(Stretch{begin, n, GPtr<GMvTextFormat>()});
        it.SetTextPos(piece.End());
        count -= n;
        if (n == 0) break;
    }
    for (const Stretch& s : parts) FormatInfo.ClearRange(int32_t(s.Begin), int32_t(s.Length));
    Touch();
}

GMvTextFormat* GMvTextParagraph::GetTextFormatPtr(unsigned pos) const
{
    FormatRunIterator it = GetIteratorAt(pos);
    if (it.IsFinished()) return nullptr;
    const FormatRunView& piece = *it;
    return piece.Index <= pos && pos < piece.End() ? piece.pFormat : nullptr;
}

void GMvTextParagraph::SetFormat(const GMvTextParagraphFormat* format)
{
    pFormat = const_cast<GMvTextParagraphFormat*>(format);
    Touch();
}

void GMvTextParagraph::SetFormat(GMvTextAllocator* allocator, const GMvTextParagraphFormat& format)
{
    GMvTextParagraphFormat* f = pFormat ? allocator->AllocateParagraphFormat(pFormat->Merge(format))
                                        : allocator->AllocateParagraphFormat(format);
    if (f) pFormat = GPtr<GMvTextParagraphFormat>::Adopt(f);
    Touch();
}

void GMvTextParagraph::AppendTermNull(GMvTextAllocator* allocator, const GMvTextFormat* format)
{
    if (HasTermNull()) return;
    const unsigned pos = GetLength();
    const bool noRuns = FormatInfo.IsEmpty();
    wchar_t* p = CreatePosition(allocator, pos, 1);
    if (!p) return;
    *p = 0;
    if (noRuns && format) {
        GPtr<GMvTextFormat> f = GPtr<GMvTextFormat>::Adopt(allocator->AllocateTextFormat(*format));
        if (f) FormatInfo.SetRange(int32_t(pos), 1, f);
    }
}

void GMvTextParagraph::RemoveTermNull()
{
    if (!HasTermNull()) return;
    FormatInfo.RemoveRange(int32_t(GetLength()), 1);
    Text.StripTrailingNull();
    Touch();
}

void GMvTextParagraph::SetTermNullFormat()
{
    if (!HasTermNull()) return;
    const unsigned n = GetLength();
    FormatInfo.ExpandRange(int32_t(n), 1);
    FormatInfo.RemoveRange(int32_t(n + 1), 1);
}

void GMvTextParagraph::Clear()
{
    Text.Remove(0, Text.GetSize());
    FormatInfo.RemoveAll();
    Touch();
}

// ---- allocator: paragraphs ----

GMvTextParagraph* GMvTextAllocator::AllocateParagraph()
{
    return new (pHeap) GMvTextParagraph(this);
}

GMvTextParagraph* GMvTextAllocator::AllocateParagraph(const GMvTextParagraph& src)
{
    return new (pHeap) GMvTextParagraph(src, this);
}
