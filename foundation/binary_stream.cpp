#include "foundation/binary_stream.h"

#include <algorithm>
#include <cwchar>

#include "foundation/log.h"

// --- BinaryReader -----------------------------------------------------------

BinaryReader& BinaryReader::operator=(const BinaryReader& other)
{
    mStart = other.mStart;
    mEnd = other.mEnd;
    mCursor = other.mCursor;
    mFailed = other.mFailed;
    SyncFastPath();
    return *this;
}

bool BinaryReader::CheckForSig(const char* sig) const
{
    if (!sig || !*sig) return false;
    size_t n = std::strlen(sig);
    return n <= BytesLeft() && std::memcmp(mCursor, sig, n) == 0;
}

BinaryReaderState BinaryReader::OverrunAt(BinaryReaderState state, unsigned n)
{
    if (!state.failed && state.logOverrun) {
        db::Log(db::GAME_ID, "BinaryReader: read of %u bytes at offset %zu passes the end of a %zu-byte block", n,
                size_t(state.cursor - state.start), size_t(state.end - state.start));
    }
    state.failed = true;
    return state;
}

BinaryReaderState BinaryReader::ReadValueAt(BinaryReaderState state, unsigned char* dst, unsigned n)
{
    if (state.failed || n > size_t(state.end - state.cursor)) return OverrunAt(state, n);
    if (state.straight)
        std::memcpy(dst, state.cursor, n);
    else
        for (unsigned i = 0; i < n; ++i) dst[n - 1 - i] = state.cursor[i];
    state.cursor += n;
    return state;
}

bool BinaryReader::CheckCount(uint64_t count, size_t minBytes)
{
    if (mFailed) return false;
    if (count * minBytes > BytesLeft()) {
        if (mLogOverrun) {
            db::Log(db::GAME_ID, "BinaryReader: count %llu at offset %zu exceeds the %zu bytes left",
                    (unsigned long long)count, Offset(), BytesLeft());
        }
        Fail();
        return false;
    }
    return true;
}

Util::cGUID BinaryReader::ReadGUID()
{
    // Sixteen single bytes, in order, whatever the reader's byte order.
    unsigned char bytes[16] = {};
    if (const unsigned char* p = ReadByteValues(16)) std::memcpy(bytes, p, 16);
    return Util::cGUID(bytes);
}

BinaryReader::PackedRead BinaryReader::Read7BitEncodedIntSlow(BinaryReaderState state)
{
    const auto readByte = [&state] {
        unsigned char b = 0;
        state = ReadValueAt(state, &b, 1);
        return b;
    };
    uint32_t result = 0;
    for (int i = 0; i < 4; ++i) {
        unsigned char b = readByte();
        result |= uint32_t(b & 0x7F) << (7 * i);
        if (!(b & 0x80)) return {state, int(result)};
    }
    unsigned char last = readByte();
    if (last & 0x80) {
        // No writer produces a sixth group: the data is damaged.
        if (!state.failed && state.logOverrun) {
            db::Log(db::GAME_ID, "BinaryReader: over-long 7-bit integer at offset %zu",
                    size_t(state.cursor - state.start));
        }
        state.failed = true;
        return {state, 0};
    }
    result |= uint32_t(last) << 28;
    return {state, int(result)};
}

std::wstring BinaryReader::ReadWString()
{
    int n = Read7BitEncodedInt();
    std::wstring out;
    if (n == 0) return out;
    if (n < 0 || !CheckCount(uint32_t(n), 4)) {
        Overrun(0);
        return out;
    }
    out.reserve(size_t(n));
    for (int i = 0; i < n && !mFailed; ++i) out.push_back(ReadWChar());
    if (mFailed) out.clear();
    return out;
}

// --- Variants -----------------------------------------------------------------

void BinaryReaderNormal::ReadValue(unsigned char* dst, unsigned n)
{
    SetState(ReadValueAt(State(), dst, n));
}

const unsigned char* BinaryReaderNormal::ReadByteValues(unsigned n)
{
    return TakeBytes(n);
}

void BinaryReaderSwapped::ReadValue(unsigned char* dst, unsigned n)
{
    SetState(ReadValueAt(State(), dst, n));
}

const unsigned char* BinaryReaderSwapped::ReadByteValues(unsigned n)
{
    return TakeBytes(n);
}

void BinaryReaderChecked::ReadValue(unsigned char* dst, unsigned n)
{
    SetState(ReadValueAt(State(), dst, n));
}

const unsigned char* BinaryReaderChecked::ReadByteValues(unsigned n)
{
    return TakeBytes(n);
}

// --- BinaryWriter ---------------------------------------------------------------

BinaryWriter::BinaryWriter() : mTarget(&mOwn)
{
    mOwn.reserve(1024);
}

BinaryWriter::BinaryWriter(int capacity) : mTarget(&mOwn)
{
    if (capacity > 0) mOwn.reserve(size_t(capacity));
}

BinaryWriter::BinaryWriter(std::vector<char>& target) : mTarget(&target) {}

BinaryWriter::BinaryWriter(const BinaryWriter& other)
    : mTarget(other.mTarget == &other.mOwn ? &mOwn : other.mTarget), mOwn(other.mOwn)
{
}

BinaryWriter& BinaryWriter::operator=(const BinaryWriter& other)
{
    if (this == &other) return *this;
    mOwn = other.mOwn;
    mTarget = other.mTarget == &other.mOwn ? &mOwn : other.mTarget;
    return *this;
}

void BinaryWriter::Write7BitEncodedInt(int value)
{
    unsigned char bytes[5];
    int n = 0;
    uint32_t v = uint32_t(value);
    while (v > 127) {
        bytes[n++] = static_cast<unsigned char>((v & 127) | 128);
        v >>= 7;
    }
    bytes[n++] = static_cast<unsigned char>(v);
    WriteRaw(bytes, size_t(n));
}

void BinaryWriter::Write(const char* s)
{
    size_t n = s ? std::strlen(s) : 0;
    Write7BitEncodedInt(int(n));
    WriteRaw(s, n);
}

void BinaryWriter::Write(const std::string& s)
{
    Write7BitEncodedInt(int(s.size()));
    WriteRaw(s.data(), s.size());
}

void BinaryWriter::Write(const wchar_t* s)
{
    size_t n = s ? std::wcslen(s) : 0;
    Write7BitEncodedInt(int(n));
    for (size_t i = 0; i < n; ++i) {
        uint32_t w = uint32_t(s[i]);
        WriteRaw(&w, 4);
    }
}
