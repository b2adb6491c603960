#pragma once

#include <atomic>
#include <cstdint>
#include <cwchar>

#include "movieplayer/kernel/memory_heap.h"

class GStringBuffer;

// UTF-8 text in an immutable, reference-counted block that copies share when
// they use the same heap. The low two bits of the block address hold the heap
// kind: 0 global heap, 1 the heap holding the string object, 2 a heap stored
// after the block pointer, 3 none.
class GString {
public:
    static const uint32_t LengthIsSizeBit = 0x80000000u;

    struct DataDesc {
        std::atomic<uint32_t> Size;  // bit 31: every character is one byte
        std::atomic<int32_t> RefCount;
        char Data[1];  // the text and its terminator run on past the struct

        unsigned GetSize() const { return Size.load(std::memory_order_relaxed) & ~LengthIsSizeBit; }
        bool LengthIsSize() const { return (Size.load(std::memory_order_relaxed) & LengthIsSizeBit) != 0; }
        int GetRefCount() const { return RefCount.load(std::memory_order_relaxed); }
        void AddRef() { RefCount.fetch_add(1, std::memory_order_relaxed); }
        void Release();
    };

    // Writes exactly size bytes of text into a new block.
    class InitStruct {
    public:
        virtual ~InitStruct() {}
        virtual void InitString(char* buffer, unsigned size) const = 0;
    };

    static DataDesc NullData;

    GString();
    GString(const char* text);
    GString(const char* text, unsigned byteLength);
    GString(const char* a, const char* b, const char* c);
    GString(const wchar_t* text);
    GString(const GStringBuffer& buffer);
    GString(const InitStruct& src, unsigned size);
    GString(const GString& other);
    ~GString();

    GMemoryHeap* GetHeap() const;
    unsigned GetHeapKind() const { return unsigned(Word & 3u); }
    const DataDesc* GetData() const { return Data(); }
    const char* ToCStr() const { return Data()->Data; }
    unsigned GetSize() const { return Data()->GetSize(); }
    bool IsEmpty() const { return GetSize() == 0; }

    unsigned GetLength() const;
    uint32_t GetCharAt(unsigned index) const;
    uint32_t GetFirstCharAt(unsigned index, const char** next) const;
    static uint32_t GetNextChar(const char** p);
    unsigned GetByteIndex(unsigned charIndex) const;
    GString Substring(unsigned start, unsigned end) const;
    GString ToLower() const;
    GString ToUpper() const;

    GString& operator=(const GString& other);
    GString& operator=(const char* text);
    GString& operator=(const wchar_t* text);
    GString& operator=(const GStringBuffer& buffer);
    void AssignString(const char* text, unsigned byteLength);
    void AssignString(const InitStruct& src, unsigned size);
    void AppendString(const char* text, int byteLength = -1);
    void AppendString(const wchar_t* text, int count = -1);
    void AppendChar(uint32_t code);
    GString& operator+=(const GString& other);
    GString operator+(const GString& other) const;
    GString operator+(const char* text) const;
    void Insert(const char* text, unsigned pos, int byteLength = -1);
    unsigned InsertCharAt(uint32_t code, unsigned pos);
    void Remove(unsigned pos, unsigned count);
    void Clear();

    static uint32_t BernsteinHashFunction(const void* data, size_t size, uint32_t seed = 5381);
    static uint32_t BernsteinHashFunctionCIS(const void* data, size_t size, uint32_t seed = 5381);
    static int CompareNoCase(const char* a, const char* b);
    static int CompareNoCase(const char* a, const char* b, unsigned len);
    static void EscapeSpecialHTML(const char* text, unsigned length, GString* out);
    static void UnescapeSpecialHTML(const char* text, unsigned length, GString* out);

protected:
    struct KindTag {
        unsigned Kind;
    };
    // Starts empty with the given heap kind; the caller fills it.
    explicit GString(KindTag kind);

    DataDesc* Data() const { return reinterpret_cast<DataDesc*>(Word & ~uintptr_t(3)); }
    // Stores a block (its reference is taken over) and releases the old one.
    void SetData(DataDesc* d);
    // A block of size bytes in heap (size 0: NullData with a new reference).
    // Null when the allocation fails.
    static DataDesc* AllocData(GMemoryHeap* heap, unsigned size, bool lengthIsSize);
    static DataDesc* AllocCopy(GMemoryHeap* heap, const char* text, unsigned size, bool lengthIsSize);
    // Copies or shares other's block into this string's heap.
    void TakeFrom(const GString& other);
    void AssignJoined(const char* a, unsigned na, const char* b, unsigned nb, const char* c, unsigned nc,
                      bool lengthIsSize);
    void AssignWide(const wchar_t* text);
    void AssignInit(const InitStruct& src, unsigned size);

    uintptr_t Word;
};

// A string whose blocks come from the heap that holds the string object.
class GStringLH : public GString {
public:
    GStringLH();
    GStringLH(const char* text);
    GStringLH(const char* text, unsigned byteLength);
    GStringLH(const wchar_t* text);
    GStringLH(const InitStruct& src, unsigned size);
    GStringLH(const GStringLH& other);
    explicit GStringLH(const GString& other);
    void CopyConstructHelper(const GString& src);

    using GString::operator=;
    GStringLH& operator=(const GStringLH& other)
    {
        GString::operator=(other);
        return *this;
    }
};

// A string whose blocks come from a heap given at construction.
class GStringDH : public GString {
public:
    explicit GStringDH(GMemoryHeap* heap);
    GStringDH(GMemoryHeap* heap, const char* text);
    GStringDH(GMemoryHeap* heap, const char* text, unsigned byteLength);
    GStringDH(GMemoryHeap* heap, const char* a, const char* b, const char* c);
    GStringDH(GMemoryHeap* heap, const wchar_t* text);
    GStringDH(GMemoryHeap* heap, const InitStruct& src, unsigned size);
    GStringDH(const GStringDH& other);
    GStringDH(const GString& other, GMemoryHeap* heap);
    void CopyConstructHelper(const GString& src, GMemoryHeap* heap);

    using GString::operator=;
    GStringDH& operator=(const GStringDH& other)
    {
        GString::operator=(other);
        return *this;
    }

private:
    friend class GString;
    GMemoryHeap* pHeap;
};

// Growable, mutable text; storage grows in multiples of the grow size.
class GStringBuffer {
public:
    explicit GStringBuffer(GMemoryHeap* heap = nullptr);
    GStringBuffer(unsigned growSize, GMemoryHeap* heap);
    GStringBuffer(const char* text, GMemoryHeap* heap = nullptr);
    GStringBuffer(const char* text, unsigned byteLength, GMemoryHeap* heap);
    GStringBuffer(const wchar_t* text, GMemoryHeap* heap = nullptr);
    GStringBuffer(const GString& text, GMemoryHeap* heap = nullptr);
    GStringBuffer(const GStringBuffer& other, GMemoryHeap* heap = nullptr);
    ~GStringBuffer();
    GStringBuffer& operator=(const GStringBuffer&) = delete;

    void SetGrowSize(unsigned n);
    unsigned GetGrowSize() const { return GrowSize; }
    bool Reserve(unsigned n);
    bool Resize(unsigned n);
    void Clear() { Resize(0); }
    void AppendString(const char* text, int byteLength = -1);
    void AppendString(const wchar_t* text, int count = -1);
    void AppendChar(uint32_t code);
    void Insert(const char* text, unsigned pos, int byteLength = -1);
    unsigned InsertCharAt(uint32_t code, unsigned pos);
    GStringBuffer& operator=(const char* text);
    GStringBuffer& operator=(const wchar_t* text);
    GStringBuffer& operator=(const GString& text);

    unsigned GetLength() const;
    unsigned GetSize() const { return Size; }
    unsigned GetBufferSize() const { return BufferSize; }
    bool LengthIsSize() const { return LengthIsSizeFlag; }
    const char* ToCStr() const { return pData ? pData : ""; }
    GMemoryHeap* GetHeap() const { return pHeap; }

private:
    GMemoryHeap* Heap() const { return pHeap ? pHeap : GMemory::pGlobalHeap; }
    bool MakeRoom(unsigned added);

    char* pData = nullptr;
    unsigned Size = 0;
    unsigned BufferSize = 0;
    unsigned GrowSize = 512;
    mutable bool LengthIsSizeFlag = false;
    GMemoryHeap* pHeap = nullptr;
};
