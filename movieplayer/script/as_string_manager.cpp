#include "movieplayer/script/as_string_manager.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>

#include "movieplayer/kernel/memory_heap.h"
#include "movieplayer/kernel/utf8_util.h"

namespace {

// How many leaked texts the report lists; all are counted.
constexpr unsigned LeakListLimit = 16;

void InitPage(GASStringNodePage* page, GASStringManager* manager)
{
    page->pManager = manager;
    page->pNext = nullptr;
    for (GASStringNode& node : page->Nodes) {
        node.pData = nullptr;
        node.pLower = nullptr;
        node.RefCount = 0;
        node.HashFlags = 0;
        node.Size = 0;
        node.SetHash = 0;
    }
}

// Texts up to this long take their script hash when interned.
constexpr unsigned EagerHashLength = 64;

inline uint64_t LoadWord(const char* p)
{
    uint64_t w;
    memcpy(&w, p, sizeof w);
    return w;
}

inline uint32_t LoadHalfWord(const char* p)
{
    uint32_t w;
    memcpy(&w, p, sizeof w);
    return w;
}

// Byte equality of two texts of n bytes. Most names and split pieces are
// short: up to 16 bytes are compared by two overlapping loads from each
// text, inside its bounds, without a call.
inline bool SameTextBytes(const char* a, const char* b, unsigned n)
{
    if (n >= 4 && n <= 8)
        return LoadHalfWord(a) == LoadHalfWord(b) && LoadHalfWord(a + n - 4) == LoadHalfWord(b + n - 4);
    if (n > 8 && n <= 16) return LoadWord(a) == LoadWord(b) && LoadWord(a + n - 8) == LoadWord(b + n - 8);
    if (n < 4) {
        for (unsigned i = 0; i < n; ++i)
            if (a[i] != b[i]) return false;
        return true;
    }
    return memcmp(a, b, n) == 0;
}

inline uint64_t MixWord(uint64_t h, uint64_t w)
{
    h = (h ^ w) * 0x9E3779B97F4A7C15ull;
    return (h << 31) | (h >> 33);
}

}  // namespace

// ---- nodes ----

void GASStringNode::ReleaseNode()
{
    GASStringManager* manager = GetManager();
    if (pLower && pLower != this) {
        GASStringNode* lower = pLower;
        pLower = nullptr;
        lower->Release();
    }
    manager->RemoveNode(this);
    if (pData && !(HashFlags & Flag_ConstData)) manager->FreeTextBuffer(const_cast<char*>(pData), Size);
    manager->PutFreeNode(this);
}

void GASStringNode::ResolveLowercase_Impl()
{
    GASStringManager* manager = GetManager();
    GASStringNode* lower = manager->CreateCaseMappedNode(pData, Size, false);
    // Only a text that begins with a zero byte lowers to nothing; otherwise
    // the empty node means memory ran out, and a later call tries again.
    if (lower == manager->GetEmptyStringNode() && Size != 0 && pData[0] != 0) return;
    if (lower != this) lower->AddRef();
    pLower = lower;
}

// ---- manager ----

bool GASStringManager::NodeEqual::operator()(const GASStringNode* node, const GASStringKey& key) const
{
    // The whole length is compared, so texts that differ only after a zero
    // byte stay distinct.
    return node->Size == key.Length && SameTextBytes(node->pData, key.pStr, key.Length);
}

GASStringManager::GASStringManager(GMemoryHeap* heap) : StringSet(heap), pHeap(heap), LeakReportMovieName(heap)
{
    if (!AllocateStringNodes()) {
        // Every handle needs the empty string: take its page from the system
        // when the movie heap cannot give even one.
        void* block =
            ::operator new(sizeof(GASStringNodePage), std::align_val_t(GASStringNodePage::PageAlign), std::nothrow);
        if (!block) {
            std::fputs("script strings: no memory for the first node page\n", stderr);
            std::abort();
        }
        pSystemPage = static_cast<GASStringNodePage*>(block);
        InitPage(pSystemPage, this);
        pStringNodePages = pSystemPage;
        for (unsigned i = GASStringNodePage::NodeCount; i-- > 0;) PutFreeNode(&pSystemPage->Nodes[i]);
    }
    GASStringNode* node = TakeNode();
    node->pData = "";
    node->Size = 0;
    node->RefCount = 1;  // the manager's own reference: never released
    node->pLower = node;
    node->HashFlags =
        uint32_t(GASString::HashFunction("", 0)) | GASStringNode::Flag_ConstData | GASStringNode::Flag_Builtin;
    node->SetHash = SlotHash(SetHashOf("", 0));
    pEmptyStringNode = node;
    // Empty texts never reach the set, so a failure here costs nothing.
    StringSet.Add(node);
}

GASStringManager::~GASStringManager()
{
    StringSet.Clear();
    GStringBuffer listing(GMemory::pGlobalHeap);
    unsigned leaked = 0;
    while (GASStringNodePage* page = pStringNodePages) {
        pStringNodePages = page->pNext;
        for (GASStringNode& node : page->Nodes) {
            if (!node.pData || &node == pEmptyStringNode) continue;
            if (leaked < LeakListLimit) {
                listing.AppendString(leaked ? ", '" : "'");
                listing.AppendString(node.pData, int(node.Size));
                listing.AppendString("'");
            }
            ++leaked;
            // Slot texts go with their blocks below.
            if (!(node.HashFlags & GASStringNode::Flag_ConstData) && node.Size > GASStringTextBlock::MaxSlotText)
                GMemoryHeap::Free(const_cast<char*>(node.pData));
        }
        FreePage(page);
    }
    while (GASStringTextBlock* block = pTextBlocks) {
        pTextBlocks = block->pNext;
        GMemoryHeap::Free(block);
    }
    pFreeTextBuffers = nullptr;
    pFreeStringNodes = nullptr;
    if (leaked && pLeakReportLog) {
        pLeakReportLog->LogScriptError("Script memory leaks in movie '%s', including %u string nodes\n",
                                       LeakReportMovieName.ToCStr(), leaked);
        pLeakReportLog->LogScriptError("Leaked string content: %s\n", listing.ToCStr());
    }
    pLeakReportLog = nullptr;
}

void GASStringManager::FreePage(GASStringNodePage* page)
{
    if (page == pSystemPage)
        ::operator delete(page, std::align_val_t(GASStringNodePage::PageAlign));
    else
        GMemoryHeap::Free(page);
}

void GASStringManager::SetLeakReportLog(GMvLog* log, const char* movieName)
{
    pLeakReportLog = log;
    LeakReportMovieName = movieName ? movieName : "";
}

bool GASStringManager::AllocateStringNodes()
{
    void* block = pHeap ? pHeap->Alloc(GASStringNodePage::PageSize, GASStringNodePage::PageAlign) : nullptr;
    if (!block) return false;
    if (reinterpret_cast<uintptr_t>(block) & (GASStringNodePage::PageAlign - 1)) {
        // A node could not find its manager from a misaligned page.
        GMemoryHeap::Free(block);
        return false;
    }
    auto* page = static_cast<GASStringNodePage*>(block);
    InitPage(page, this);
    page->pNext = pStringNodePages;
    pStringNodePages = page;
    // Pushed from the back, so the page's first node is taken first.
    for (unsigned i = GASStringNodePage::NodeCount; i-- > 0;) PutFreeNode(&page->Nodes[i]);
    return true;
}

bool GASStringManager::AllocateTextBuffers()
{
    void* raw = pHeap ? pHeap->Alloc(sizeof(GASStringTextBlock)) : nullptr;
    if (!raw) return false;
    auto* block = static_cast<GASStringTextBlock*>(raw);
    block->pNext = pTextBlocks;
    pTextBlocks = block;
    for (unsigned i = GASStringTextBlock::SlotCount; i-- > 0;) {
        char* slot = block->Slots[i];
        memcpy(slot, &pFreeTextBuffers, sizeof(pFreeTextBuffers));
        pFreeTextBuffers = slot;
    }
    return true;
}

char* GASStringManager::AllocTextBuffer(unsigned length)
{
    if (length > GASStringTextBlock::MaxSlotText) {
        if (!pHeap || length == 0xFFFFFFFFu) return nullptr;
        return static_cast<char*>(pHeap->Alloc(length + 1));
    }
    if (!pFreeTextBuffers && !AllocateTextBuffers()) return nullptr;
    char* slot = pFreeTextBuffers;
    memcpy(&pFreeTextBuffers, slot, sizeof(pFreeTextBuffers));
    // Freed slots are listed in no order of address, as freed nodes are.
    if (pFreeTextBuffers) __builtin_prefetch(pFreeTextBuffers, 1);
    return slot;
}

char* GASStringManager::AllocTextBuffer(const char* text, unsigned length)
{
    char* buffer = AllocTextBuffer(length);
    if (!buffer) return nullptr;
    if (length) memcpy(buffer, text, length);
    buffer[length] = 0;
    return buffer;
}

void GASStringManager::FreeTextBuffer(char* text, unsigned length)
{
    if (!text) return;
    if (length > GASStringTextBlock::MaxSlotText) {
        GMemoryHeap::Free(text);
        return;
    }
    memcpy(text, &pFreeTextBuffers, sizeof(pFreeTextBuffers));
    pFreeTextBuffers = text;
}

GASStringNode* GASStringManager::TakeNode()
{
    if (!pFreeStringNodes && !AllocateStringNodes()) return nullptr;
    GASStringNode* node = pFreeStringNodes;
    pFreeStringNodes = node->pLower;
    // Freed nodes are listed in no order of address: the next one is
    // fetched now rather than when it is taken.
    if (pFreeStringNodes) __builtin_prefetch(pFreeStringNodes, 1);
    node->pLower = nullptr;
    return node;
}

void GASStringManager::PutFreeNode(GASStringNode* node)
{
    node->pData = nullptr;
    node->RefCount = 0;
    node->HashFlags = 0;
    node->Size = 0;
    node->SetHash = 0;
    node->pLower = pFreeStringNodes;
    pFreeStringNodes = node;
}

uint32_t GASStringManager::SetHashOf(const char* text, unsigned length)
{
    if (length <= EagerHashLength) return uint32_t(GASString::HashFunction(text, length));
    uint64_t h0 = 0x243F6A8885A308D3ull ^ length, h1 = 0x13198A2E03707344ull, h2 = 0xA4093822299F31D0ull,
             h3 = 0x082EFA98EC4E6C89ull;
    const char* p = text;
    const char* end = text + length;
    for (; end - p >= 32; p += 32) {
        h0 = MixWord(h0, LoadWord(p));
        h1 = MixWord(h1, LoadWord(p + 8));
        h2 = MixWord(h2, LoadWord(p + 16));
        h3 = MixWord(h3, LoadWord(p + 24));
    }
    for (; end - p >= 8; p += 8) h0 = MixWord(h0, LoadWord(p));
    if (p < end) {
        uint64_t last = 0;
        memcpy(&last, p, size_t(end - p));
        h1 = MixWord(h1, last);
    }
    uint64_t h = h0 ^ ((h1 << 17) | (h1 >> 47)) ^ ((h2 << 31) | (h2 >> 33)) ^ ((h3 << 47) | (h3 >> 17));
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 32;
    return uint32_t(h);
}

uint32_t GASStringManager::NewHashWord(const GASStringKey& key)
{
    return key.Length > EagerHashLength ? uint32_t(GASStringNode::Flag_HashPending) : key.HashValue;
}

GASStringNode* GASStringManager::FindNode(const GASStringKey& key)
{
    GASStringNode** found = StringSet.Get(key);
    return found ? *found : nullptr;
}

bool GASStringManager::InsertNode(GASStringNode* node, const char* text, unsigned length, uint32_t hashFlags,
                                  uint32_t setHash)
{
    node->pData = text;
    node->Size = length;
    node->HashFlags = hashFlags;
    node->SetHash = SlotHash(setHash);
    node->RefCount = 0;
    node->pLower = nullptr;
    if (StringSet.Add(node)) return true;
    node->pData = nullptr;
    return false;
}

GASStringNode* GASStringManager::CreateConstStringNode(const char* text, unsigned length, unsigned flags)
{
    flags &= ~(GASStringNode::HashMask | GASStringNode::Flag_HashPending);
    if (!text || length == 0) {
        pEmptyStringNode->HashFlags |= flags;
        return pEmptyStringNode;
    }
    if (!PayForString(length)) return Fail();
    const GASStringKey key = MakeKey(text, length);
    if (GASStringNode* found = FindNode(key)) {
        // A copied text stays copied: only the caller's flags are added.
        found->HashFlags |= flags;
        return found;
    }
    GASStringNode* node = TakeNode();
    if (!node) return Fail();
    if (!InsertNode(node, text, length, NewHashWord(key) | flags | GASStringNode::Flag_ConstData,
                    key.HashValue)) {
        PutFreeNode(node);
        return Fail();
    }
    return node;
}

void GASStringManager::CreateStringNodes(GASStringKey* keys, unsigned count, GASStringNode** out)
{
    // A pipeline: key i's slot is fetched, then Ahead keys later the node
    // heading that slot, then its text (most often the very text asked
    // for), and Ahead keys later still the key is interned.
    constexpr unsigned Ahead = 8;
    const NodeHash hash;
    for (unsigned i = 0; i < count + 3 * Ahead; ++i) {
        if (i < count) {
            GASStringKey& key = keys[i];
            if (!key.pStr) key.Length = 0;
            // One that cannot be paid for comes out empty.
            if (!PayForString(key.Length)) {
                key.Length = 0;
                Fail();
            }
            key.HashValue = SetHashOf(key.pStr, key.Length);
            StringSet.PrefetchSlot(hash(key));
        }
        if (i >= Ahead && i - Ahead < count)
            if (GASStringNode* const* head = StringSet.PeekSlot(hash(keys[i - Ahead]))) __builtin_prefetch(*head);
        if (i >= 2 * Ahead && i - 2 * Ahead < count)
            if (GASStringNode* const* head = StringSet.PeekSlot(hash(keys[i - 2 * Ahead])))
                __builtin_prefetch((*head)->pData);
        if (i >= 3 * Ahead) {
            const GASStringKey& key = keys[i - 3 * Ahead];
            out[i - 3 * Ahead] = key.Length ? InternKey(key) : pEmptyStringNode;
        }
    }
}

GASStringNode* GASStringManager::InternKey(const GASStringKey& key)
{
    const char* text = key.pStr;
    const unsigned length = key.Length;
    // One walk of the chain finds the text or places the new node.
    GASStringNode** entry = StringSet.GetOrAdd(key, [&]() -> std::optional<GASStringNode*> {
        GASStringNode* node = TakeNode();
        if (!node) return std::nullopt;
        char* buffer = AllocTextBuffer(text, length);
        if (!buffer) {
            PutFreeNode(node);
            return std::nullopt;
        }
        node->pData = buffer;
        node->Size = length;
        node->HashFlags = NewHashWord(key);
        node->SetHash = SlotHash(key.HashValue);
        node->RefCount = 0;
        node->pLower = nullptr;
        return node;
    });
    return entry ? *entry : Fail();
}

GASStringNode* GASStringManager::CreateStringNode(const char* text)
{
    if (!text) return pEmptyStringNode;
    const size_t length = strlen(text);
    if (length >= 0xFFFFFFFFu) return Fail();
    return CreateStringNode(text, unsigned(length));
}

GASStringNode* GASStringManager::CreateStringNode(const wchar_t* text)
{
    if (!text) return pEmptyStringNode;
    const int size = GUTF8Util::GetEncodeStringSize(text);
    if (size <= 0) return pEmptyStringNode;
    if (!PayForString(unsigned(size))) return Fail();
    char* buffer = AllocTextBuffer(unsigned(size));
    if (!buffer) return Fail();
    GUTF8Util::EncodeString(buffer, text);
    return AdoptTextBuffer(buffer, unsigned(size));
}

GASStringNode* GASStringManager::CreateStringNode(const char* a, unsigned la, const char* b, unsigned lb)
{
    return CreateStringNode(a, la, b, lb, nullptr, 0);
}

GASStringNode* GASStringManager::CreateStringNode(const char* a, unsigned la, const char* b, unsigned lb, const char* c,
                                                  unsigned lc)
{
    if (!a) la = 0;
    if (!b) lb = 0;
    if (!c) lc = 0;
    const uint64_t total = uint64_t(la) + lb + lc;
    if (total == 0) return pEmptyStringNode;
    if (total >= 0xFFFFFFFFu || !PayForString(total)) return Fail();
    char* buffer = AllocTextBuffer(unsigned(total));
    if (!buffer) return Fail();
    if (la) memcpy(buffer, a, la);
    if (lb) memcpy(buffer + la, b, lb);
    if (lc) memcpy(buffer + la + lb, c, lc);
    buffer[total] = 0;
    return AdoptTextBuffer(buffer, unsigned(total));
}

GASStringNode* GASStringManager::CreateStringNode(const GString::InitStruct& src, uint64_t length)
{
    if (length == 0) return pEmptyStringNode;
    if (length >= 0xFFFFFFFFu || !PayForString(length)) return Fail();
    char* buffer = AllocTextBuffer(unsigned(length));
    if (!buffer) return Fail();
    src.InitString(buffer, unsigned(length));
    buffer[length] = 0;
    return AdoptTextBuffer(buffer, unsigned(length));
}

GASStringNode* GASStringManager::AdoptTextBuffer(char* buffer, unsigned length)
{
    if (length == 0) {
        FreeTextBuffer(buffer, length);
        return pEmptyStringNode;
    }
    const GASStringKey key = MakeKey(buffer, length);
    if (GASStringNode* found = FindNode(key)) {
        FreeTextBuffer(buffer, length);
        return found;
    }
    GASStringNode* node = TakeNode();
    if (!node || !InsertNode(node, buffer, length, NewHashWord(key), key.HashValue)) {
        FreeTextBuffer(buffer, length);
        if (node) PutFreeNode(node);
        return Fail();
    }
    return node;
}

GASStringNode* GASStringManager::CreateCaseMappedNode(const char* text, unsigned length, bool upper)
{
    // Lower case is the form names fold to.
    auto map = [upper](uint32_t c) { return upper ? uint32_t(G_towupper(wchar_t(c))) : GASLowerNameChar(c); };
    const char* end = text + length;
    // Names are mostly ASCII with no zero byte (which ends the text), where
    // the case tables move only the 26 letters: mapped byte by byte, not
    // decoded. Every context folds its built-in names so.
    const unsigned char from = upper ? 'a' : 'A';
    bool ascii = true;
    for (unsigned i = 0; i < length; ++i) ascii &= static_cast<unsigned char>(text[i]) - 1u < 0x7Fu;
    uint64_t size = 0;
    if (ascii) {
        size = length;
    } else {
        for (const char* p = text; uint32_t c = GUTF8Util::DecodeNextCharBounded(&p, end);)
            size += unsigned(GUTF8Util::GetEncodeCharSize(map(c)));
    }
    if (size == 0) return pEmptyStringNode;
    if (size >= 0xFFFFFFFFu || !PayForString(size)) return Fail();

    char scratch[256];
    char* buffer = size < sizeof(scratch) ? scratch : AllocTextBuffer(unsigned(size));
    if (!buffer) return Fail();
    int used = 0;
    if (ascii) {
        for (unsigned i = 0; i < length; ++i) {
            const unsigned char c = static_cast<unsigned char>(text[i]);
            buffer[i] = char(unsigned(c - from) < 26u ? c ^ 0x20u : c);
        }
        used = int(length);
    } else {
        for (const char* p = text; uint32_t c = GUTF8Util::DecodeNextCharBounded(&p, end);)
            GUTF8Util::EncodeChar(buffer, &used, map(c));
    }
    buffer[used] = 0;
    // Paid for above.
    if (buffer == scratch) return InternKey(MakeKey(scratch, unsigned(used)));
    return AdoptTextBuffer(buffer, unsigned(used));
}

// ---------------------------------------------------------------------------
// GASStringBuilder

GASStringBuilder::~GASStringBuilder()
{
    if (pBuffer) GMemoryHeap::Free(pBuffer);
}

bool GASStringBuilder::Refuse()
{
    Refused = true;
    if (pBuffer) GMemoryHeap::Free(pBuffer);
    pBuffer = nullptr;
    Size = Capacity = 0;
    return false;
}

bool GASStringBuilder::Reserve(uint64_t total)
{
    if (total + 1 <= Capacity) return true;
    GMemoryHeap* heap = pManager->pHeap;
    if (!heap) return Refuse();
    // Doubling keeps the copies linear in the text; past the 32-bit sizes
    // the heap takes, the exact need.
    uint64_t want = std::max<uint64_t>({total + 1, uint64_t(Capacity) * 2, 64});
    if (want >= 0xFFFFFFFFu) want = total + 1;
    GASExecutionGuard* guard = pManager->pGuard;
    if (guard && !guard->AllowsBlock(want, true)) {
        // A smaller step, or the exact need, may still fit what is left;
        // the exact need refused stops the scripts.
        const uint64_t step = std::min<uint64_t>(total + 1 + total / 8, want);
        if (step < want && guard->AllowsBlock(step, true))
            want = step;
        else if (guard->AllowsBlock(total + 1))
            want = total + 1;
        else
            return Refuse();
    }
    void* grown = pBuffer ? GMemoryHeap::Realloc(pBuffer, unsigned(want)) : heap->Alloc(unsigned(want));
    if (!grown) return Refuse();
    pBuffer = static_cast<char*>(grown);
    Capacity = size_t(want);
    // Growing passed the movie's memory limit: its scripts are stopped.
    if (guard && guard->Stopped) return Refuse();
    return true;
}

bool GASStringBuilder::Append(const char* text, size_t length)
{
    if (Refused) return false;
    if (length == 0) return true;
    const uint64_t total = uint64_t(Size) + length;
    if (total >= 0xFFFFFFFFu) return Refuse();
    // Paid in whole actions' worth as the text grows, before it grows.
    if (GASExecutionGuard* guard = pManager->pGuard) {
        const uint64_t due = (total - Paid) & ~uint64_t(GASExecutionGuard::BytesPerAction - 1);
        if (due) {
            if (!guard->PayForBytes(due)) return Refuse();
            Paid += size_t(due);
        }
    }
    if (!Reserve(total)) return false;
    std::memcpy(pBuffer + Size, text, length);
    Size = size_t(total);
    return true;
}

void GASStringBuilder::CutAtZero()
{
    if (!pBuffer) return;
    if (const void* zero = std::memchr(pBuffer, 0, Size)) Size = size_t(static_cast<const char*>(zero) - pBuffer);
}

GASString GASStringBuilder::Finish()
{
    if (Refused) return GASString(pManager->Fail());
    if (Size == 0) return GASString(pManager->GetEmptyStringNode());
    char* text = nullptr;
    if (Size <= GASStringTextBlock::MaxSlotText) {
        text = pManager->AllocTextBuffer(pBuffer, unsigned(Size));
    } else {
        // The spare room goes back to the heap.
        text = Capacity > Size + 1 ? static_cast<char*>(GMemoryHeap::Realloc(pBuffer, unsigned(Size + 1))) : pBuffer;
        if (text) {
            pBuffer = nullptr;
            text[Size] = 0;
        }
    }
    if (!text) return GASString(pManager->Fail());
    const unsigned size = unsigned(Size);
    Size = Capacity = 0;
    return GASString(pManager->AdoptTextBuffer(text, size));
}
