#include "movieplayer/loader/place_object.h"

#include <cstring>

#include "movieplayer/loader/load_process.h"
#include "movieplayer/loader/stream_context.h"
#include "movieplayer/loader/timeline_snapshot.h"
#include "movieplayer/loader/timeline_sprite.h"

namespace {

// Bit records (matrix, colour transform) are at most this long; a check
// reads a copy padded with zeros by this much, so that it can tell a record
// that ran past its end from one that ended exactly there.
constexpr unsigned RecordPad = 64;

// Byte reads over a stored record through the bit reader. size: the
// record's bytes; the reader may see more (a padded copy).
class RecordReader {
public:
    RecordReader(const uint8_t* data, unsigned size, unsigned readable) : Ctx(data, readable), Size(size) {}
    uint8_t U8()
    {
        Ctx.Align();
        return uint8_t(Ctx.ReadUInt(8));
    }
    uint16_t U16()
    {
        const unsigned lo = U8();
        return uint16_t(lo | (unsigned(U8()) << 8));
    }
    // The first byte not (even partly) read.
    unsigned Pos() const { return Ctx.CurByteIndex + (Ctx.CurBitIndex ? 1u : 0u); }
    bool Overran() const { return Pos() > Size; }
    // Moves n bytes on from the aligned position; false when that passes
    // the record's end.
    bool Skip(uint64_t n)
    {
        Ctx.Align();
        if (uint64_t(Ctx.CurByteIndex) + n > Size) return false;
        Ctx.CurByteIndex += unsigned(n);
        return true;
    }
    GMvStreamContext Ctx;
    unsigned Size;
};

// Read access for Parse: the stored bytes, or a padded copy when checking.
struct RecordView {
    const uint8_t* Read;
    unsigned Readable;
    std::vector<uint8_t> Padded;
    RecordView(const uint8_t* data, unsigned size, bool padded) : Read(data), Readable(size)
    {
        if (!padded) return;
        Padded.assign(data, data + size);
        Padded.resize(size_t(size) + RecordPad, 0);
        Read = Padded.data();
        Readable = size + RecordPad;
    }
};

uint32_t ReadLE(const uint8_t* p, unsigned bytes)
{
    uint32_t v = 0;
    for (unsigned i = bytes; i-- > 0;) v = (v << 8) | p[i];
    return v;
}

// Bytes of one filter of the list after its kind byte, from the kind and
// the counts it holds; 0 when the kind is unknown or the counts do not fit.
uint64_t FilterBodySize(uint8_t kind, const uint8_t* p, uint64_t left)
{
    switch (kind) {
        case 0: return 23;  // drop shadow
        case 1: return 9;   // blur
        case 2: return 15;  // glow
        case 3: return 27;  // bevel
        case 4:             // gradient glow
        case 7:             // gradient bevel
            if (left < 1) return 0;
            return 1 + 5ull * p[0] + 19;
        case 5:  // convolution
            if (left < 2) return 0;
            return 2 + 8 + 4ull * p[0] * p[1] + 5;
        case 6: return 80;  // colour matrix
        default: return 0;
    }
}

void LogBad(GMvLog* log, const char* kind, int depth, const char* what)
{
    if (log) log->LogError("Error: %s record for depth %d refused: %s\n", kind, depth, what);
}

}  // namespace

void GASExecuteTag::ExecuteOn(GMvTimelineSprite* sprite)
{
    if (sprite) Execute(sprite->GetSprite());
}

// PlaceObject

unsigned GMvPlaceObject::ComputeDataSize(GMvStream* stream)
{
    return stream->GetTagBytesLeft();
}

void GMvPlaceObject::CheckForCxForm(unsigned size)
{
    HasCxForm = false;
    if (size <= 4 || !pData) return;
    GMvStreamContext context(pData + 4, size - 4);
    GMatrix2D matrix;
    context.ReadMatrix(&matrix);
    // The byte holding the matrix's last bits, or the next one when it
    // ended on a byte boundary.
    HasCxForm = 4 + context.CurByteIndex < size - 1;
}

bool GMvPlaceObject::Check(GMvLog* log)
{
    if (DataSize < 4) {
        LogBad(log, "PlaceObject", -1, "shorter than its id and depth");
        return false;
    }
    RecordView view(pData, DataSize, true);
    RecordReader r(view.Read, DataSize, view.Readable);
    r.U16();
    const int depth = r.U16();
    GMatrix2D matrix;
    r.Ctx.ReadMatrix(&matrix);
    if (HasCxForm) {
        GRenderer::Cxform cx;
        r.Ctx.Align();
        r.Ctx.ReadCxformRgb(&cx);
    }
    if (r.Overran()) {
        LogBad(log, "PlaceObject", depth, "its matrix or colour transform runs past the record");
        return false;
    }
    return true;
}

int GMvPlaceObject::GetDepth() const
{
    return DataSize >= 4 ? int(ReadLE(pData + 2, 2)) : 0;
}

void GMvPlaceObject::Unpack(UnpackedData& out)
{
    out = UnpackedData();
    RecordReader r(pData, DataSize, DataSize);
    out.Pos.Id = r.U16();
    out.Pos.Depth = r.U16();
    r.Ctx.ReadMatrix(&out.Pos.Matrix);
    out.Pos.Flags = GMvCharPosInfo::Flag_HasId | GMvCharPosInfo::Flag_HasDepth | GMvCharPosInfo::Flag_HasMatrix;
    if (HasCxForm) {
        r.Ctx.Align();
        r.Ctx.ReadCxformRgb(&out.Pos.Cxform);
        out.Pos.Flags |= GMvCharPosInfo::Flag_HasCxform;
    }
}

void GMvPlaceObject::ExecuteOn(GMvTimelineSprite* sprite)
{
    UnpackedData data;
    Unpack(data);
    sprite->AddDisplayObject(data, GMvTimelineSprite::CurrentFrame, GMvTimelineSprite::Place_Timeline);
}

void GMvPlaceObject::AddToTimelineSnapshot(GMvTimelineSnapshot* snapshot, unsigned frame)
{
    snapshot->AddPlaceObject(this, frame);
}

// PlaceObject2 and PlaceObject3

GMvPlaceObject2::~GMvPlaceObject2() = default;

unsigned GMvPlaceObject2::ComputeDataSize(GMvStream* stream, unsigned)
{
    return stream->GetTagBytesLeft();
}

bool GMvPlaceObject2::HasEventHandlers(GMvStream* stream)
{
    if (stream->GetTagBytesLeft() == 0) return false;
    const int position = stream->Tell();
    const uint8_t flags = stream->ReadU8();
    stream->SetPosition(position);
    return (flags & 0x80) != 0;
}

unsigned GMvPlaceObject3::ComputeDataSize(GMvStream* stream)
{
    return stream->GetTagBytesLeft();
}

unsigned GMvPlaceObject2::GetFlags() const
{
    if (DataSize == 0) return 0;
    unsigned flags = pData[0] & ~0xA0u;
    if (IsPlaceObject3() && DataSize > 1) {
        if (pData[1] & 0x01) flags |= GMvCharPosInfo::Flag_HasFilters;
        if (pData[1] & 0x02) flags |= GMvCharPosInfo::Flag_HasBlendMode;
    }
    return flags;
}

int GMvPlaceObject2::GetDepth() const
{
    const unsigned at = IsPlaceObject3() ? 2 : 1;
    return DataSize >= at + 2 ? int(ReadLE(pData + at, 2)) : 0;
}

int GMvPlaceObject2::GetPlaceType() const
{
    const unsigned flags = DataSize ? pData[0] : 0;
    if (!(flags & 0x01)) return Place_Add;
    return (flags & 0x02) ? Place_Replace : Place_Move;
}

bool GMvPlaceObject2::Check(GMvLog* log)
{
    UnpackedData scratch;
    return Parse(scratch, true, log);
}

void GMvPlaceObject2::Unpack(UnpackedData& out)
{
    Parse(out, false, nullptr);
}

const GMvSwfEventArray* GMvPlaceObject2::UnpackEventHandlers()
{
    if (DataSize == 0 || !(pData[0] & 0x80)) return nullptr;
    if (pEventHandlers) return pEventHandlers.get();
    UnpackedData scratch;
    Parse(scratch, false, nullptr);
    return pEventHandlers.get();
}

bool GMvPlaceObject2::Parse(UnpackedData& out, bool check, GMvLog* log)
{
    out = UnpackedData();
    const bool po3 = IsPlaceObject3();
    const char* kind = po3 ? "PlaceObject3" : "PlaceObject2";
    if (DataSize < (po3 ? 4u : 3u)) {
        LogBad(log, kind, -1, "shorter than its flags and depth");
        return false;
    }
    const RecordView view(pData, DataSize, check);
    RecordReader r(view.Read, DataSize, view.Readable);
    const uint8_t flags = r.U8();
    const uint8_t flags2 = po3 ? r.U8() : 0;
    GMvCharPosInfo& pos = out.Pos;
    pos.Depth = r.U16();
    const int depth = pos.Depth;

    // Find the end of a string inside the record; false when it has none.
    auto skipString = [&](const char** start) {
        r.Ctx.Align();
        const unsigned at = r.Ctx.CurByteIndex;
        const void* nul = at < DataSize ? std::memchr(pData + at, 0, DataSize - at) : nullptr;
        if (!nul) return false;
        if (start) *start = reinterpret_cast<const char*>(pData + at);
        r.Ctx.CurByteIndex = unsigned(static_cast<const uint8_t*>(nul) - pData) + 1;
        return true;
    };

    // A class name (or an image's) is not used by this player: read past it.
    if (po3 && ((flags2 & 0x08) || ((flags2 & 0x10) && (flags & 0x02)))) {
        if (!skipString(nullptr)) {
            LogBad(log, kind, depth, "its class name has no end");
            return false;
        }
    }
    if (flags & 0x02) {
        pos.Id = r.U16();
        pos.Flags |= GMvCharPosInfo::Flag_HasId;
    }
    if (flags & 0x04) {
        r.Ctx.Align();
        r.Ctx.ReadMatrix(&pos.Matrix);
        pos.Flags |= GMvCharPosInfo::Flag_HasMatrix;
    }
    if (flags & 0x08) {
        r.Ctx.Align();
        r.Ctx.ReadCxformRgba(&pos.Cxform);
        pos.Flags |= GMvCharPosInfo::Flag_HasCxform;
    }
    if (flags & 0x10) {
        pos.Ratio = float(double(r.U16()) / 65535.0);
        pos.Flags |= GMvCharPosInfo::Flag_HasRatio;
    }
    if (check && r.Overran()) {
        LogBad(log, kind, depth, "its fields run past the record");
        return false;
    }
    if (flags & 0x20) {
        if (!skipString(&out.Name)) {
            LogBad(log, kind, depth, "its name has no end");
            return false;
        }
    }
    if (flags & 0x40) {
        pos.ClipDepth = r.U16();
        pos.Flags |= GMvCharPosInfo::Flag_HasClipDepth;
    }
    if (po3 && (flags2 & 0x01)) {
        r.Ctx.Align();
        const unsigned start = r.Ctx.CurByteIndex;
        bool good = r.Skip(1);
        const unsigned count = good ? pData[start] : 0;
        for (unsigned i = 0; good && i < count; ++i) {
            const unsigned at = r.Ctx.CurByteIndex;
            good = r.Skip(1);
            if (!good) break;
            const uint64_t left = DataSize - (at + 1);
            const uint64_t body = FilterBodySize(pData[at], pData + at + 1, left);
            good = body != 0 && r.Skip(body);
        }
        if (!good) {
            LogBad(log, kind, depth, "its filter list is unknown or runs past the record");
            return false;
        }
        out.pFilters = pData + start;
        out.FiltersSize = r.Ctx.CurByteIndex - start;
        pos.Flags |= GMvCharPosInfo::Flag_HasFilters;
    }
    if (po3 && (flags2 & 0x02)) {
        const uint8_t mode = r.U8();
        pos.BlendMode = mode >= 1 && mode <= 14 ? mode : 1;
        pos.Flags |= GMvCharPosInfo::Flag_HasBlendMode;
    }
    if (po3 && (flags2 & 0x04)) r.U8();  // cache as bitmap
    if (check && r.Overran()) {
        LogBad(log, kind, depth, "its fields run past the record");
        return false;
    }

    if (flags & 0x80) {
        if (!pEventHandlers) {
            // Built once per tag; what does not fit ends the list, once
            // logged when the record is checked.
            auto events = std::make_unique<GMvSwfEventArray>();
            r.Ctx.Align();
            uint64_t at = r.Ctx.CurByteIndex;
            const unsigned width = GetEventLayout() >= 6 ? 4 : 2;
            const char* problem = nullptr;
            if (at + 2 + width > DataSize) {
                problem = "its clip actions run past the record";
            } else {
                at += 2 + width;  // reserved, union of the event bits
                for (;;) {
                    if (at + width > DataSize) {
                        problem = "its clip actions have no end";
                        break;
                    }
                    const uint32_t bits = ReadLE(pData + at, width);
                    at += width;
                    if (bits == 0) break;
                    if (at + 4 > DataSize) {
                        problem = "a clip event's size runs past the record";
                        break;
                    }
                    const uint32_t size = ReadLE(pData + at, 4);
                    at += 4;
                    const bool keyPress = (bits & GMvEventId::Event_KeyPress) != 0;
                    if (keyPress && size == 0) {
                        problem = "a key-press clip event has no key";
                        break;
                    }
                    if (size > DataSize - at) {
                        problem = "a clip event runs past the record";
                        break;
                    }
                    GMvSwfEvent e;
                    e.Event = GMvEventId(bits, keyPress ? int16_t(pData[at]) : int16_t(0));
                    const unsigned actions = keyPress ? size - 1 : size;
                    e.pActions = pData + at + (keyPress ? 1 : 0);
                    e.ActionSize = actions;
                    events->push_back(e);
                    at += size;
                }
            }
            if (problem && check && log)
                log->LogError("Error: %s record for depth %d: %s; the clip events end there\n", kind, depth, problem);
            pEventHandlers = std::move(events);
        }
        out.EventHandlers = pEventHandlers.get();
    }
    out.PlaceType = GetPlaceType();
    return true;
}

void GMvPlaceObject2::ExecuteOn(GMvTimelineSprite* sprite)
{
    UnpackedData data;
    Unpack(data);
    switch (data.PlaceType) {
        case Place_Move: sprite->MoveDisplayObject(data); break;
        case Place_Replace: sprite->ReplaceDisplayObject(data); break;
        default:
            sprite->AddDisplayObject(data, GMvTimelineSprite::CurrentFrame, GMvTimelineSprite::Place_Timeline);
            break;
    }
}

void GMvPlaceObject2::AddToTimelineSnapshot(GMvTimelineSnapshot* snapshot, unsigned frame)
{
    snapshot->AddPlaceObject2(this, frame);
}

// The unpacked placement

void GMvPlaceObjectUnpacked::Unpack(UnpackedData& out)
{
    out = UnpackedData();
    out.Pos = Pos;
}

void GMvPlaceObjectUnpacked::ExecuteOn(GMvTimelineSprite* sprite)
{
    UnpackedData data;
    Unpack(data);
    sprite->AddDisplayObject(data, GMvTimelineSprite::CurrentFrame, GMvTimelineSprite::Place_Timeline);
}

void GMvPlaceObjectUnpacked::AddToTimelineSnapshot(GMvTimelineSnapshot* snapshot, unsigned frame)
{
    snapshot->AddPlaceObject(this, frame);
}

// Remove and background tags

bool GMvRemoveObject::Read(GMvLoadProcess* process)
{
    GMvStream* stream = process->GetStream();
    if (stream->GetTagBytesLeft() < 4) {
        process->LogError("Error: RemoveObject tag of %u bytes is too short; skipped\n", stream->GetTagBytesLeft());
        return false;
    }
    Id = stream->ReadU16();
    Depth = stream->ReadU16();
    return true;
}

void GMvRemoveObject::ExecuteOn(GMvTimelineSprite* sprite)
{
    sprite->RemoveDisplayObject(Depth, Id);
}

void GMvRemoveObject::AddToTimelineSnapshot(GMvTimelineSnapshot* snapshot, unsigned)
{
    snapshot->AddRemoveObject(Depth);
}

bool GMvRemoveObject2::Read(GMvLoadProcess* process)
{
    GMvStream* stream = process->GetStream();
    if (stream->GetTagBytesLeft() < 2) {
        process->LogError("Error: RemoveObject2 tag of %u bytes is too short; skipped\n", stream->GetTagBytesLeft());
        return false;
    }
    Depth = stream->ReadU16();
    return true;
}

void GMvRemoveObject2::ExecuteOn(GMvTimelineSprite* sprite)
{
    sprite->RemoveDisplayObject(Depth, GMvCharPosInfo::InvalidId);
}

void GMvRemoveObject2::AddToTimelineSnapshot(GMvTimelineSnapshot* snapshot, unsigned)
{
    snapshot->AddRemoveObject(Depth);
}

bool GMvSetBackgroundColor::Read(GMvLoadProcess* process)
{
    GMvStream* stream = process->GetStream();
    if (stream->GetTagBytesLeft() < 3) {
        process->LogError("Error: SetBackgroundColor tag of %u bytes is too short; skipped\n",
                          stream->GetTagBytesLeft());
        return false;
    }
    stream->ReadRgb(&Color);
    stream->LogParse("  SetBackgroundColor: (%d %d %d)\n", int(Color.GetRed()), int(Color.GetGreen()),
                     int(Color.GetBlue()));
    return true;
}

void GMvSetBackgroundColor::ExecuteOn(GMvTimelineSprite* sprite)
{
    // Only the level-0 movie's first background tag counts.
    if (sprite->GetLevel() != 0 || sprite->IsTagBackgroundApplied()) return;
    const float alpha = sprite->GetBackgroundAlpha() * 255.0f + 0.5f;
    const unsigned a = alpha >= 255.0f ? 255u : (alpha > 0.0f ? unsigned(alpha) : 0u);  // NaN gives 0
    sprite->SetBackgroundColor(GColor(Color.GetRed(), Color.GetGreen(), Color.GetBlue(), a));
    sprite->SetTagBackgroundApplied();
}
