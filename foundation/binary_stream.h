#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <map>
#include <set>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "foundation/guid.h"

// Stored formats are little-endian and the streams copy numbers in host order.
static_assert(std::endian::native == std::endian::little, "binary streams assume a little-endian host");

class BinaryReader;
class BinaryWriter;
// The maths types have fixed stream forms; their headers include the streams'
// users, so they are only declared here and used in templates.
struct Vect2;
struct Vect3;
struct Vect4;
struct Mat3;
struct Mat3x2;
struct Mat4;
class Colour;

// A record that writes and reads itself through the binary streams.
class cSerializable {
public:
    virtual ~cSerializable() = default;
    virtual void Serialize(BinaryWriter& out) const = 0;
    virtual void Deserialize(BinaryReader& in) = 0;
};

namespace BinaryStreamDetail {
template <class T>
struct IsVector : std::false_type {
};
template <class T, class A>
struct IsVector<std::vector<T, A>> : std::true_type {
};
template <class T>
struct IsSet : std::false_type {
};
template <class T, class C, class A>
struct IsSet<std::set<T, C, A>> : std::true_type {
};
template <class T>
struct IsMap : std::false_type {
};
template <class K, class V, class C, class A>
struct IsMap<std::map<K, V, C, A>> : std::true_type {
};
template <class T>
inline constexpr bool kAlwaysFalse = false;

// The fewest bytes one element can take in a stream; a count larger than the
// bytes left divided by this cannot be genuine.
template <class T>
constexpr size_t MinBytes()
{
    if constexpr (std::is_arithmetic_v<T> || std::is_enum_v<T>)
        return sizeof(T);
    else if constexpr (IsMap<T>::value || IsVector<T>::value || IsSet<T>::value)
        return 4;
    else if constexpr (std::is_same_v<T, Util::cGUID>)
        return 16;
    else if constexpr (std::is_same_v<T, Vect2>)
        return 8;
    else if constexpr (std::is_same_v<T, Vect3>)
        return 12;
    else if constexpr (std::is_same_v<T, Vect4> || std::is_same_v<T, Colour>)
        return std::is_same_v<T, Colour> ? 4 : 16;
    else if constexpr (std::is_same_v<T, Mat3x2>)
        return 24;
    else if constexpr (std::is_same_v<T, Mat3>)
        return 36;
    else if constexpr (std::is_same_v<T, Mat4>)
        return 64;
    else
        return 1;
}
}  // namespace BinaryStreamDetail

// The reader's sticky failure: anyone may test it, only the reader sets it
// (through BinaryReader::Fail), so the reader's one-test fast path stays in step.
class BinaryReaderFailedFlag {
public:
    BinaryReaderFailedFlag() = default;
    BinaryReaderFailedFlag(const BinaryReaderFailedFlag&) = default;
    operator bool() const { return mValue; }

private:
    friend class BinaryReader;
    BinaryReaderFailedFlag& operator=(const BinaryReaderFailedFlag&) = default;
    BinaryReaderFailedFlag& operator=(bool value)
    {
        mValue = value;
        return *this;
    }
    bool mValue = false;
};

// What the reader's out-of-line paths read and change, handed over by value:
// the hot reads then never take the reader's address, so a reader local to
// its caller can live in registers instead of storing its cursor per field.
struct BinaryReaderState {
    const unsigned char* start;
    const unsigned char* end;
    const unsigned char* cursor;
    bool failed;
    bool logOverrun;
    bool straight;
};

// Reads numbers, strings and containers from a block of bytes it does not own.
// Every variant is bounds-checked: a read past the end copies nothing, sets
// the sticky mFailed flag, and it and every later read yield zero values.
class BinaryReader {
public:
    explicit BinaryReader(const std::vector<char>& data)
        : BinaryReader(data.empty() ? nullptr : reinterpret_cast<const unsigned char*>(data.data()), data.size(),
                       false)
    {
    }
    explicit BinaryReader(const std::vector<unsigned char>& data)
        : BinaryReader(data.empty() ? nullptr : data.data(), data.size(), false)
    {
    }
    // The reader keeps pointers into the vector: a temporary would dangle.
    BinaryReader(std::vector<char>&&) = delete;
    BinaryReader(std::vector<unsigned char>&&) = delete;
    BinaryReader(const char* data, int length)
        : BinaryReader(reinterpret_cast<const unsigned char*>(data), length < 0 ? 0 : size_t(length), false)
    {
        if (length < 0) Fail();
    }
    BinaryReader(const BinaryReader&) = default;
    virtual ~BinaryReader() = default;

    // Copies position and failure state; the variant of *this stays.
    BinaryReader& operator=(const BinaryReader& other);

    // Copies n bytes to dst and advances; on failure dst is left untouched.
    virtual void ReadValue(unsigned char* dst, unsigned n) = 0;
    // The next n bytes in place (advancing), or null on failure.
    virtual const unsigned char* ReadByteValues(unsigned n) = 0;

    void Reset() { mCursor = mStart; }
    bool CheckForSig(const char* sig) const;
    size_t BytesLeft() const { return size_t(mEnd - mCursor); }
    size_t Size() const { return size_t(mEnd - mStart); }
    size_t Offset() const { return size_t(mCursor - mStart); }
    const unsigned char* Start() const { return mStart; }

    unsigned char ReadByte() { return ReadRaw<unsigned char>(); }
    char ReadChar() { return ReadRaw<char>(); }
    bool ReadBoolean() { return ReadRaw<unsigned char>() != 0; }
    int16_t ReadInt16() { return ReadRaw<int16_t>(); }
    uint16_t ReadUInt16() { return ReadRaw<uint16_t>(); }
    int32_t ReadInt32() { return ReadRaw<int32_t>(); }
    uint32_t ReadUInt32() { return ReadRaw<uint32_t>(); }
    int64_t ReadInt64() { return ReadRaw<int64_t>(); }
    uint64_t ReadUInt64() { return ReadRaw<uint64_t>(); }
    float ReadSingle() { return ReadRaw<float>(); }
    double ReadDouble() { return ReadRaw<double>(); }
    // Stored as 32 bits whatever the width of time_t.
    time_t ReadTimeT() { return time_t(ReadRaw<int32_t>()); }
    // Wide characters are always 4 bytes in a stream.
    wchar_t ReadWChar() { return wchar_t(ReadRaw<uint32_t>()); }
    Util::cGUID ReadGUID();
    // x then y; a template only so that the streams need not include the maths header.
    template <class V = Vect2>
    V ReadVector2()
    {
        V v;
        Read(v);
        return v;
    }

    // Five bytes buffered hold the longest form, so the common case decodes
    // in place; a short buffer, a failed reader, a reversing variant (its
    // end for copies is zero, which keeps one end for all hot reads) or a
    // sixth group takes the out-of-line path, which reads byte by byte,
    // fails and logs exactly as before.
    int Read7BitEncodedInt()
    {
        const unsigned char* p = mCursor;
        if (__builtin_expect(RoomBefore(p, 5, mRawEnd), 1)) {
            uint32_t result = 0;
            for (int i = 0; i < 4; ++i) {
                result |= uint32_t(p[i] & 0x7F) << (7 * i);
                if (!(p[i] & 0x80)) {
                    mCursor = p + i + 1;
                    return int(result);
                }
            }
            if (!(p[4] & 0x80)) {
                mCursor = p + 5;
                return int(result | uint32_t(p[4]) << 28);
            }
        }
        const PackedRead slow = Read7BitEncodedIntSlow(State());
        SetState(slow.state);
        return slow.value;
    }
    int ReadPackedInt32() { return Read7BitEncodedInt(); }
    unsigned ReadPackedUInt32() { return unsigned(Read7BitEncodedInt()); }
    template <class T>
    void ReadPacked(T& value)
    {
        value = T(Read7BitEncodedInt());
    }

    // Every variant takes string bytes in place (none reverses them), so the
    // strings use the bounds-checked take directly rather than the virtual slot.
    std::string ReadString()
    {
        unsigned length;
        if (const unsigned char* p = TakeShortString(length))
            return std::string(reinterpret_cast<const char*>(p), size_t(length));
        const int n = Read7BitEncodedInt();
        if (n == 0) return std::string();
        // A negative length cannot fit and fails the reader.
        const unsigned char* p = TakeBytes(unsigned(n));
        if (!p) return std::string();
        return std::string(reinterpret_cast<const char*>(p), size_t(n));
    }
    // Copies at most size-1 characters and a terminator, but always consumes
    // the whole stored string so later reads stay in step.
    void ReadString(char* buf, unsigned size)
    {
        if (!buf || size == 0) return;
        unsigned length;
        if (const unsigned char* p = TakeShortString(length)) {
            const size_t copy = length < size - 1 ? length : size - 1;
            std::memcpy(buf, p, copy);
            buf[copy] = 0;
            return;
        }
        buf[0] = 0;
        const int n = Read7BitEncodedInt();
        if (n == 0) return;
        const unsigned char* p = TakeBytes(unsigned(n));
        if (!p || size <= 1) return;
        const size_t copy = size_t(unsigned(n)) < size_t(size - 1) ? size_t(unsigned(n)) : size_t(size - 1);
        std::memcpy(buf, p, copy);
        buf[copy] = 0;
    }
    std::wstring ReadWString();

    const unsigned char* ReadBytes(int n) { return n < 0 ? Refuse() : ReadByteValues(unsigned(n)); }
    const char* ReadChars(int n) { return reinterpret_cast<const char*>(ReadBytes(n)); }

    template <class T>
    void ReadPOD(T& value)
    {
        Read(value);
    }
    template <class T>
    void ReadEndianSwappedPOD(T& value);

    // Reads any value the writer's Write<T> produces.
    template <class T>
    void Read(T& value);

    template <class T>
    T ReadRaw()
    {
        // Straight variants copy in place after one bounds test; the cold path
        // handles byte reversal and every failure.
        const unsigned char* p = mCursor;
        if (__builtin_expect(FastFits(p, sizeof(T)), 1)) {
            T v;
            std::memcpy(&v, p, sizeof(T));
            mCursor = p + sizeof(T);
            return v;
        }
        return ReadRawSlow<T>();
    }

    // Reads a run of fixed-size fields, as a fixed-layout record stores them,
    // after one bounds test for the whole run. A short input, a failed reader
    // or a byte-reversing variant reads them one by one instead, so the values
    // and the failure are those of separate reads.
    template <class... T>
    void ReadFields(T&... values)
    {
        static_assert(((std::is_arithmetic_v<T> || std::is_enum_v<T>) && ...), "fixed-size numbers only");
        constexpr size_t total = (sizeof(T) + ...);
        const unsigned char* p = mCursor;
        if (__builtin_expect(FastFits(p, total), 1)) {
            ((std::memcpy(&values, p, sizeof(T)), p += sizeof(T)), ...);
            mCursor = p;
            return;
        }
        ((values = ReadRaw<T>()), ...);
    }

    // ReadFields for n floats in an array.
    void ReadFloatRun(float* out, size_t n)
    {
        const unsigned char* p = mCursor;
        if (__builtin_expect(n - 1 < kMaxRun && FastFits(p, n * sizeof(float)), 1)) {
            std::memcpy(out, p, n * sizeof(float));
            mCursor = p + n * sizeof(float);
            return;
        }
        for (size_t i = 0; i < n; ++i) out[i] = ReadSingle();
    }

    // Marks the reader failed without a log line: for callers that find the
    // bytes themselves invalid (a bad tag, an impossible count).
    void Fail()
    {
        mFailed = true;
        SyncFastPath();
    }
    // Starts over after a failure the caller has dealt with.
    void ClearFailure()
    {
        mFailed = false;
        SyncFastPath();
    }

    // False (and the reader failed) when `count` elements of at least
    // `minBytes` each cannot fit in what is left.
    bool CheckCount(uint64_t count, size_t minBytes);

    const unsigned char* mStart;
    const unsigned char* mEnd;
    const unsigned char* mCursor;
    BinaryReaderFailedFlag mFailed;

protected:
    // Reading a block that is all there (the constructors are inline so that
    // the reader's address is never taken on the way to the hot reads).
    BinaryReader(const unsigned char* data, size_t length, bool logOverrun)
        : mStart(data), mEnd(data ? data + length : data), mCursor(data), mLogOverrun(logOverrun)
    {
        // A block with no bytes behind it can only fail.
        if (!data && length != 0)
            Fail();
        else
            SyncFastPath();
    }
    void SetVariant(bool logOverrun, bool straight)
    {
        mLogOverrun = logOverrun;
        mStraight = straight;
        SyncFastPath();
    }
    [[gnu::always_inline]] void SyncFastPath()
    {
        mTakeEnd = mFailed ? 0 : reinterpret_cast<uintptr_t>(mEnd);
        mRawEnd = mStraight ? mTakeEnd : 0;
    }
    // The single test of the hot reads: n bytes are there from p before the
    // fast path's end, which folds the reader's state in (zero lets nothing
    // through). p + n is the new cursor too, so a hot read is an add, a
    // compare, a copy and a store. Neither side can wrap: p lies in the
    // block and n is far below the address space's top.
    static bool RoomFor(const unsigned char* p, size_t n, uintptr_t end)
    {
        return reinterpret_cast<uintptr_t>(p) + n <= end;
    }
    // RoomFor for n of at least one, written as a strict "less than" so
    // that against a zero end it is plainly false: the compiler then knows
    // that the hot reads after a failed copy fail too, sends them straight
    // to their cold paths, and keeps the hot path's cursor a fixed offset
    // from where the reads began rather than a merge of both paths'.
    // Where the compiler knows the bytes left (a reader over a small array
    // in its caller), it tests them instead and so sees the array's bound:
    // for all it knows the sum can wrap, so it would keep a fast path that
    // reads past the array, and warn of it. Elsewhere the test is as before.
    static bool RoomBefore(const unsigned char* p, size_t n, uintptr_t end)
    {
        const uintptr_t left = end - reinterpret_cast<uintptr_t>(p);
        if (__builtin_constant_p(left)) return intptr_t(left) > intptr_t(n - 1);
        return reinterpret_cast<uintptr_t>(p) + (n - 1) < end;
    }
    // The copies' test, for n of at least one (an empty float run reads
    // nothing by the slow path).
    bool FastFits(const unsigned char* p, size_t n) const { return RoomBefore(p, n, mRawEnd); }
    // Always inlined: a call would take the reader's address after all.
    [[gnu::always_inline]] BinaryReaderState State() const
    {
        return {mStart, mEnd, mCursor, bool(mFailed), mLogOverrun, mStraight};
    }
    [[gnu::always_inline]] void SetState(const BinaryReaderState& state)
    {
        mCursor = state.cursor;
        mFailed = state.failed;
        SyncFastPath();
    }
    // Copies n bytes to dst in the variant's byte order and advances; a read
    // past the end copies nothing and fails the reader.
    [[gnu::noinline]] static BinaryReaderState ReadValueAt(BinaryReaderState state, unsigned char* dst, unsigned n);
    // Marks the reader failed; the first failure of a logging reader is logged.
    [[gnu::noinline, gnu::cold]] static BinaryReaderState OverrunAt(BinaryReaderState state, unsigned n);
    [[gnu::always_inline]] void Overrun(unsigned n) { SetState(OverrunAt(State(), n)); }
    const unsigned char* Refuse()
    {
        Overrun(0);
        return nullptr;
    }
    // The next n bytes in place, or null (and failed) when they are not there.
    const unsigned char* TakeBytes(unsigned n)
    {
        const unsigned char* p = mCursor;
        if (__builtin_expect(RoomFor(p, n, mTakeEnd), 1)) {
            mCursor = p + n;
            return p;
        }
        Overrun(n);
        return nullptr;
    }

private:
    // A string whose length takes one byte and whose bytes are all there:
    // its bytes in place, with the length and the bytes taken together after
    // two tests. Otherwise null and nothing taken, for the general path.
    const unsigned char* TakeShortString(unsigned& length)
    {
        const unsigned char* p = mCursor;
        // Away from the end any one-byte length fits: one test for both. The
        // copies' end, as in Read7BitEncodedInt; a reversing variant takes
        // its strings by the general path.
        if (__builtin_expect(RoomBefore(p, 1 + 0x7F, mRawEnd), 1)) {
            const unsigned char* body = p + 1;
            const size_t size = p[0];
            if (__builtin_expect(size >= 0x80, 0)) return nullptr;
            length = unsigned(size);
            mCursor = body + size;
            return body;
        }
        if (RoomFor(p, 1, mTakeEnd) && p[0] < 0x80) {
            length = p[0];
            if (__builtin_expect(RoomFor(p + 1, length, mTakeEnd), 1)) {
                mCursor = p + 1 + length;
                return p + 1;
            }
        }
        return nullptr;
    }
    template <class C>
    void ReadSequence(C& out);
    // The cold paths take and give back the state rather than the reader; see
    // BinaryReaderState.
    template <class T>
    [[gnu::always_inline]] T ReadRawSlow()
    {
        T v{};
        const BinaryReaderState state = ReadValueAt(State(), reinterpret_cast<unsigned char*>(&v), sizeof(T));
        mCursor = state.cursor;
        mFailed = state.failed;
        mTakeEnd = state.failed ? 0 : reinterpret_cast<uintptr_t>(mEnd);
        // What SyncFastPath would set, said outright (see RoomBefore): a
        // straight reader only gets here when the read fails.
        mRawEnd = 0;
        return v;
    }
    struct PackedRead {
        BinaryReaderState state;
        int value;
    };
    [[gnu::noinline, gnu::cold]] static PackedRead Read7BitEncodedIntSlow(BinaryReaderState state);
    // Longer runs read one by one: the end test must not overflow.
    static constexpr size_t kMaxRun = size_t(1) << 20;
    bool mLogOverrun = false;
    bool mStraight = false;
    // Where the hot reads must stop: mEnd while they may take the fast path,
    // zero otherwise. In place takes need only a reader that has not failed;
    // copies also need a straight variant. Kept in step with mEnd and
    // mFailed by SyncFastPath.
    uintptr_t mTakeEnd = 0;
    uintptr_t mRawEnd = 0;
};

// The reader for data the program loads whole: a failure is logged once.
class BinaryReaderNormal final : public BinaryReader {
public:
    explicit BinaryReaderNormal(const std::vector<char>& data) : BinaryReader(data) { SetVariant(true, true); }
    explicit BinaryReaderNormal(const std::vector<unsigned char>& data) : BinaryReader(data)
    {
        SetVariant(true, true);
    }
    // The reader keeps pointers into the vector: a temporary would dangle.
    BinaryReaderNormal(std::vector<char>&&) = delete;
    BinaryReaderNormal(std::vector<unsigned char>&&) = delete;
    BinaryReaderNormal(const char* data, int length) : BinaryReader(data, length)
    {
        SetVariant(true, true);
    }
    BinaryReaderNormal(const BinaryReaderNormal&) = default;
    BinaryReaderNormal& operator=(const BinaryReader& other)
    {
        BinaryReader::operator=(other);
        return *this;
    }
    void ReadValue(unsigned char* dst, unsigned n) override;
    const unsigned char* ReadByteValues(unsigned n) override;
};

// Reads big-endian numbers: every value's bytes are reversed.
class BinaryReaderSwapped final : public BinaryReader {
public:
    explicit BinaryReaderSwapped(const std::vector<char>& data) : BinaryReader(data) { SetVariant(true, false); }
    explicit BinaryReaderSwapped(const std::vector<unsigned char>& data) : BinaryReader(data)
    {
        SetVariant(true, false);
    }
    // The reader keeps pointers into the vector: a temporary would dangle.
    BinaryReaderSwapped(std::vector<char>&&) = delete;
    BinaryReaderSwapped(std::vector<unsigned char>&&) = delete;
    BinaryReaderSwapped(const char* data, int length) : BinaryReader(data, length)
    {
        SetVariant(true, false);
    }
    BinaryReaderSwapped(const BinaryReaderSwapped&) = default;
    BinaryReaderSwapped& operator=(const BinaryReader& other)
    {
        BinaryReader::operator=(other);
        return *this;
    }
    void ReadValue(unsigned char* dst, unsigned n) override;
    const unsigned char* ReadByteValues(unsigned n) override;
};

// The reader for data that may be damaged or hostile (stored records, peers):
// failure is expected and tested by the caller through mFailed, so it is not logged.
class BinaryReaderChecked final : public BinaryReader {
public:
    explicit BinaryReaderChecked(const std::vector<char>& data) : BinaryReader(data) { SetVariant(false, true); }
    explicit BinaryReaderChecked(const std::vector<unsigned char>& data) : BinaryReader(data)
    {
        SetVariant(false, true);
    }
    // The reader keeps pointers into the vector: a temporary would dangle.
    BinaryReaderChecked(std::vector<char>&&) = delete;
    BinaryReaderChecked(std::vector<unsigned char>&&) = delete;
    BinaryReaderChecked(const char* data, int length) : BinaryReader(data, length)
    {
        SetVariant(false, true);
        if (!data) Fail();
    }
    BinaryReaderChecked(const BinaryReaderChecked&) = default;
    explicit BinaryReaderChecked(const BinaryReader& other) : BinaryReader(other) { SetVariant(false, true); }
    BinaryReaderChecked& operator=(const BinaryReader& other)
    {
        BinaryReader::operator=(other);
        return *this;
    }
    void ReadValue(unsigned char* dst, unsigned n) override;
    const unsigned char* ReadByteValues(unsigned n) override;
};

// Appends to a growable byte vector, its own or the caller's.
class BinaryWriter {
public:
    BinaryWriter();
    explicit BinaryWriter(int capacity);
    explicit BinaryWriter(std::vector<char>& target);
    BinaryWriter(const BinaryWriter& other);
    BinaryWriter& operator=(const BinaryWriter& other);

    void Clear() { mTarget->clear(); }
    const char* GetData() const { return mTarget->data(); }
    unsigned GetDataSize() const { return unsigned(mTarget->size()); }
    std::vector<char>& GetBuffer() { return *mTarget; }

    void Write(const unsigned char* data, int n) { WriteRaw(data, n < 0 ? 0 : size_t(n)); }
    void Write(const char* data, int n) { WriteRaw(data, n < 0 ? 0 : size_t(n)); }
    void WriteBytes(const unsigned char* data, int n) { Write(data, n); }
    void Write7BitEncodedInt(int value);
    void Write(const char* s);
    void Write(const std::string& s);
    // A count of characters up to the first terminator, then 4 bytes each.
    void Write(const wchar_t* s);
    void Write(const std::wstring& s) { Write(s.c_str()); }
    void Write(const Util::cGUID& guid) { WriteRaw(guid.Bytes(), 16); }

    template <class T>
    void Write(const T& value);
    template <class T>
    void WritePOD(const T& value)
    {
        Write(value);
    }
    template <class T>
    void WriteEndianSwappedPOD(const T& value);

    void WriteRaw(const void* data, size_t n)
    {
        if (n == 0) return;
        const char* p = static_cast<const char*>(data);
        mTarget->insert(mTarget->end(), p, p + n);
    }

private:
    template <class C>
    void WriteSequence(const C& items);

    std::vector<char>* mTarget;
    std::vector<char> mOwn;
};

// ---------------------------------------------------------------------------

template <class T>
void BinaryReader::ReadEndianSwappedPOD(T& value)
{
    static_assert(std::is_arithmetic_v<T> || std::is_enum_v<T>);
    if constexpr (std::is_same_v<T, bool>) {
        value = ReadByte() != 0;
    } else {
        unsigned char bytes[sizeof(T)] = {};
        ReadValue(bytes, sizeof(T));
        for (size_t i = 0; i < sizeof(T) / 2; ++i) std::swap(bytes[i], bytes[sizeof(T) - 1 - i]);
        std::memcpy(&value, bytes, sizeof(T));
    }
}

template <class C>
void BinaryReader::ReadSequence(C& out)
{
    using E = typename C::value_type;
    out.clear();
    uint32_t count = ReadUInt32();
    if (!CheckCount(count, BinaryStreamDetail::MinBytes<E>())) return;
    for (uint32_t i = 0; i < count && !mFailed; ++i) {
        E element{};
        Read(element);
        if (mFailed) break;
        if constexpr (BinaryStreamDetail::IsVector<C>::value)
            out.push_back(std::move(element));
        else
            out.insert(std::move(element));
    }
    if (mFailed) out.clear();
}

template <class T>
void BinaryReader::Read(T& value)
{
    using namespace BinaryStreamDetail;
    if constexpr (std::is_same_v<T, bool>) {
        value = ReadByte() != 0;
    } else if constexpr (std::is_same_v<T, wchar_t>) {
        value = ReadWChar();
    } else if constexpr (std::is_arithmetic_v<T> || std::is_enum_v<T>) {
        value = ReadRaw<T>();
    } else if constexpr (std::is_same_v<T, std::string>) {
        value = ReadString();
    } else if constexpr (std::is_same_v<T, std::wstring>) {
        value = ReadWString();
    } else if constexpr (std::is_same_v<T, Util::cGUID>) {
        value = ReadGUID();
    } else if constexpr (std::is_same_v<T, Vect2> || std::is_same_v<T, Vect3> || std::is_same_v<T, Vect4>) {
        if constexpr (std::is_same_v<T, Vect2>)
            ReadFields(value.x, value.y);
        else if constexpr (std::is_same_v<T, Vect3>)
            ReadFields(value.x, value.y, value.z);
        else
            ReadFields(value.x, value.y, value.z, value.w);
    } else if constexpr (std::is_same_v<T, Mat3x2>) {
        ReadFields(value.a, value.b, value.tx, value.c, value.d, value.ty);
    } else if constexpr (std::is_same_v<T, Mat3> || std::is_same_v<T, Mat4>) {
        ReadFloatRun(value.m, sizeof(value.m) / sizeof(float));
    } else if constexpr (std::is_same_v<T, Colour>) {
        // Alpha, red, green, blue; a failed read leaves the colour as it was.
        if (const unsigned char* p = ReadByteValues(4)) {
            value.mColour = uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
        }
    } else if constexpr (std::is_base_of_v<cSerializable, T>) {
        value.Deserialize(*this);
    } else if constexpr (IsVector<T>::value || IsSet<T>::value) {
        ReadSequence(value);
    } else if constexpr (IsMap<T>::value) {
        value.clear();
        uint32_t count = ReadUInt32();
        if (!CheckCount(count, MinBytes<typename T::key_type>() + MinBytes<typename T::mapped_type>())) return;
        for (uint32_t i = 0; i < count && !mFailed; ++i) {
            typename T::key_type key{};
            typename T::mapped_type mapped{};
            Read(key);
            Read(mapped);
            if (mFailed) break;
            value.insert_or_assign(std::move(key), std::move(mapped));
        }
        if (mFailed) value.clear();
    } else {
        static_assert(kAlwaysFalse<T>, "no stream encoding for this type");
    }
}

template <class T>
void BinaryWriter::WriteEndianSwappedPOD(const T& value)
{
    static_assert(std::is_arithmetic_v<T> || std::is_enum_v<T>);
    if constexpr (std::is_same_v<T, bool>) {
        char b = value ? 1 : 0;
        WriteRaw(&b, 1);
    } else {
        unsigned char bytes[sizeof(T)];
        std::memcpy(bytes, &value, sizeof(T));
        for (size_t i = 0; i < sizeof(T) / 2; ++i) std::swap(bytes[i], bytes[sizeof(T) - 1 - i]);
        WriteRaw(bytes, sizeof(T));
    }
}

template <class C>
void BinaryWriter::WriteSequence(const C& items)
{
    uint32_t count = uint32_t(items.size());
    WriteRaw(&count, 4);
    for (const auto& item : items) Write(item);
}

template <class T>
void BinaryWriter::Write(const T& value)
{
    using namespace BinaryStreamDetail;
    if constexpr (std::is_same_v<T, bool>) {
        char b = value ? 1 : 0;
        WriteRaw(&b, 1);
    } else if constexpr (std::is_same_v<T, wchar_t>) {
        uint32_t w = uint32_t(value);
        WriteRaw(&w, 4);
    } else if constexpr (std::is_arithmetic_v<T> || std::is_enum_v<T>) {
        WriteRaw(&value, sizeof(T));
    } else if constexpr (std::is_same_v<T, Vect2> || std::is_same_v<T, Vect3> || std::is_same_v<T, Vect4>) {
        Write(value.x);
        Write(value.y);
        if constexpr (!std::is_same_v<T, Vect2>) Write(value.z);
        if constexpr (std::is_same_v<T, Vect4>) Write(value.w);
    } else if constexpr (std::is_same_v<T, Mat3x2>) {
        for (float element : {value.a, value.b, value.tx, value.c, value.d, value.ty}) Write(element);
    } else if constexpr (std::is_same_v<T, Mat3> || std::is_same_v<T, Mat4>) {
        for (float element : value.m) Write(element);
    } else if constexpr (std::is_same_v<T, Colour>) {
        const unsigned char bytes[4] = {
            static_cast<unsigned char>(value.mColour >> 24), static_cast<unsigned char>(value.mColour >> 16),
            static_cast<unsigned char>(value.mColour >> 8), static_cast<unsigned char>(value.mColour)};
        WriteRaw(bytes, 4);
    } else if constexpr (std::is_base_of_v<cSerializable, T>) {
        value.Serialize(*this);
    } else if constexpr (IsVector<T>::value || IsSet<T>::value) {
        WriteSequence(value);
    } else if constexpr (IsMap<T>::value) {
        uint32_t count = uint32_t(value.size());
        WriteRaw(&count, 4);
        for (const auto& [key, mapped] : value) {
            Write(key);
            Write(mapped);
        }
    } else {
        static_assert(kAlwaysFalse<T>, "no stream encoding for this type");
    }
}
