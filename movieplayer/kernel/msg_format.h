#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

#include "movieplayer/kernel/containers.h"
#include "movieplayer/kernel/gstring.h"
#include "movieplayer/kernel/memory_heap.h"

// A pointer and a byte size; not terminated.
struct GStringDataPtr {
    const char* pStr = nullptr;
    size_t Size = 0;

    GStringDataPtr() = default;
    GStringDataPtr(const char* s, size_t n) : pStr(s), Size(n) {}
    explicit GStringDataPtr(const char* s) : pStr(s), Size(s ? strlen(s) : 0) {}

    bool IsEmpty() const { return Size == 0; }
    char operator[](size_t i) const { return pStr[i]; }
    bool Equals(const char* s) const { return strlen(s) == Size && (Size == 0 || memcmp(pStr, s, Size) == 0); }
    bool StartsWith(const char* s) const { return strlen(s) <= Size && memcmp(pStr, s, strlen(s)) == 0; }
    // Splits off the text up to sep (or the end) and moves past sep.
    GStringDataPtr TakeField(char sep);
};

class GMsgFormat;
class GLocaleProvider;
class GResouceProvider;

class GFmtResource {
public:
    struct TAttrs;
    virtual ~GFmtResource() {}
    virtual void Reflect(const TAttrs*& attrs) const { attrs = nullptr; }
};

// Turns one argument into text. The nine neighbour and parent operations serve
// formatters that a locale provider supplies; these ones do nothing.
class GFormatter : public GFmtResource {
public:
    GFormatter() = default;
    explicit GFormatter(GMsgFormat& parent) : pParent(&parent) {}

    virtual void Parse(const GStringDataPtr& /*options*/) {}
    virtual void Convert() = 0;
    virtual GStringDataPtr GetResult() const = 0;
    virtual unsigned GetSize() const { return unsigned(GetResult().Size); }
    virtual unsigned GetRequirements() const { return 0; }
    virtual void SetPrevStr(const GStringDataPtr&) {}
    virtual GStringDataPtr GetPrevStr() const { return GStringDataPtr(); }
    virtual void SetNextStr(const GStringDataPtr&) {}
    virtual GStringDataPtr GetNextStr() const { return GStringDataPtr(); }
    virtual unsigned GetParentRef() const { return 0; }
    virtual unsigned GetParentPos() const { return 0; }
    virtual bool SetParent(GFormatter*) { return false; }
    virtual void SetParentRef(unsigned) {}
    virtual void SetParentPos(unsigned) {}

    GMsgFormat* GetParent() const { return pParent; }
    bool IsConverted() const { return Converted; }

protected:
    // Hands the rest of the options to a replacement made by the locale
    // provider for the first field; false when there is none.
    template <class V>
    bool ReplaceByLocale(const GStringDataPtr& field, const GStringDataPtr& rest, const V& value);
    // Puts f in this formatter's place and gives it the remaining options.
    void ReplaceWith(GFormatter* f, const GStringDataPtr& rest);

    GMsgFormat* pParent = nullptr;
    bool Converted = false;
};

// Builds text from a format with numbered placeholders ("{0}", "{1:02}").
class GMsgFormat : public GString::InitStruct {
public:
    struct Sink {
        enum Type { tStr = 0, tStrBuffer = 1, tDataPtr = 2 };
        Type SinkType;
        void* pTarget;
        size_t Capacity;

        Sink(GString& s) : SinkType(tStr), pTarget(&s), Capacity(0) {}
        Sink(GStringBuffer& b) : SinkType(tStrBuffer), pTarget(&b), Capacity(0) {}
        Sink(char* array, size_t capacity) : SinkType(tDataPtr), pTarget(array), Capacity(capacity) {}
    };

    explicit GMsgFormat(const Sink& sink, GLocaleProvider* locale = nullptr);
    ~GMsgFormat() override;
    GMsgFormat(const GMsgFormat&) = delete;
    GMsgFormat& operator=(const GMsgFormat&) = delete;

    void Parse(const char* format);
    bool NextFormatter();
    void Bind(GFormatter* formatter, bool owned);
    bool ReplaceFormatter(GFormatter* oldFormatter, GFormatter* newFormatter, bool owned);
    void FinishFormatD();
    void MakeString();
    void InitString(char* buffer, unsigned size) const override;
    void AddStringRecord(const char* text, size_t length);
    void AddFormatterRecord(GFormatter* formatter, bool owned);
    void FormatF(const GStringDataPtr& format, va_list args);

    void NextArgument() { ++CurrentArgNum; }
    unsigned GetCurrentArgNum() const { return CurrentArgNum; }
    unsigned GetResultSize() const { return ResultSize; }
    unsigned GetRecordCount() const { return RecordCount; }
    GLocaleProvider* GetLocaleProvider() const { return pLocaleProvider; }
    GMemoryHeap* GetFormatterHeap() const { return pFormatterHeap; }
    void SetFormatterHeap(GMemoryHeap* heap) { pFormatterHeap = heap; }
    unsigned GetArenaFree() const { return unsigned(sizeof(Arena)) - ArenaUsed; }
    bool InArena(const void* p) const { return p >= Arena && p < Arena + sizeof(Arena); }

    // Makes a formatter in the built-in arena while it fits, else on the
    // formatter heap (the global heap when none). Null when allocation fails.
    // Owned formatters bound to records must come from here or from a heap.
    template <class T, class... A>
    T* MakeFormatter(A&&... args)
    {
        const size_t align = alignof(T);
        const size_t offset = (ArenaUsed + align - 1) & ~(align - 1);
        void* p;
        if (offset + sizeof(T) <= sizeof(Arena)) {
            p = Arena + offset;
            ArenaUsed = unsigned(offset + sizeof(T));
        } else {
            GMemoryHeap* heap = pFormatterHeap ? pFormatterHeap : GMemory::pGlobalHeap;
            p = heap ? heap->Alloc(unsigned(sizeof(T)), unsigned(align)) : nullptr;
            if (!p) return nullptr;
        }
        return new (p) T(std::forward<A>(args)...);
    }

    static const unsigned InlineRecords = 16;

private:
    enum RecordKind : uint8_t { kText = 0, kPlaceholder = 1, kFormatter = 2, kOptionMore = 3 };
    // Text lengths stay 8-bit: longer runs and option texts continue in
    // further records.
    struct Record {
        RecordKind Kind;
        uint8_t Length;  // text or option bytes
        uint8_t ArgNum;  // placeholders: 255 when unnumbered
        bool Owned;      // formatters
        union {
            const char* pText;
            GFormatter* pFormatter;
        };
    };

    Record& At(unsigned i) { return i < InlineRecords ? Records[i] : Overflow[i - InlineRecords]; }
    const Record& At(unsigned i) const { return i < InlineRecords ? Records[i] : Overflow[i - InlineRecords]; }
    bool AddRecord(const Record& r);
    void AddPlaceholder(unsigned argNum, const char* options, size_t length);
    void Destroy(GFormatter* f);

    char EscapeChar = '%';
    uint8_t CurrentArgNum = 0;
    int16_t UnnumberedCount = 0;
    uint16_t FirstUnbound = 0xFFFF;
    unsigned ResultSize = 0;
    int CurrentRecord = -1;
    GLocaleProvider* pLocaleProvider;
    Sink TheSink;
    unsigned RecordCount = 0;
    GArray<Record> Overflow;
    Record Records[InlineRecords];
    GMemoryHeap* pFormatterHeap = nullptr;
    alignas(std::max_align_t) unsigned char Arena[512];
    unsigned ArenaUsed = 0;
    GArray<GFormatter*> Retired;  // owned formatters replaced while parsing
};

class GStrFormatter : public GFormatter {
public:
    explicit GStrFormatter(const char* text) : Value(text) {}
    explicit GStrFormatter(const GString& text) : Value(text.ToCStr(), text.GetSize()) {}
    explicit GStrFormatter(const GStringDataPtr& text) : Value(text) {}
    GStrFormatter(GMsgFormat& parent, const char* text) : GFormatter(parent), Value(text) {}
    GStrFormatter(GMsgFormat& parent, const GString& text) : GFormatter(parent), Value(text.ToCStr(), text.GetSize()) {}
    GStrFormatter(GMsgFormat& parent, const GStringDataPtr& text) : GFormatter(parent), Value(text) {}

    void Parse(const GStringDataPtr& options) override;
    void Convert() override { Converted = true; }
    GStringDataPtr GetResult() const override { return Value; }

private:
    GStringDataPtr Value;
};

class GBoolFormatter : public GFormatter {
public:
    explicit GBoolFormatter(bool v) : Value(v) {}
    GBoolFormatter(GMsgFormat& parent, bool v) : GFormatter(parent), Value(v) {}

    void Parse(const GStringDataPtr& options) override;
    void Convert() override;
    GStringDataPtr GetResult() const override { return Result; }

private:
    bool Value;
    bool CustomText = false;
    GStringDataPtr TrueText, FalseText;
    GStringDataPtr Result;
};

// Picks a text by an integer value: "1:one:2:two:other".
class GSwitchFormatter : public GFormatter {
public:
    explicit GSwitchFormatter(int v) : Value(v) {}
    GSwitchFormatter(GMsgFormat& parent, int v) : GFormatter(parent), Value(v) {}

    void Parse(const GStringDataPtr& options) override;
    void Convert() override;
    GStringDataPtr GetResult() const override { return Result; }

private:
    int Value;
    GHash<int, GStringDataPtr> Texts;
    GStringDataPtr Result;
    GStringDataPtr DefaultText;
};

class GResourceFormatter : public GFormatter {
public:
    struct ValueType {
        enum Kind { kUnsigned = 0, kSigned = 1 };
        union {
            unsigned UValue;
            int SValue;
            const char* Str;
        };
        unsigned ValueKind;
        bool IsString;
        GResouceProvider* pRP;

        ValueType(unsigned v, GResouceProvider* rp = nullptr)
            : UValue(v), ValueKind(kUnsigned), IsString(false), pRP(rp)
        {
        }
        ValueType(int v, GResouceProvider* rp = nullptr) : SValue(v), ValueKind(kSigned), IsString(false), pRP(rp) {}
        ValueType(const char* s, GResouceProvider* rp = nullptr) : Str(s), ValueKind(kSigned), IsString(true), pRP(rp)
        {
        }
    };

    explicit GResourceFormatter(const ValueType& v);
    GResourceFormatter(GMsgFormat& parent, const ValueType& v);

    void Parse(const GStringDataPtr& options) override;
    void Convert() override;
    GStringDataPtr GetResult() const override { return GStringDataPtr(Result.ToCStr(), Result.GetSize()); }
    GResouceProvider* GetResourceProvider() const { return pProvider; }

private:
    ValueType Value;
    GResouceProvider* pProvider;
    GString Result;
};

// Supplied by a host that localises messages; nothing in the movie player
// implements it. Each MakeFormatter may return null (no replacement).
class GLocaleProvider {
public:
    virtual ~GLocaleProvider() {}
    virtual GFormatter* MakeFormatter(GMsgFormat& f, const GStringDataPtr& name, long long value) = 0;
    virtual GFormatter* MakeFormatter(GMsgFormat& f, const GStringDataPtr& name, unsigned long long value) = 0;
    virtual GFormatter* MakeFormatter(GMsgFormat& f, const GStringDataPtr& name, double value) = 0;
    virtual GFormatter* MakeFormatter(GMsgFormat& f, const GStringDataPtr& name, bool value) = 0;
    virtual GFormatter* MakeFormatter(GMsgFormat& f, const GStringDataPtr& name, const GStringDataPtr& value) = 0;
    virtual GFormatter* MakeFormatter(GMsgFormat& f, const GStringDataPtr& name,
                                      const GResourceFormatter::ValueType& value) = 0;
    virtual char GetPlusSign() const = 0;
    virtual char GetMinusSign() const = 0;
    virtual GResouceProvider* GetResourceProvider() const = 0;
};

// Turns a resource value into text; supplied by a host, never by the player.
class GResouceProvider {
public:
    virtual ~GResouceProvider() {}
    virtual GString MakeString(const GResourceFormatter::ValueType& value, const GFmtResource::TAttrs* attrs) const = 0;
};

template <class V>
bool GFormatter::ReplaceByLocale(const GStringDataPtr& field, const GStringDataPtr& rest, const V& value)
{
    GLocaleProvider* lp = pParent ? pParent->GetLocaleProvider() : nullptr;
    if (!lp) return false;
    GFormatter* f = lp->MakeFormatter(*pParent, field, value);
    if (!f) return false;
    ReplaceWith(f, rest);
    return true;
}
