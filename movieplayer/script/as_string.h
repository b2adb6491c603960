#pragma once

// Interned script strings: one counted node per distinct text of a movie,
// owned by the movie's string manager. A handle is one node pointer, so two
// strings of the same movie are equal exactly when they hold the same node.

#include <cstdint>

class GASStringManager;
class GASStringBuiltinManager;
class GASGlobalContext;

// One distinct text. Nodes live in 1024-aligned pages whose first word is
// the owning manager, so a node finds its manager from its own address.
struct GASStringNode {
    enum : uint32_t {
        HashMask = 0x00FFFFFFu,
        // A long text's hash is taken at its first use, not when interned.
        Flag_HashPending = 0x01000000u,
        // The environment's path cache: tested for path characters, and found none.
        Flag_IsNotPath = 0x02000000u,
        Flag_PathCheck = 0x04000000u,
        // Every character is one byte (set lazily by GetLength, pure ASCII only).
        Flag_LengthIsSize = 0x08000000u,
        // Display characters' standard member names: bit 29 on each, bit 28 on
        // the names the member table marks for case-insensitive matching.
        Flag_StandardMemberCI = 0x10000000u,
        Flag_StandardMember = 0x20000000u,
        // The text belongs to the caller and is neither copied nor freed.
        Flag_ConstData = 0x40000000u,
        Flag_Builtin = 0x80000000u,
    };

    const char* pData;      // zero-terminated; null while the node is free
    GASStringNode* pLower;  // lower-case twin (null until resolved); free-list link while free
    int32_t RefCount;       // handles and twin links holding the node
    uint32_t HashFlags;     // 24-bit hash and the flags above
    uint32_t Size;          // bytes, without the terminating zero
    uint32_t SetHash;       // the manager's own hash of the text, for its set

    // Node pages start on this boundary with a pointer to their manager.
    static constexpr uintptr_t PageAlign = 1024;

    uint32_t GetHash() const { return HashFlags & Flag_HashPending ? ResolveHash() : HashFlags & HashMask; }
    uint32_t ResolveHash() const;
    GASStringManager* GetManager() const
    {
        return *reinterpret_cast<GASStringManager* const*>(reinterpret_cast<uintptr_t>(this) & ~(PageAlign - 1));
    }

    void AddRef() { ++RefCount; }
    void Release()
    {
        if (--RefCount == 0) ReleaseNode();
    }
    // Returns the node to its manager once the last holder has let go.
    void ReleaseNode();
    // The lower-case twin, interned on first use; null when memory ran out.
    GASStringNode* ResolveLowercase()
    {
        if (!pLower) ResolveLowercase_Impl();
        return pLower;
    }
    void ResolveLowercase_Impl();
};

// A lookup key made on the stack without creating a node.
struct GASStringKey {
    const char* pStr;
    uint32_t HashValue;
    uint32_t Length;
};

class GASString {
public:
    explicit GASString(GASStringNode* node) : pNode(node) { pNode->AddRef(); }
    GASString(const GASString& other) : pNode(other.pNode) { pNode->AddRef(); }
    ~GASString() { pNode->Release(); }
    // Takes over a reference the caller holds rather than adding one.
    static GASString Adopt(GASStringNode* node) { return GASString(node, AdoptTag{}); }

    GASString& operator=(const GASString& other)
    {
        AssignNode(other.pNode);
        return *this;
    }
    GASString& operator=(const char* text);

    GASStringNode* GetNode() const { return pNode; }
    GASStringManager* GetManager() const { return pNode->GetManager(); }
    const char* ToCStr() const { return pNode->pData; }
    unsigned GetSize() const { return pNode->Size; }
    unsigned GetHash() const { return pNode->GetHash(); }
    uint32_t GetHashFlags() const { return pNode->HashFlags; }
    bool IsEmpty() const { return pNode->Size == 0; }
    bool IsBuiltin() const { return (pNode->HashFlags & GASStringNode::Flag_Builtin) != 0; }

    // Length in 16-bit units (up to a zero byte): a character past U+FFFF
    // counts two.
    unsigned GetLength() const;
    // The 16-bit unit at a unit index (a surrogate for half of a character
    // past U+FFFF); 0 past the end of the text.
    unsigned GetCharAt(unsigned index) const;
    // Units [start, end); empty when end <= start. A half character at
    // either end reads as U+FFFD.
    GASString Substring(int start, int end) const;
    // length characters from start, the substring rule of the script: a
    // start before the text counts from its first character, a negative
    // length or one past the end takes the rest.
    GASString SubstringOfLength(int start, int length) const;
    GASString ToUpper() const;
    // The interned lower-case twin; the empty string when memory ran out.
    GASString ToLower() const;
    // The lower-case twin node, resolved on first use (null when memory ran out).
    GASStringNode* GetLowercaseNode() const { return pNode->ResolveLowercase(); }

    GASString operator+(const GASString& other) const;
    GASString operator+(const char* text) const;
    GASString& operator+=(const GASString& other);
    GASString& operator+=(const char* text);
    // This text followed by the UTF-8 form of code (U+FFFD for a lone
    // surrogate); this handle is unchanged.
    GASString AppendChar(unsigned code) const;
    void Clear();

    bool operator==(const GASString& other) const { return pNode == other.pNode; }
    bool operator!=(const GASString& other) const { return pNode != other.pNode; }
    // Text comparison as zero-terminated strings.
    bool operator==(const char* text) const;
    bool operator!=(const char* text) const { return !(*this == text); }

    // Sign of the comparison by character codes; otherLength -1: up to the zero.
    int LocaleCompare_CaseCheck(const char* other, unsigned otherLength = unsigned(-1),
                                bool caseSensitive = true) const;

    // Case-insensitive for ASCII letters; bytes from the last to the first.
    static int HashFunction(const char* text, unsigned length);

private:
    struct AdoptTag {};
    GASString(GASStringNode* node, AdoptTag) : pNode(node) {}
    void AssignNode(GASStringNode* node)
    {
        node->AddRef();
        GASStringNode* old = pNode;
        pNode = node;
        old->Release();
    }

    GASStringNode* pNode;
};

// What most script operations receive: the movie's global context (and
// through it the string manager and built-in names) and the SWF version of
// the running code, which decides whether names compare with case.
class GASStringContext {
public:
    explicit GASStringContext(GASGlobalContext* gc = nullptr, unsigned version = 8)
        : pContext(gc), SWFVersion(uint8_t(version))
    {
    }

    GASGlobalContext* GetGC() const { return pContext; }
    unsigned GetVersion() const { return SWFVersion; }
    bool IsCaseSensitive() const { return SWFVersion > 6; }
    GASStringBuiltinManager* GetBuiltinManager() const;
    GASStringManager* GetStringManager() const;

    GASString CreateConstString(const char* text) const;
    GASString CreateString(const char* text) const;
    GASString CreateString(const char* text, unsigned length) const;
    // Text from a movie's code: UTF-8, or the 8-bit encoding of a movie
    // before version 6 where its bytes are no UTF-8.
    GASString CreateCodeString(const char* text, unsigned length) const;
    GASString GetEmptyString() const;
    // Interns text as a constant and compares by this context's case rule.
    bool CompareConstString_CaseCheck(const GASString& s, const char* text) const;
    bool CompareConstString_CaseInsensitive(const GASString& s, const char* text) const;
    // Marks the movie root's optimised advance list out of date; nothing
    // without a global context.
    void InvalidateOptAdvanceList() const;

    GASGlobalContext* pContext;
    uint8_t SWFVersion;
};

// The lower case that names fold to when compared without case: the kernel's
// lower case, and the title-case letters (U+01F2 and the like) with their
// pairs.
uint32_t GASLowerNameChar(uint32_t c);
