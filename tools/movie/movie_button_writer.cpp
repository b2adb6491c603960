#include "tools/movie/movie_button_writer.h"

namespace moviewriter {

unsigned ButtonFilterSize(uint8_t kind)
{
    switch (kind) {
        case 0: return 23;
        case 1: return 9;
        case 2: return 15;
        case 3: return 27;
        case 6: return 80;
        default: return 0;
    }
}

namespace {

void WriteRecords(Writer& w, const std::vector<ButtonRecord>& records, bool withCxform)
{
    for (const ButtonRecord& r : records) {
        const uint8_t flags = uint8_t((r.states & 0x0F) | (r.filters ? 0x10 : 0) | (r.blendMode ? 0x20 : 0));
        w.U8(flags);
        w.U16(r.characterId);
        w.U16(r.layer);
        w.WriteMatrix(r.matrix);
        if (withCxform) w.WriteCxform(r.cxform, true);
        if (r.filters) {
            w.U8(uint32_t(r.filters->size()));
            for (const ButtonFilter& f : *r.filters) {
                w.U8(f.kind);
                if (f.body.empty())
                    w.Raw(std::vector<uint8_t>(ButtonFilterSize(f.kind), 0));
                else
                    w.Raw(f.body);
            }
        }
        if (r.blendMode) w.U8(*r.blendMode);
    }
    w.U8(0);
}

}  // namespace

std::vector<uint8_t> DefineButtonBody(uint16_t id, const std::vector<ButtonRecord>& records,
                                      const std::vector<uint8_t>& code)
{
    Writer w;
    w.U16(id);
    WriteRecords(w, records, false);
    w.Raw(code);
    return w.Take();
}

std::vector<uint8_t> DefineButton2Body(uint16_t id, uint8_t flags, const std::vector<ButtonRecord>& records,
                                       const std::vector<ButtonCondAction>& actions,
                                       std::optional<uint16_t> offsetField)
{
    Writer rec;
    WriteRecords(rec, records, true);
    const std::vector<uint8_t> recordBytes = rec.Take();
    Writer w;
    w.U16(id);
    w.U8(flags);
    // The offset counts from its own field: the field and the records.
    const uint16_t offset = actions.empty() ? 0 : uint16_t(2 + recordBytes.size());
    w.U16(offsetField ? *offsetField : offset);
    w.Raw(recordBytes);
    for (size_t i = 0; i < actions.size(); ++i) {
        const ButtonCondAction& a = actions[i];
        const bool last = i + 1 == actions.size();
        const uint16_t size = last ? 0 : uint16_t(4 + a.code.size());
        w.U16(a.sizeField ? *a.sizeField : size);
        w.U16(a.conditions);
        w.Raw(a.code);
    }
    return w.Take();
}

std::vector<uint8_t> DefineButtonSoundBody(uint16_t id, const ButtonSoundEntry (&entries)[4])
{
    Writer w;
    w.U16(id);
    for (const ButtonSoundEntry& e : entries) {
        w.U16(e.soundId);
        if (e.soundId == 0) continue;
        w.U8(e.infoFlags);
        if (e.infoFlags & 0x01) w.U32(0);
        if (e.infoFlags & 0x02) w.U32(0);
        if (e.infoFlags & 0x04) w.U16(1);
        if (e.infoFlags & 0x08) {
            w.U8(e.envelopePoints);
            for (unsigned p = 0; p < e.envelopePoints; ++p) {
                w.U32(p);
                w.U16(0x8000);
                w.U16(0x8000);
            }
        }
    }
    return w.Take();
}

}  // namespace moviewriter
