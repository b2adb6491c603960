#pragma once

// Writes the byte and bit encodings of movie files: bit fields (most
// significant bit first, a partly filled byte padded with zeros before any
// byte), little-endian integers, tag headers, the rectangle, matrix and colour
// transform records, colours and strings. Used by the tests and the fuzz seeds
// to build movie bodies by hand.

#include <cstdint>
#include <string>
#include <vector>

namespace moviewriter {

// Bits needed to hold v unsigned (0 for 0) or signed with its sign bit
// (0 for 0, 1 for -1, 2 for 1).
int UnsignedBits(uint32_t v);
int SignedBits(int32_t v);

// The rows of a colour transform: red, green, blue, alpha.
struct Cxform {
    bool hasMult = false;
    int32_t mult[4] = {256, 256, 256, 256};  // 8.8 fixed point
    bool hasAdd = false;
    int32_t add[4] = {0, 0, 0, 0};
    int bits = -1;  // field width; -1: the smallest that holds every term written
};

struct Matrix {
    bool hasScale = false;
    int32_t scaleX = 65536, scaleY = 65536;  // 16.16 fixed point
    bool hasRotate = false;
    int32_t rotateSkew0 = 0, rotateSkew1 = 0;                 // 16.16; skew 0 is row 2 column 1
    int32_t translateX = 0, translateY = 0;                   // twips
    int scaleBits = -1, rotateBits = -1, translateBits = -1;  // -1: smallest
};

class Writer {
public:
    const std::vector<uint8_t>& Bytes() const { return bytes_; }
    std::vector<uint8_t> Take()
    {
        Align();
        return std::move(bytes_);
    }
    size_t Size() const { return bytes_.size(); }

    // Bit fields; Align pads the byte being filled with zero bits.
    void UB(int bits, uint32_t value);
    void SB(int bits, int32_t value);
    void Align();

    // Byte-aligned values.
    void U8(uint32_t v);
    void U16(uint32_t v);
    void U32(uint32_t v);
    void Raw(const std::vector<uint8_t>& b);
    void Raw(const void* data, size_t size);

    void Rect(int32_t xMin, int32_t xMax, int32_t yMin, int32_t yMax, int bits = -1);
    void WriteMatrix(const Matrix& m);
    void WriteCxform(const Cxform& c, bool withAlpha);
    void Rgb(uint8_t r, uint8_t g, uint8_t b);
    void Rgba(uint8_t r, uint8_t g, uint8_t b, uint8_t a);
    void String(const std::string& s);            // bytes and a zero byte
    void StringWithLength(const std::string& s);  // a length byte and the bytes

    // A tag header and its body. The short form holds lengths up to 62; the
    // long form (6-bit length 63 and a 32-bit length) is used from 63 on, or
    // whenever asked.
    void Tag(int code, const std::vector<uint8_t>& body, bool longForm = false);
    // A header announcing length bytes, without a body.
    void TagHeader(int code, uint32_t length, bool longForm = false);

private:
    std::vector<uint8_t> bytes_;
    uint32_t pending_ = 0;  // bits not yet written, right-aligned
    int pendingBits_ = 0;
};

}  // namespace moviewriter
