#include "movieplayer/textlayout/styled_text.h"

#include <algorithm>
#include <cstring>

#include "movieplayer/kernel/algorithm.h"

namespace {

bool IsNewLine(wchar_t c)
{
    return c == 10 || c == 13;
}

const wchar_t EmptyWide[] = {0};

// What goes into one paragraph: the characters up to and including the first
// newline, else up to a 0 or the end. Zero tells that a 0 ended the piece.
struct LinePiece {
    unsigned Length = 0;
    bool NewLine = false;
    bool Zero = false;
};

LinePiece ScanLinePiece(const wchar_t* p, unsigned remaining)
{
    LinePiece piece;
    while (piece.Length < remaining) {
        const wchar_t c = p[piece.Length];
        if (c == 0) {
            piece.Zero = true;
            break;
        }
        ++piece.Length;
        if (IsNewLine(c)) {
            piece.NewLine = true;
            break;
        }
    }
    return piece;
}

}  // namespace

GMemoryHeap* GMvStyledText::OwnHeap() const
{
    GMemoryHeap* heap = GMemoryHeap::GetAllocHeap(this);
    return heap ? heap : GMemory::pGlobalHeap;
}

GMvStyledText::GMvStyledText()
{
    GMemoryHeap* heap = OwnHeap();
    pDefaultParagraphFormat = GPtr<GMvTextParagraphFormat>::Adopt(new (heap) GMvTextParagraphFormat);
    pDefaultTextFormat = GPtr<GMvTextFormat>::Adopt(new (heap) GMvTextFormat(heap));
}

GMvStyledText::GMvStyledText(GMvTextAllocator* allocator) : GMvStyledText()
{
    if (!allocator) return;
    pAllocator = allocator;
    pDefaultParagraphFormat =
        GPtr<GMvTextParagraphFormat>::Adopt(allocator->AllocateParagraphFormat(GMvTextParagraphFormat()));
    pDefaultTextFormat = GPtr<GMvTextFormat>::Adopt(allocator->AllocateTextFormat(allocator->GetEmptyTextFormat()));
}

GMvStyledText::~GMvStyledText()
{
    Clear();
    pDefaultTextFormat = nullptr;
    pDefaultParagraphFormat = nullptr;
}

GMvTextAllocator* GMvStyledText::GetAllocator()
{
    if (!pAllocator) {
        GMemoryHeap* heap = OwnHeap();
        pAllocator = GPtr<GMvTextAllocator>::Adopt(new (heap) GMvTextAllocator(heap));
    }
    return pAllocator.GetPtr();
}

unsigned GMvStyledText::GetLength() const
{
    const GMvTextParagraph* last = GetLastParagraph();
    return last ? last->GetStartIndex() + last->GetLength() : 0;
}

int GMvStyledText::GetParagraphByIndex(unsigned pos, unsigned* indexInParagraph) const
{
    // The first paragraph that does not lie wholly before pos.
    const unsigned i = G_LowerBound(Paragraphs, pos, [](const GMvTextParagraph* p, unsigned at) {
        const bool inside = at >= p->GetStartIndex() && at < p->GetNextIndex();
        return !inside && p->GetStartIndex() < at;
    });
    if (i >= Paragraphs.GetSize()) return -1;
    const GMvTextParagraph* p = Paragraphs[i];
    if (!((pos >= p->GetStartIndex() && pos < p->GetNextIndex()) || pos == p->GetStartIndex())) return -1;
    if (indexInParagraph) *indexInParagraph = pos - p->GetStartIndex();
    return int(i);
}

int GMvStyledText::GetNearestParagraphByIndex(unsigned pos, unsigned* indexInParagraph) const
{
    if (Paragraphs.IsEmpty()) return -1;
    unsigned i = G_LowerBound(Paragraphs, pos, [](const GMvTextParagraph* p, unsigned at) {
        const bool inside = at >= p->GetStartIndex() && at < p->GetNextIndex();
        return !inside && p->GetStartIndex() < at;
    });
    if (i >= Paragraphs.GetSize()) i = Paragraphs.GetSize() - 1;
    if (indexInParagraph) {
        const unsigned start = Paragraphs[i]->GetStartIndex();
        *indexInParagraph = pos > start ? pos - start : 0;
    }
    return int(i);
}

void GMvStyledText::UpdateStartsFrom(unsigned index)
{
    unsigned running = 0;
    if (index > 0 && index <= Paragraphs.GetSize()) running = Paragraphs[index - 1]->GetNextIndex();
    for (unsigned k = index; k < Paragraphs.GetSize(); ++k) {
        Paragraphs[k]->SetStartIndex(running);
        running += Paragraphs[k]->GetSize();
    }
}

// ---- paragraph array ----

GMvTextParagraph* GMvStyledText::InsertParagraphSharing(unsigned index, const GMvTextParagraphFormat* pf)
{
    if (index > Paragraphs.GetSize()) index = Paragraphs.GetSize();
    GMvTextParagraph* p = GetAllocator()->AllocateParagraph();
    if (!p) return nullptr;
    if (!Paragraphs.InsertAt(index, p)) {
        DestroyParagraph(p);
        return nullptr;
    }
    const GMvTextParagraph* prev = index > 0 ? Paragraphs[index - 1] : nullptr;
    p->SetStartIndex(prev ? prev->GetStartIndex() + prev->GetLength() : 0);
    if (pf) p->SetFormat(pf);
    return p;
}

GMvTextParagraph* GMvStyledText::AppendNewParagraph(const GMvTextParagraphFormat* pf)
{
    return InsertNewParagraph(Paragraphs.GetSize(), pf);
}

GMvTextParagraph* GMvStyledText::InsertNewParagraph(unsigned index, const GMvTextParagraphFormat* pf)
{
    GMvTextParagraph* p = InsertParagraphSharing(index, nullptr);
    if (!p) return nullptr;
    const GMvTextParagraphFormat* f = pf ? pf : pDefaultParagraphFormat.GetPtr();
    if (f) p->SetFormat(GetAllocator(), *f);
    return p;
}

GMvTextParagraph* GMvStyledText::AppendCopyOfParagraph(const GMvTextParagraph& src)
{
    return InsertCopyOfParagraph(Paragraphs.GetSize(), src);
}

GMvTextParagraph* GMvStyledText::InsertCopyOfParagraph(unsigned index, const GMvTextParagraph& src)
{
    if (index > Paragraphs.GetSize()) index = Paragraphs.GetSize();
    GMvTextParagraph* p = GetAllocator()->AllocateParagraph(src);
    if (!p) return nullptr;
    if (!Paragraphs.InsertAt(index, p)) {
        DestroyParagraph(p);
        return nullptr;
    }
    const GMvTextParagraph* prev = index > 0 ? Paragraphs[index - 1] : nullptr;
    p->SetStartIndex(prev ? prev->GetStartIndex() + prev->GetLength() : 0);
    return p;
}

void GMvStyledText::DestroyParagraph(GMvTextParagraph* p)
{
    p->GetTextBuffer().Free(pAllocator.GetPtr());
    delete p;
}

void GMvStyledText::RemoveParagraph(unsigned index)
{
    if (index >= Paragraphs.GetSize()) return;
    GMvTextParagraph* p = Paragraphs[index];
    OnParagraphRemoving(*p);
    Paragraphs.RemoveAt(index);
    DestroyParagraph(p);
}

void GMvStyledText::EnsureTermNull()
{
    if (Paragraphs.IsEmpty()) AppendNewParagraph(nullptr);
    GMvTextParagraph* last = GetLastParagraph();
    if (last && !last->HasNewLine()) last->AppendTermNull(GetAllocator(), pDefaultTextFormat.GetPtr());
}

void GMvStyledText::Clear()
{
    for (GMvTextParagraph* p : Paragraphs) DestroyParagraph(p);
    Paragraphs.Clear();
    RTFlags = uint8_t(RTFlags & ~Flags_MayHaveUrl);
}

// ---- plain text ----

void GMvStyledText::SetText(const wchar_t* text, unsigned length)
{
    Clear();
    AppendString(text, length, NLP_ReplaceCRLF);
}

void GMvStyledText::SetText(const char* utf8, unsigned byteLength)
{
    Clear();
    AppendString(utf8, byteLength, NLP_ReplaceCRLF);
}

unsigned GMvStyledText::InsertString(const wchar_t* text, unsigned pos, unsigned length, NewLinePolicy policy,
                                     const GMvTextFormat* tf, const GMvTextParagraphFormat* pf)
{
    if (!text) text = EmptyWide;
    if (length == NoPosition) length = GMvTextParagraph::TextBuffer::StrLen(text);
    if (length == 0) return 0;
    const unsigned total = GetLength();
    if (pos > total) pos = total;
    OnTextInserting(pos, length, text);
    GMvTextAllocator* alloc = GetAllocator();
    if (!tf) tf = pDefaultTextFormat.GetPtr();
    if (!pf) pf = pDefaultParagraphFormat.GetPtr();
    // Runs hold interned formats only.
    GPtr<GMvTextFormat> format = GPtr<GMvTextFormat>::Adopt(alloc->AllocateTextFormat(*tf));
    const wchar_t separator = GetSeparator();

    unsigned index = 0;
    int current = GetNearestParagraphByIndex(pos, &index);
    unsigned running = current >= 0 ? Paragraphs[unsigned(current)]->GetStartIndex() : 0;
    unsigned stored = 0, remaining = length;
    const wchar_t* p = text;
    bool previousEndedWithCR = false;
    while (remaining > 0) {
        if (current < 0 || unsigned(current) >= Paragraphs.GetSize()) {
            if (!AppendNewParagraph(pf)) break;
            current = int(Paragraphs.GetSize()) - 1;
            index = 0;
        }
        GMvTextParagraph* para = Paragraphs[unsigned(current)];
        if (para->GetLength() == 0 && pf) para->SetFormat(alloc, *pf);
        if (policy == NLP_CompressCRLF && previousEndedWithCR && *p == 10) {
            ++p;
            --remaining;
            previousEndedWithCR = false;
            continue;
        }

        const LinePiece piece = ScanLinePiece(p, remaining);
        const unsigned n = piece.Length;
        const bool newline = piece.NewLine, zero = piece.Zero;
        if (n == 0) break;
        if (index > para->GetSize()) index = para->GetSize();
        if (!newline) {
            para->InsertString(alloc, p, index, n, format.GetPtr());
        } else {
            // Split: the tail from the insertion point moves to a new paragraph
            // that shares this paragraph's format.
            const unsigned tail = para->GetSize() - index;
            GMvTextParagraph* next = InsertParagraphSharing(unsigned(current) + 1, para->GetFormat());
            if (!next) break;
            next->Copy(alloc, *para, index, 0, tail);
            para->InsertString(alloc, p, index, n, format.GetPtr());
            if (wchar_t* nl = para->GetTextBuffer().GetCharPtrAt(index + n - 1)) *nl = separator;
            para->Shrink(tail);
            previousEndedWithCR = p[n - 1] == 13;
        }
        stored += n;
        p += n;
        remaining -= n;
        para->SetStartIndex(running);
        running += para->GetSize();
        index = 0;
        ++current;
        if (zero) break;
    }
    if (current >= 0 && unsigned(current) < Paragraphs.GetSize()) {
        for (unsigned k = unsigned(current); k < Paragraphs.GetSize(); ++k) {
            Paragraphs[k]->SetStartIndex(running);
            running += Paragraphs[k]->GetSize();
        }
    }
    EnsureTermNull();
    if (tf->IsUrlSet()) RTFlags |= Flags_MayHaveUrl;
    return stored;
}

unsigned GMvStyledText::AppendString(const wchar_t* text, unsigned length, NewLinePolicy policy,
                                     const GMvTextFormat* tf, const GMvTextParagraphFormat* pf)
{
    if (!text) text = EmptyWide;
    if (length == NoPosition) length = GMvTextParagraph::TextBuffer::StrLen(text);
    const GMvTextParagraph* last = GetLastParagraph();
    OnTextInserting(last ? last->GetStartIndex() : 0, length, text);
    return AppendChars(text, length, policy, tf, pf, true);
}

unsigned GMvStyledText::AppendString(const char* utf8, unsigned byteLength, NewLinePolicy policy,
                                     const GMvTextFormat* tf, const GMvTextParagraphFormat* pf)
{
    if (!utf8) utf8 = "";
    if (byteLength == NoPosition) byteLength = unsigned(std::strlen(utf8));
    const GMvTextParagraph* last = GetLastParagraph();
    OnTextInserting(last ? last->GetStartIndex() : 0, byteLength, utf8);
    // Decoded up front: at most one character per byte, bounded by the input;
    // on the text's heap, where a long text counts against its owner's limit.
    GArrayDH<wchar_t> wide(OwnHeap());
    if (!wide.Resize(byteLength + 1)) return 0;
    const char* cur = utf8;
    const char* end = utf8 + byteLength;
    unsigned n = 0;
    while (cur < end) {
        const uint32_t c = GUTF8Util::DecodeNextCharBounded(&cur, end);
        if (c == 0) break;
        wide[n++] = wchar_t(c >= 0xFFFF ? 0xFFFD : c);
    }
    wide[n] = 0;
    return AppendChars(wide.GetDataPtr(), n, policy, tf, pf, false);
}

unsigned GMvStyledText::AppendChars(const wchar_t* text, unsigned length, NewLinePolicy policy, const GMvTextFormat* tf,
                                    const GMvTextParagraphFormat* pf, bool mergeParagraphFormat)
{
    GMvTextAllocator* alloc = GetAllocator();
    if (!tf) tf = pDefaultTextFormat.GetPtr();
    if (!pf) pf = pDefaultParagraphFormat.GetPtr();
    const wchar_t separator = GetSeparator();
    unsigned stored = 0, remaining = length;
    const wchar_t* p = text;
    bool first = true, previousEndedWithCR = false, endedWithNewLine = false;
    while (remaining > 0) {
        if (policy == NLP_CompressCRLF && previousEndedWithCR && *p == 10) {
            ++p;
            --remaining;
            previousEndedWithCR = false;
            continue;
        }
        const LinePiece piece = ScanLinePiece(p, remaining);
        const unsigned n = piece.Length;
        const bool newline = piece.NewLine, zero = piece.Zero;
        if (n == 0) break;
        // Most pieces read from markup lengthen the last run or start one
        // at the end.
        GMvTextParagraph* last = first ? GetLastParagraph() : nullptr;
        const unsigned lastEnd = last ? last->GetLength() : 0;
        bool appended = false;
        if (last && lastEnd > 0) {
            appended =
                last->AppendInLastRun(alloc, p, n, *tf, newline) || last->AppendNewRun(alloc, p, n, *tf, newline);
        } else if (last && last->FillEmptyLine(alloc, p, n, *tf, newline)) {
            appended = true;
            if (mergeParagraphFormat && pf) last->SetFormat(alloc, *pf);
        }
        if (appended) {
            if (newline) *last->GetTextBuffer().GetCharPtrAt(lastEnd + n - 1) = separator;
            first = false;
            previousEndedWithCR = newline && p[n - 1] == 13;
            endedWithNewLine = newline;
            stored += n;
            p += n;
            remaining -= n;
            if (zero) break;
            continue;
        }
        GMvTextParagraph* para = nullptr;
        if (first && !Paragraphs.IsEmpty()) {
            para = GetLastParagraph();
            para->RemoveTermNull();
            if (mergeParagraphFormat && para->GetLength() == 0 && pf) para->SetFormat(alloc, *pf);
        } else {
            para = AppendNewParagraph(pf);
            if (!para) break;
        }
        first = false;
        const unsigned oldEnd = para->GetLength();
        // The last piece leaves room for the terminator that follows it.
        if (!newline) para->GetTextBuffer().Grow(alloc, oldEnd + n + 1);
        wchar_t* room = para->CreatePosition(alloc, oldEnd, n);
        if (!room) break;
        std::memcpy(room, p, size_t(n) * sizeof(wchar_t));
        if (newline) room[n - 1] = separator;
        // Appended characters keep what the preceding character has and tf
        // does not set; in a new paragraph they get exactly tf.
        para->SetTextFormat(alloc, *tf, oldEnd, oldEnd + n);
        previousEndedWithCR = newline && p[n - 1] == 13;
        endedWithNewLine = newline;
        stored += n;
        p += n;
        remaining -= n;
        if (zero) break;
    }
    if (endedWithNewLine || Paragraphs.IsEmpty()) AppendNewParagraph(pf);
    if (GMvTextParagraph* last = GetLastParagraph()) {
        if (last->HasNewLine()) last = AppendNewParagraph(pf);
        if (last) last->AppendTermNull(alloc, tf);
    }
    if (tf->IsUrlSet()) RTFlags |= Flags_MayHaveUrl;
    return stored;
}

// ---- styled text ----

unsigned GMvStyledText::InsertStyledText(const GMvStyledText& source, unsigned pos, unsigned length)
{
    const unsigned sourceLength = source.GetLength();
    const unsigned c = length == NoPosition ? sourceLength : std::min<unsigned>(sourceLength, length);
    if (c == 0 || source.Paragraphs.IsEmpty()) return 0;
    OnTextInserting(pos, c, "");
    GMvTextAllocator* alloc = GetAllocator();
    const unsigned total = GetLength();
    if (pos > total) pos = total;
    unsigned index = 0;
    int current = GetNearestParagraphByIndex(pos, &index);
    if (current < 0) {
        if (!AppendNewParagraph(nullptr)) return 0;
        current = 0;
        index = 0;
    }
    GMvTextParagraph* target = Paragraphs[unsigned(current)];
    if (index > target->GetSize()) index = target->GetSize();
    const GMvTextParagraph* first = source.Paragraphs[0];
    if (!first->HasNewLine() || c < first->GetSize()) {
        target->Copy(alloc, *first, 0, index, c);
        if (index == 0 && first->GetFormat()) target->SetFormat(alloc, *first->GetFormat());
    } else {
        const unsigned tailLength = target->GetSize() - index;
        GMvTextParagraph* tail = InsertParagraphSharing(unsigned(current) + 1, target->GetFormat());
        if (!tail) return 0;
        tail->Copy(alloc, *target, index, 0, tailLength);
        target->Copy(alloc, *first, 0, index, first->GetSize());
        if (index == 0 && first->GetFormat()) target->SetFormat(alloc, *first->GetFormat());
        target->Shrink(tailLength);
        unsigned remaining = c - first->GetSize();
        unsigned insertAt = unsigned(current) + 1;
        for (unsigned k = 1; k < source.Paragraphs.GetSize() && remaining > 0; ++k) {
            const GMvTextParagraph* sp = source.Paragraphs[k];
            const bool lastWithoutNewLine = k + 1 == source.Paragraphs.GetSize() && !sp->HasNewLine();
            if (remaining < sp->GetLength() || (lastWithoutNewLine && remaining == sp->GetLength())) {
                GMvTextParagraph* into = Paragraphs[insertAt];
                into->Copy(alloc, *sp, 0, 0, remaining);
                if (sp->GetFormat()) into->SetFormat(alloc, *sp->GetFormat());
                remaining = 0;
                break;
            }
            if (!InsertCopyOfParagraph(insertAt, *sp)) break;
            ++insertAt;
            remaining -= std::min<unsigned>(remaining, sp->GetSize());
        }
    }
    UpdateStartsFrom(unsigned(current));
    EnsureTermNull();
    if (source.RTFlags & Flags_MayHaveUrl) RTFlags |= Flags_MayHaveUrl;
    return c;
}

void GMvStyledText::Remove(unsigned pos, unsigned length)
{
    if (length == NoPosition) length = GetLength();
    OnTextRemoving(pos, length);
    unsigned index = 0;
    const int found = GetParagraphByIndex(pos, &index);
    if (found < 0 || length == 0) return;
    const unsigned i = unsigned(found);
    GMvTextAllocator* alloc = GetAllocator();
    GMvTextParagraph* para = Paragraphs[i];
    const unsigned n = std::min<unsigned>(para->GetSize() - index, length);
    const bool lostNewLine = para->HasNewLine() && index + n == para->GetSize();
    para->Remove(index, index + n);
    unsigned remaining = length - n;
    while (i + 1 < Paragraphs.GetSize()) {
        GMvTextParagraph* next = Paragraphs[i + 1];
        if (remaining > 0 && next->GetSize() <= remaining) {
            remaining -= next->GetSize();
            RemoveParagraph(i + 1);
            continue;
        }
        if (remaining > 0 || lostNewLine) {
            // The rest of the next line joins this one, which keeps its format.
            para->Copy(alloc, *next, remaining, para->GetSize(), next->GetSize() - remaining);
            RemoveParagraph(i + 1);
        }
        break;
    }
    if (i + 1 < Paragraphs.GetSize() && Paragraphs[i + 1]->GetSize() == 0) RemoveParagraph(i + 1);
    UpdateStartsFrom(i);
    EnsureTermNull();
}

void GMvStyledText::CopyStyledText(GMvStyledText* dest, unsigned start, unsigned end) const
{
    if (!dest || dest == this) return;
    if (end == NoPosition) end = GetLength();
    const unsigned n = end > start ? end - start : 0;
    dest->Clear();
    dest->OnTextInserting(start, n, "");
    unsigned index = 0;
    const int found = GetParagraphByIndex(start, &index);
    unsigned remaining = n;
    if (found >= 0 && remaining > 0) {
        unsigned k = unsigned(found);
        GMvTextAllocator* destAlloc = dest->GetAllocator();
        if (index > 0) {
            const GMvTextParagraph* p = Paragraphs[k];
            const unsigned take = std::min<unsigned>(remaining, p->GetLength() > index ? p->GetLength() - index : 0);
            if (GMvTextParagraph* d = dest->AppendNewParagraph(p->GetFormat())) d->Copy(destAlloc, *p, index, 0, take);
            remaining -= take;
            ++k;
        }
        for (; k < Paragraphs.GetSize() && remaining > 0; ++k) {
            const GMvTextParagraph* p = Paragraphs[k];
            if (p->GetLength() > remaining) {
                if (GMvTextParagraph* d = dest->AppendNewParagraph(p->GetFormat()))
                    d->Copy(destAlloc, *p, 0, 0, remaining);
                remaining = 0;
                break;
            }
            dest->AppendCopyOfParagraph(*p);
            remaining -= p->GetLength();
        }
    }
    dest->UpdateStartsFrom(0);
    if (GMvTextParagraph* last = dest->GetLastParagraph())
        if (last->HasNewLine()) dest->AppendNewParagraph(last->GetFormat());
    dest->EnsureTermNull();
    if (RTFlags & Flags_MayHaveUrl) dest->RTFlags |= Flags_MayHaveUrl;
}

GMvStyledText* GMvStyledText::CopyStyledText(unsigned start, unsigned end)
{
    GMvTextAllocator* alloc = GetAllocator();
    GMvStyledText* copy = new (alloc->GetHeap()) GMvStyledText(alloc);
    if (copy) CopyStyledText(copy, start, end);
    return copy;
}

// ---- formats of stretches ----

void GMvStyledText::SetTextFormat(const GMvTextFormat& format, unsigned start, unsigned end)
{
    unsigned index = 0;
    const int found = GetParagraphByIndex(start, &index);
    if (found < 0) return;
    GMvTextAllocator* alloc = GetAllocator();
    unsigned count = end == NoPosition ? 0x7FFFFFFFu : (end > start ? end - start : 0);
    for (unsigned k = unsigned(found); k < Paragraphs.GetSize(); ++k) {
        GMvTextParagraph* p = Paragraphs[k];
        const unsigned length = p->GetLength();
        unsigned localEnd = index + count < index ? length : std::min<unsigned>(index + count, length);
        if (localEnd < index) localEnd = index;
        const unsigned charged = localEnd - index;
        if (localEnd == length && p->HasTermNull()) ++localEnd;
        p->SetTextFormat(alloc, format, index, localEnd);
        count -= std::min<unsigned>(count, charged);
        index = 0;
    }
    if (format.IsUrlSet()) RTFlags |= Flags_MayHaveUrl;
}

void GMvStyledText::ClearTextFormat(unsigned start, unsigned end)
{
    unsigned index = 0;
    const int found = GetParagraphByIndex(start, &index);
    if (found < 0) return;
    unsigned count = end == NoPosition ? 0x7FFFFFFFu : (end > start ? end - start : 0);
    for (unsigned k = unsigned(found); k < Paragraphs.GetSize(); ++k) {
        GMvTextParagraph* p = Paragraphs[k];
        const unsigned length = p->GetLength();
        unsigned localEnd = index + count < index ? length : std::min<unsigned>(index + count, length);
        if (localEnd < index) localEnd = index;
        const unsigned charged = localEnd - index;
        if (localEnd == length && p->HasTermNull()) ++localEnd;
        p->ClearTextFormat(index, localEnd);
        count -= std::min<unsigned>(count, charged);
        index = 0;
    }
}

void GMvStyledText::SetParagraphFormat(const GMvTextParagraphFormat& format, unsigned start, unsigned end)
{
    unsigned index = 0;
    const int found = GetParagraphByIndex(start, &index);
    if (found < 0) return;
    GMvTextAllocator* alloc = GetAllocator();
    unsigned count = end == NoPosition ? 0x7FFFFFFFu : (end > start ? end - start : 0);
    for (unsigned k = unsigned(found); k < Paragraphs.GetSize(); ++k) {
        GMvTextParagraph* p = Paragraphs[k];
        if (index == 0) p->SetFormat(alloc, format);
        if (count == 0) break;
        const unsigned inStretch = p->GetLength() > index ? p->GetLength() - index : 0;
        count -= std::min<unsigned>(count, inStretch);
        index = 0;
    }
}

void GMvStyledText::GetTextAndParagraphFormat(GMvTextFormat* tf, GMvTextParagraphFormat* pf, unsigned start,
                                              unsigned end)
{
    GMvTextFormat text(OwnHeap());
    GMvTextParagraphFormat para;
    unsigned index = 0;
    const int found = GetParagraphByIndex(start, &index);
    unsigned count = end == NoPosition ? 0x7FFFFFFFu : (end > start ? end - start : 0);
    bool firstText = true, firstPara = true;
    for (unsigned k = found < 0 ? Paragraphs.GetSize() : unsigned(found); k < Paragraphs.GetSize() && count > 0; ++k) {
        const GMvTextParagraph* p = Paragraphs[k];
        const unsigned n = std::min<unsigned>(count, p->GetLength() > index ? p->GetLength() - index : 0);
        if (n == 0) break;
        const GMvTextFormat common = p->GetTextFormat(index, index + n);
        if (firstText)
            text = common;
        else
            text = common.Intersection(text);
        firstText = false;
        if (index == 0 && p->GetFormat()) {
            if (firstPara)
                para = *p->GetFormat();
            else
                para = p->GetFormat()->Intersection(para);
            firstPara = false;
        }
        count -= n;
        index = 0;
    }
    if (tf) *tf = text;
    if (pf) *pf = para;
}

bool GMvStyledText::GetTextAndParagraphFormat(const GMvTextFormat** tf, const GMvTextParagraphFormat** pf,
                                              unsigned pos) const
{
    unsigned index = 0;
    const int found = GetParagraphByIndex(pos, &index);
    const GMvTextFormat* t = pDefaultTextFormat.GetPtr();
    const GMvTextParagraphFormat* f = pDefaultParagraphFormat.GetPtr();
    if (found >= 0) {
        const GMvTextParagraph* p = Paragraphs[unsigned(found)];
        if (const GMvTextFormat* at = p->GetTextFormatPtr(index)) t = at;
        if (p->GetFormat()) f = p->GetFormat();
    }
    if (tf) *tf = t;
    if (pf) *pf = f;
    return found >= 0;
}

// ---- defaults ----

void GMvStyledText::SetDefaultTextFormat(const GMvTextFormat& format)
{
    GMvTextFormat copy(format);
    // The typing format never carries an image; its presence bit stays.
    if (copy.IsImageDescSet()) copy.SetImageDesc(nullptr);
    if (GMvTextFormat* f = GetAllocator()->AllocateTextFormat(copy)) pDefaultTextFormat = GPtr<GMvTextFormat>::Adopt(f);
}

void GMvStyledText::SetDefaultTextFormat(const GMvTextFormat* format)
{
    if (!format) return;
    if (format->GetImageDesc()) {
        SetDefaultTextFormat(*format);
        return;
    }
    pDefaultTextFormat = const_cast<GMvTextFormat*>(format);
}

void GMvStyledText::SetDefaultParagraphFormat(const GMvTextParagraphFormat& format)
{
    if (GMvTextParagraphFormat* f = GetAllocator()->AllocateParagraphFormat(format))
        pDefaultParagraphFormat = GPtr<GMvTextParagraphFormat>::Adopt(f);
}

void GMvStyledText::SetDefaultParagraphFormat(const GMvTextParagraphFormat* format)
{
    if (format) pDefaultParagraphFormat = const_cast<GMvTextParagraphFormat*>(format);
}

// ---- reading text ----

GString GMvStyledText::GetText() const
{
    GStringBuffer buffer(OwnHeap());
    for (const GMvTextParagraph* p : Paragraphs)
        if (p->GetLength() > 0) buffer.AppendString(p->GetText(), int(p->GetLength()));
    return GString(buffer);
}

void GMvStyledText::GetText(GMvWStringBuffer* buffer) const
{
    GetText(buffer, 0, NoPosition);
}

void GMvStyledText::GetText(GMvWStringBuffer* buffer, unsigned start, unsigned end) const
{
    if (!buffer) return;
    const unsigned total = GetLength();
    if (end == NoPosition || end > total) end = total;
    if (start > end) start = end;
    const unsigned n = end - start;
    if (!buffer->Resize(n) || n == 0) return;
    wchar_t* out = buffer->GetBuffer();
    unsigned index = 0;
    const int found = GetParagraphByIndex(start, &index);
    unsigned written = 0;
    for (unsigned k = found < 0 ? Paragraphs.GetSize() : unsigned(found); k < Paragraphs.GetSize() && written < n;
         ++k) {
        const GMvTextParagraph* p = Paragraphs[k];
        const unsigned take = std::min<unsigned>(n - written, p->GetLength() > index ? p->GetLength() - index : 0);
        if (take) std::memcpy(out + written, p->GetText() + index, size_t(take) * sizeof(wchar_t));
        written += take;
        index = 0;
    }
    out[written] = 0;
}

// ---- character iteration ----

GMvStyledText::CharactersIterator::CharactersIterator(GMvStyledText* text) : pText(text)
{
    Start(0, 0);
}

GMvStyledText::CharactersIterator::CharactersIterator(GMvStyledText* text, unsigned pos) : pText(text)
{
    unsigned index = 0;
    const int found = text->GetParagraphByIndex(pos, &index);
    if (found < 0)
        ParagraphIndex = text->GetParagraphsCount();
    else
        Start(unsigned(found), index);
}

void GMvStyledText::CharactersIterator::Start(unsigned index, unsigned pos)
{
    ParagraphIndex = index;
    CharIndex = pos;
    if (const GMvTextParagraph* p = pText->GetParagraph(index)) ParagraphStart = p->GetStartIndex();
}

const GMvStyledText::CharacterInfo& GMvStyledText::CharactersIterator::operator*()
{
    Info = CharacterInfo();
    GMvTextParagraph* p = pText->GetParagraph(ParagraphIndex);
    if (!p) return Info;
    GMvTextParagraph::CharactersIterator it(p, CharIndex);
    const GMvTextParagraph::CharacterInfo& c = *it;
    Info.Character = c.Character;
    Info.pFormat = c.pFormat;
    Info.Index = ParagraphStart + CharIndex;
    Info.pParagraph = p;
    return Info;
}

GMvStyledText::CharactersIterator& GMvStyledText::CharactersIterator::operator++()
{
    const GMvTextParagraph* p = pText->GetParagraph(ParagraphIndex);
    if (!p) return *this;
    if (++CharIndex >= p->GetSize()) Start(ParagraphIndex + 1, 0);
    return *this;
}
