#pragma once

// Writes the byte and bit encodings of movie files: bit fields (most
// significant bit first, a partly filled byte padded with zeros before any
// byte), little-endian integers, tag headers, the rectangle, matrix and colour
// transform records, colours and strings. Used by the tests and the fuzz seeds
// to build movie bodies by hand.

#include <cstdint>
#include <string>
#include <utility>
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

// One clip-event record of a placement: its event bits, the key of a
// key-press event (0x20000) and its action bytes. sizeOverride replaces the
// record size when not negative (for hostile records).
struct ClipEvent {
    uint32_t flags = 0;
    uint8_t key = 0;
    std::vector<uint8_t> actions;
    int64_t sizeOverride = -1;
};

// The fields of a PlaceObject2 or PlaceObject3 record; each present field
// sets its flag.
struct Place {
    uint16_t depth = 1;
    bool move = false;
    bool hasId = false;
    uint16_t id = 0;
    bool hasMatrix = false;
    Matrix matrix;
    bool hasCxform = false;
    Cxform cxform;
    bool hasRatio = false;
    uint16_t ratio = 0;
    bool hasName = false;
    std::string name;
    bool hasClipDepth = false;
    uint16_t clipDepth = 0;
    // PlaceObject3 only: a class name (written after the depth), the filter
    // list's bytes (count included), blend mode and cache-as-bitmap.
    bool hasClassName = false;
    std::string className;
    bool hasFilters = false;
    std::vector<uint8_t> filters = {0};
    bool hasBlendMode = false;
    uint8_t blendMode = 0;
    bool hasCacheAsBitmap = false;
    bool hasEvents = false;
    std::vector<ClipEvent> events;
};

// The bodies of the display-list tags. Event bits are 16 bits wide for
// files before version 6 (PlaceObject2 only), else 32.
std::vector<uint8_t> PlaceObjectBody(uint16_t id, uint16_t depth, const Matrix& m, const Cxform* cxform = nullptr);
std::vector<uint8_t> PlaceObject2Body(const Place& p, uint8_t version = 8);
std::vector<uint8_t> PlaceObject3Body(const Place& p);
// A DoInitAction body: the sprite id, then the byte code.
std::vector<uint8_t> DoInitActionBody(uint16_t spriteId, const std::vector<uint8_t>& code);
// A DefineSprite body: id, declared frame count and the nested tags as given.
std::vector<uint8_t> DefineSpriteBody(uint16_t id, uint16_t frames, const std::vector<uint8_t>& tags);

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

    // Common tags.
    void ShowFrame() { Tag(1, {}); }
    void End() { Tag(0, {}); }
    void FrameLabel(const std::string& label);
    // Display-list tags.
    void PlaceObject(uint16_t id, uint16_t depth, const Matrix& m, const Cxform* cxform = nullptr)
    {
        Tag(4, PlaceObjectBody(id, depth, m, cxform));
    }
    void PlaceObject2(const Place& p, uint8_t version = 8) { Tag(26, PlaceObject2Body(p, version)); }
    void PlaceObject3(const Place& p) { Tag(70, PlaceObject3Body(p)); }
    void RemoveObject(uint16_t id, uint16_t depth);
    void RemoveObject2(uint16_t depth);
    void SetBackgroundColor(uint8_t r, uint8_t g, uint8_t b);
    // DefineSprite over nested tags (an end tag is not added).
    void DefineSprite(uint16_t id, uint16_t frames, const std::vector<uint8_t>& tags)
    {
        Tag(39, DefineSpriteBody(id, frames, tags));
    }
    // Script blocks: DoAction (12) and DoInitAction (59, the sprite id first).
    void DoAction(const std::vector<uint8_t>& code) { Tag(12, code); }
    void DoInitAction(uint16_t spriteId, const std::vector<uint8_t>& code)
    {
        Tag(59, DoInitActionBody(spriteId, code));
    }
    // ExportAssets: (character id, name) pairs.
    void ExportAssets(const std::vector<std::pair<uint16_t, std::string>>& assets);
    // The exporter-information tag (1000); flags are written from tool
    // version 0x10A on.
    void ExporterInfo(uint16_t toolVersion, uint32_t flags, uint16_t imageFormat, const std::string& prefix,
                      const std::string& swfName);

private:
    std::vector<uint8_t> bytes_;
    uint32_t pending_ = 0;  // bits not yet written, right-aligned
    int pendingBits_ = 0;
};

// The start of a movie body: frame rectangle (twips), 8.8 frame rate and
// frame count.
struct MovieHeader {
    int32_t xMin = 0, xMax = 11000, yMin = 0, yMax = 8000;
    uint16_t frameRate = 0x1800;  // 24.0
    uint16_t frameCount = 1;
};

// The rectangle, rate and count that open every movie body.
std::vector<uint8_t> BodyStart(const MovieHeader& header);

enum class Signature { FWS, CWS, GMV, CMV };

// A whole movie file: signature, version, the file length (header included,
// after decompression) and the body, zlib-compressed for CWS and CMV.
// lengthOverride replaces the computed length field when not negative.
std::vector<uint8_t> MovieFile(Signature signature, uint8_t version, const std::vector<uint8_t>& body,
                               int64_t lengthOverride = -1);

// Body start, the GMV exporter tag for GMV signatures, then tags: a complete
// movie file of the given signature.
std::vector<uint8_t> SimpleMovie(Signature signature, const MovieHeader& header, const std::vector<uint8_t>& tags,
                                 uint16_t toolVersion = 0x400);

}  // namespace moviewriter
