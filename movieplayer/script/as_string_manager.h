#pragma once

#include <cstddef>
#include <cstdint>

#include "movieplayer/kernel/containers.h"
#include "movieplayer/kernel/gstring.h"
#include "movieplayer/kernel/refcount.h"
#include "movieplayer/loader/log.h"
#include "movieplayer/script/as_execution_guard.h"
#include "movieplayer/script/as_string.h"

// A block of nodes. Pages are 1008 bytes on a 1024-byte boundary, so rounding
// a node's address down to 1024 finds the page and its manager.
struct GASStringNodePage {
    static constexpr unsigned PageSize = 1008;
    static constexpr unsigned PageAlign = unsigned(GASStringNode::PageAlign);
    static constexpr unsigned NodeCount =
        unsigned((PageSize - sizeof(GASStringManager*) - sizeof(void*)) / sizeof(GASStringNode));

    GASStringManager* pManager;
    GASStringNodePage* pNext;
    GASStringNode Nodes[NodeCount];
};
static_assert(sizeof(GASStringNodePage) <= GASStringNodePage::PageSize, "a node page must fit its block");
static_assert(offsetof(GASStringNodePage, pManager) == 0, "the manager is the page's first word");

// Texts of up to 11 bytes share 12-byte slots carved from blocks of 2032
// bytes. A free slot keeps the next free slot's address in its first bytes,
// copied with memcpy since slots are only 4-byte aligned.
struct GASStringTextBlock {
    static constexpr unsigned BlockSize = 2032;
    static constexpr unsigned SlotSize = 12;
    static constexpr unsigned MaxSlotText = SlotSize - 1;
    static constexpr unsigned SlotCount = unsigned((BlockSize - sizeof(void*)) / SlotSize);

    GASStringTextBlock* pNext;
    char Slots[SlotCount][SlotSize];
};
static_assert(sizeof(GASStringTextBlock) <= GASStringTextBlock::BlockSize, "a text block must fit its block");

// The interned strings of one movie, all taken from the movie's heap. Every
// creation call returns a node with count 0 (the caller's handle takes the
// first reference) or, when memory runs out, the empty-string node; each such
// failure raises a sticky count that the interpreter reads to abandon a
// script that would otherwise run on with wrong texts. A string a script
// cannot pay for from its action budget fails the same way.
class GASStringManager {
public:
    explicit GASStringManager(GMemoryHeap* heap);
    ~GASStringManager();
    GASStringManager(const GASStringManager&) = delete;
    GASStringManager& operator=(const GASStringManager&) = delete;

    GMemoryHeap* GetHeap() const { return pHeap; }
    GASStringNode* GetEmptyStringNode() const { return pEmptyStringNode; }
    GASString CreateEmptyString() { return GASString(pEmptyStringNode); }
    // Allocation failures since the manager was made; never goes down.
    unsigned GetAllocFailureCount() const { return AllocFailures; }
    unsigned GetLiveNodeCount() const { return StringSet.GetSize(); }

    // Interns a text that outlives the manager, without copying it. An
    // existing node keeps its text and gains the flags.
    GASStringNode* CreateConstStringNode(const char* text, unsigned length, unsigned flags);
    GASStringNode* CreateStringNode(const char* text, unsigned length)
    {
        if (!text || length == 0) return pEmptyStringNode;
        if (!PayForString(length)) return Fail();
        return InternKey(MakeKey(text, length));
    }
    GASStringNode* CreateStringNode(const char* text);
    // Interns count texts, as CreateStringNode does each (keys give text and
    // length; their hashes are filled in). The set's slots, nodes and texts
    // are fetched some keys ahead, so their memory waits overlap: for a
    // caller making many strings at once.
    void CreateStringNodes(GASStringKey* keys, unsigned count, GASStringNode** out);
    GASStringNode* CreateStringNode(const wchar_t* text);
    // The joined bytes of two or three runs, without a temporary string.
    GASStringNode* CreateStringNode(const char* a, unsigned la, const char* b, unsigned lb);
    GASStringNode* CreateStringNode(const char* a, unsigned la, const char* b, unsigned lb, const char* c, unsigned lc);
    // Interns the length bytes that src writes straight into the new text's
    // buffer, for a text made byte by byte without a copy on the side.
    GASStringNode* CreateStringNode(const GString::InitStruct& src, uint64_t length);
    GASString CreateString(const GString& s) { return GASString(CreateStringNode(s.ToCStr(), s.GetSize())); }
    GASString CreateString(const char* text) { return GASString(CreateStringNode(text)); }
    GASString CreateString(const char* text, unsigned length) { return GASString(CreateStringNode(text, length)); }
    GASString CreateConstString(const char* text, unsigned length, unsigned flags = 0)
    {
        return GASString(CreateConstStringNode(text, length, flags));
    }
    // Interns the lower- or upper-case form of a text (up to its first zero byte).
    GASStringNode* CreateCaseMappedNode(const char* text, unsigned length, bool upper);

    // The guard of the executions whose strings this manager makes (not
    // held; null: strings are free). Every string made while one runs is
    // paid for before its bytes are read.
    void SetExecutionGuard(GASExecutionGuard* guard) { pGuard = guard; }
    GASExecutionGuard* GetExecutionGuard() const { return pGuard; }
    // Pays for walking bytes of text (a comparison, a conversion, characters
    // counted from the start), so that a loop of such calls on long texts
    // meets the running script's budget. A plain walk is cheap: four bytes
    // make a work unit.
    static constexpr unsigned BytesPerWalkUnit = 4;
    void PayForWalk(uint64_t bytes)
    {
        if (pGuard) pGuard->PayForWork(bytes / BytesPerWalkUnit);
    }

    // Arms the leak report made when the manager is destroyed.
    void SetLeakReportLog(GMvLog* log, const char* movieName);

    // Text storage: a slot for up to 11 bytes, else a heap block of length + 1.
    // Null when there is no memory. The length decides how a text is freed.
    char* AllocTextBuffer(unsigned length);
    char* AllocTextBuffer(const char* text, unsigned length);
    void FreeTextBuffer(char* text, unsigned length);
    bool AllocateStringNodes();
    bool AllocateTextBuffers();

private:
    friend struct GASStringNode;
    friend class GASStringBuilder;

    struct NodeHash {
        // Most texts a script makes (numbers turned into names) are new:
        // with more blank slots, fewer of them walk a chain or probe.
        static constexpr unsigned MaxLoadPercent = 40;
        size_t operator()(const GASStringNode* node) const { return node->SetHash; }
        size_t operator()(const GASStringKey& key) const { return SlotHash(key.HashValue); }
    };
    struct NodeEqual {
        bool operator()(const GASStringNode* a, const GASStringNode* b) const { return a == b; }
        bool operator()(const GASStringNode* node, const GASStringKey& key) const;
    };

    // A key's hash: a short text's script hash, which its node keeps
    // anyway; a long text's whole words in four lanes, so that interning it
    // costs little more than copying it.
    static uint32_t SetHashOf(const char* text, unsigned length);
    // Where a key's hash places it in the set (a node keeps it as SetHash).
    // The script hash of similar short texts, such as numbers, differs in a
    // few low bits only; spread, its entries do not pile up in runs of
    // neighbouring slots that every insertion would walk to find a blank.
    static uint32_t SlotHash(uint32_t keyHash)
    {
        keyHash *= 0x9E3779B1u;
        return keyHash ^ (keyHash >> 16);
    }
    // The hash word of a new node: the script hash of a short text, else
    // the mark that it is taken at first use.
    static uint32_t NewHashWord(const GASStringKey& key);
    GASStringKey MakeKey(const char* text, unsigned length) const
    {
        return GASStringKey{text, SetHashOf(text, length), length};
    }
    GASStringNode* FindNode(const GASStringKey& key);
    // CreateStringNode for a non-empty text whose key holds its hash.
    GASStringNode* InternKey(const GASStringKey& key);
    // A free node, or null (counted as a failure) when no page can be had.
    GASStringNode* TakeNode();
    void PutFreeNode(GASStringNode* node);
    // Interns a text already in a buffer from AllocTextBuffer, which is kept
    // or freed; the empty-string node on failure.
    GASStringNode* AdoptTextBuffer(char* buffer, unsigned length);
    // Fills a free node with text and enters it in the set; false (node and
    // text untouched) when the set cannot grow.
    bool InsertNode(GASStringNode* node, const char* text, unsigned length, uint32_t hashFlags, uint32_t setHash);
    void RemoveNode(GASStringNode* node) { StringSet.Remove(node); }
    bool PayForString(uint64_t length)
    {
        return length < GASExecutionGuard::BytesPerAction || !pGuard || pGuard->PayForBytes(length);
    }
    GASStringNode* Fail()
    {
        ++AllocFailures;
        return pEmptyStringNode;
    }
    void FreePage(GASStringNodePage* page);

    GHashSetDH<GASStringNode*, NodeHash, NodeEqual> StringSet;
    GMemoryHeap* pHeap;
    GASStringNode* pFreeStringNodes = nullptr;
    GASStringNodePage* pStringNodePages = nullptr;
    char* pFreeTextBuffers = nullptr;
    GASStringTextBlock* pTextBlocks = nullptr;
    GASStringNode* pEmptyStringNode = nullptr;
    GASExecutionGuard* pGuard = nullptr;  // not held
    GPtr<GMvLog> pLeakReportLog;
    GStringDH LeakReportMovieName;
    unsigned AllocFailures = 0;
    // The first page when the heap could not give it (the empty string must exist).
    GASStringNodePage* pSystemPage = nullptr;
};

// Builds one text in the movie's heap, the bytes paid from the running
// script's budget as they are appended and each larger block asked of the
// movie's memory limit first: a text too large for either stops its script
// (with the budget's or the limit's line) before it is made, instead of
// growing outside the movie and being charged only once finished.
class GASStringBuilder {
public:
    explicit GASStringBuilder(GASStringManager* manager) : pManager(manager) {}
    ~GASStringBuilder();
    GASStringBuilder(const GASStringBuilder&) = delete;
    GASStringBuilder& operator=(const GASStringBuilder&) = delete;

    // False once refused; everything later is refused too.
    bool Append(const char* text, size_t length);
    bool Append(const GASString& text) { return Append(text.ToCStr(), text.GetSize()); }
    bool IsRefused() const { return Refused; }
    size_t GetSize() const { return Size; }
    // Drops everything from the first zero byte on.
    void CutAtZero();
    // The interned text; a refused one gives the empty string and counts
    // as a failed string, as a string the script could not pay for does.
    GASString Finish();

private:
    bool Refuse();
    bool Reserve(uint64_t total);

    GASStringManager* pManager;
    char* pBuffer = nullptr;
    size_t Size = 0;
    size_t Capacity = 0;
    size_t Paid = 0;
    bool Refused = false;
};
