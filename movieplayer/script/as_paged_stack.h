#pragma once

// A stack whose elements never move: pages of PageSize elements, the pages in
// use in a table, pages given back by pops kept on a free list for the next
// pushes. The first element of the first page is a sentinel that is never
// popped, so the stack is empty when the top is the sentinel. Absolute
// indices count from the sentinel (0): page × PageSize + position.

#include <cstdint>
#include <new>
#include <utility>

#include "movieplayer/kernel/array_paged.h"
#include "movieplayer/kernel/memory_heap.h"
#include "movieplayer/loader/log.h"

// Where a paged stack takes its memory from. The default takes it from the
// heap that holds the stack (the global heap for a stack that lives in none).
class GASPageSource {
public:
    virtual ~GASPageSource() = default;
    // Null when the memory cannot be had.
    virtual void* Alloc(const void* owner, unsigned bytes) = 0;
    virtual void Free(void* block) = 0;

    static GASPageSource* GetDefault();
};

template <class T, unsigned PageSize = 32>
class GASPagedStack {
    static_assert(PageSize >= 2, "a page holds the sentinel and at least one element");

    struct Page {
        alignas(T) unsigned char Storage[sizeof(T) * PageSize];
        Page* pNext;
        T* Values() { return std::launder(reinterpret_cast<T*>(Storage)); }
    };

public:
    static constexpr unsigned InitialTableSize = 16;

    // The first page comes at once; when it cannot be had the stack is
    // unusable (IsValid false): pushes fail and pops do nothing.
    explicit GASPagedStack(GASPageSource* source = nullptr, GMvLog* log = nullptr)
        : pSource(source ? source : GASPageSource::GetDefault()), pLog(log)
    {
        PageTable = static_cast<Page**>(pSource->Alloc(this, unsigned(InitialTableSize * sizeof(Page*))));
        if (!PageTable) return;
        TableSize = InitialTableSize;
        Page* first = static_cast<Page*>(pSource->Alloc(this, unsigned(sizeof(Page))));
        if (!first) return;
        PageTable[NumPages++] = first;
        PageStart = PrevPageLast = Top = first->Values();
        PageEnd = PageStart + PageSize;
        PageLast = PageEnd - 1;
        TopIndex = 0;
        new (Top) T();
    }
    GASPagedStack(const GASPagedStack&) = delete;
    GASPagedStack& operator=(const GASPagedStack&) = delete;

    ~GASPagedStack()
    {
        if (Top) {
            while (Top != PageTable[0]->Values()) Pop1();
            Top->~T();
            Page* last = PageTable[0];
            last->pNext = FreePages;
            FreePages = last;
        }
        while (FreePages) {
            Page* next = FreePages->pNext;
            pSource->Free(FreePages);
            FreePages = next;
        }
        pSource->Free(PageTable);
    }

    bool IsValid() const { return Top != nullptr; }
    bool IsEmpty() const { return !Top || Top == PageTable[0]->Values(); }
    // Elements above the sentinel.
    unsigned GetSize() const { return Top ? unsigned(GetTopIndex()) : 0; }
    // The absolute index of the top element (0: the sentinel; -1: unusable).
    int GetTopIndex() const { return TopIndex; }

    // The top element (the sentinel when empty).
    T& GetTop() { return *Top; }
    const T& GetTop() const { return *Top; }
    // The element n below the top; null below the first pushed element.
    T* Below(unsigned n)
    {
        // Operands mostly lie on the top page.
        const int index = GetTopIndex() - int(n);
        if (Top && index >= PageBase && index >= 1) return Top - n;
        return At(index);
    }
    // The element at an absolute index; null outside [1, top].
    T* At(int index)
    {
        if (!Top || index < 1 || index > GetTopIndex()) return nullptr;
        // Operands mostly lie on the top page.
        if (index >= PageBase) return PageStart + (index - PageBase);
        return PageTable[unsigned(index) / PageSize]->Values() + unsigned(index) % PageSize;
    }

    // The top n elements (n >= 1) as one run, lowest first, when they lie on
    // the current page; null otherwise (the caller takes the general path).
    T* TopRun(unsigned n)
    {
        return Top && unsigned(Top - PageStart) + 1 >= n ? Top - (n - 1) : nullptr;
    }

    // A copy of value on top. When no page can be had nothing on the stack
    // changes, one line is logged and the result is false.
    __attribute__((always_inline)) bool Push(const T& value)
    {
        if (!Reserve1()) return false;
        new (Top) T(value);
        return true;
    }
    __attribute__((always_inline)) bool Push(T&& value)
    {
        if (!Reserve1()) return false;
        new (Top) T(std::move(value));
        return true;
    }
    // A default element on top, to be filled in place; null (logged) as Push.
    __attribute__((always_inline)) T* PushDefault()
    {
        if (!Reserve1()) return nullptr;
        return new (Top) T();
    }
    // The element make() returns, made in place on top once the slot is
    // had: make runs only then. Null (logged) as Push.
    template <class F>
    T* PushMade(F&& make)
    {
        if (!Reserve1()) return nullptr;
        return new (Top) T(make());
    }

    // The same when it and the n elements below it lie on one page; null,
    // nothing pushed and nothing logged, otherwise.
    T* PushDefaultOnPage(unsigned n)
    {
        // An unusable stack has no last slot either (both null).
        if (Top == PageLast || unsigned(Top - PageStart) + 1 < n) return nullptr;
        ++Top;
        ++TopIndex;
        return new (Top) T();
    }

    // Pops count elements; popping an empty stack leaves it empty with its
    // sentinel reset.
    __attribute__((always_inline)) void Pop(unsigned count)
    {
        // The common case: elements from inside the current page, past its
        // first slot (an unusable stack has no page start either).
        if (count <= unsigned(Top - PageStart)) {
            for (; count; --count) {
                Top->~T();
                --Top;
                --TopIndex;
            }
            return;
        }
        PopAcrossPages(count);
    }
    // The same for elements the caller knows hold nothing, whose
    // destruction does nothing: within the page the top alone steps.
    __attribute__((always_inline)) void PopPlain(unsigned count)
    {
        if (count <= unsigned(Top - PageStart)) {
            Top -= count;
            TopIndex -= int(count);
            return;
        }
        PopAcrossPages(count);
    }
    __attribute__((noinline)) void PopAcrossPages(unsigned count)
    {
        while (count--) {
            if (!Top) return;
            if (Top == PageStart && NumPages == 1) {
                Top->~T();
                new (Top) T();
                return;
            }
            Top->~T();
            --TopIndex;
            if (Top != PageStart) {
                --Top;
                continue;
            }
            PopPage();
        }
    }
    // One element; inline for one past its page's first slot, as a call's
    // entry mostly is.
    void Pop1()
    {
        if (Top != PageStart) [[likely]] {
            Top->~T();
            --Top;
            --TopIndex;
            return;
        }
        Pop(1);
    }
    // Pops the top, which the caller knows lies past its page's first slot:
    // its index is one that PushDefaultOnPage gave, never a page's first
    // (an index's place in its page never changes).
    void PopPastPageStart()
    {
        Top->~T();
        --Top;
        --TopIndex;
    }

    // Pops count elements when all of them lie above the current page's
    // first slot: the index steps once, no page is left. False, nothing
    // popped, otherwise.
    bool PopWithinPage(unsigned count)
    {
        if (!Top || unsigned(Top - PageStart) < count) return false;
        for (unsigned n = count; n; --n) {
            Top->~T();
            --Top;
        }
        TopIndex -= int(count);
        return true;
    }

    unsigned GetPageCount() const { return NumPages; }
    unsigned GetFreePageCount() const
    {
        unsigned n = 0;
        for (Page* p = FreePages; p; p = p->pNext) ++n;
        return n;
    }
    unsigned GetTableSize() const { return TableSize; }

private:
    // Moves the top up one slot, onto a new page at a page's end. One test
    // inline: an unusable stack has no last slot either (both null).
    bool Reserve1()
    {
        if (Top != PageLast) {
            ++Top;
            ++TopIndex;
            return true;
        }
        return ReserveOnNewPage();
    }
    // Out of line: every push inlines Reserve1, and a page boundary is rare.
    __attribute__((noinline)) bool ReserveOnNewPage()
    {
        if (!Top) {
            if (pLog) pLog->LogScriptError("Error: stack has no memory, push ignored\n");
            return false;
        }
        if (!PushPage()) {
            if (pLog) pLog->LogScriptError("Error: stack out of memory at %u elements, push ignored\n", GetSize());
            return false;
        }
        ++TopIndex;
        return true;
    }

    bool PushPage()
    {
        Page* page = FreePages;
        if (page) {
            FreePages = page->pNext;
        } else {
            page = static_cast<Page*>(pSource->Alloc(this, unsigned(sizeof(Page))));
            if (!page) return false;
        }
        if (NumPages + 1 > TableSize) {
            // Room for m + m/4 + 3 pages rounded down to a multiple of 4.
            const unsigned m = NumPages + 1;
            if (!ResizeTable((m + m / 4 + 3) & ~3u)) {
                page->pNext = FreePages;
                FreePages = page;
                return false;
            }
        }
        PageTable[NumPages++] = page;
        PageBase = int((NumPages - 1) * PageSize);
        PrevPageLast = PageEnd - 1;
        PageStart = Top = page->Values();
        PageEnd = PageStart + PageSize;
        PageLast = PageEnd - 1;
        return true;
    }

    __attribute__((noinline)) void PopPage()
    {
        Page* current = PageTable[--NumPages];
        current->pNext = FreePages;
        FreePages = current;
        // Fewer than half in use: the table shrinks; when that fails the old
        // table serves on.
        if (NumPages < TableSize / 2) ResizeTable((NumPages + 3) & ~3u);
        PageStart = PageTable[NumPages - 1]->Values();
        PageEnd = PageStart + PageSize;
        PageLast = PageEnd - 1;
        PageBase = int((NumPages - 1) * PageSize);
        Top = PageLast;
        PrevPageLast = NumPages > 1 ? PageTable[NumPages - 2]->Values() + (PageSize - 1) : PageStart;
    }

    bool ResizeTable(unsigned size)
    {
        if (size < NumPages || size == TableSize) return size >= NumPages;
        if (uint64_t(size) * sizeof(Page*) > 0x7FFFFFFFu) return false;
        auto** table = static_cast<Page**>(pSource->Alloc(this, unsigned(size * sizeof(Page*))));
        if (!table) return false;
        for (unsigned i = 0; i < NumPages; ++i) table[i] = PageTable[i];
        pSource->Free(PageTable);
        PageTable = table;
        TableSize = size;
        return true;
    }

    T* Top = nullptr;
    T* PageStart = nullptr;
    T* PageEnd = nullptr;
    T* PageLast = nullptr;  // PageEnd - 1, null while the stack is unusable
    T* PrevPageLast = nullptr;
    Page** PageTable = nullptr;
    unsigned NumPages = 0;
    // The absolute index of the top page's first element, and of the top
    // (-1: unusable), kept rather than worked out at every operand read.
    int PageBase = 0;
    int TopIndex = -1;
    unsigned TableSize = 0;
    Page* FreePages = nullptr;
    GASPageSource* pSource;
    GMvLog* pLog;
};
