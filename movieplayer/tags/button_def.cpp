#include "movieplayer/tags/button_def.h"

#include <algorithm>
#include <cstdio>

#include "movieplayer/loader/filter_list.h"
#include "movieplayer/loader/load_process.h"
#include "movieplayer/script/as_action_buffer.h"
#include "movieplayer/tags/button_character.h"
#include "movieplayer/textlayout/text_filter.h"

namespace {

// The smallest record after its flags byte: id, layer and a one-byte matrix.
constexpr unsigned MinRecordBody = 5;
// A condition action: its size field and its condition word.
constexpr unsigned CondActionHeader = 4;

// The file's state bits in reverse order.
uint8_t StateFlagsFromFile(unsigned fileBits)
{
    return uint8_t(((fileBits & 0x01) << 3) | ((fileBits & 0x02) << 1) | ((fileBits & 0x04) >> 1) |
                   ((fileBits & 0x08) >> 3));
}

// The end of the current tag as far as the data reaches.
int64_t TagEnd(GMvStream* in) { return int64_t(in->Tell()) + in->GetTagBytesLeft(); }

}  // namespace

GMvButtonRecord::GMvButtonRecord() = default;
GMvButtonRecord::~GMvButtonRecord() = default;
GMvButtonRecord::GMvButtonRecord(const GMvButtonRecord&) = default;
GMvButtonRecord& GMvButtonRecord::operator=(const GMvButtonRecord&) = default;

GMvButtonRecord::ReadResult GMvButtonRecord::Read(GMvLoadProcess* process, int tagType)
{
    GMvStream* in = process->GetStream();
    in->Align();
    if (in->GetTagBytesLeft() < 1) {
        process->LogError("Error: button records have no end\n");
        return Read_Failed;
    }
    const unsigned fileFlags = in->ReadU8();
    if (fileFlags == 0) return Read_End;
    const int64_t end = TagEnd(in);
    if (in->GetTagBytesLeft() < MinRecordBody) {
        process->LogError("Error: button record cut short\n");
        return Read_Failed;
    }
    Flags = StateFlagsFromFile(fileFlags);
    CharacterId = in->ReadU16();
    Layer = in->ReadU16();
    in->ReadMatrix(&Matrix);
    if (tagType == 34) in->ReadCxformRgba(&Cxform);
    // The bit readers hand out zeros past the end: the position tells.
    in->Align();
    if (int64_t(in->Tell()) > end) {
        process->LogError("Error: button record for character %u runs past its tag\n", unsigned(CharacterId));
        return Read_Failed;
    }
    process->LogParse("-- action record:  %s%s%s%s\n", (fileFlags & 0x08) ? "HitTest " : "",
                      (fileFlags & 0x04) ? "Down " : "", (fileFlags & 0x02) ? "Over " : "",
                      (fileFlags & 0x01) ? "Up " : "");
    process->LogParse("   CharId = %d, ButtonLayer = %d\n", int(CharacterId), int(Layer));
    if (fileFlags & 0x10) {
        GMvFilterDesc descs[4];
        const int count = GMv_LoadFilters(in, descs, 4);
        if (count < 0) return Read_Failed;
        process->LogParse("   HasFilters\n");
        if (count > 0 && !pFilter) pFilter = GPtr<GMvTextFilter>::Adopt(new GMvTextFilter);
        for (int i = 0; i < count; ++i) pFilter->LoadFilterDesc(descs[i]);
    }
    if (fileFlags & 0x20) {
        if (in->GetTagBytesLeft() < 1) {
            process->LogError("Error: button record blend mode cut short\n");
            return Read_Failed;
        }
        const unsigned blend = in->ReadU8();
        BlendMode = (blend >= 1 && blend <= 14) ? blend : 1;
        process->LogParse("   HasBlending, %d\n", int(BlendMode));
    }
    return Read_Record;
}

GMvButtonAction::GMvButtonAction() = default;
GMvButtonAction::~GMvButtonAction() = default;
GMvButtonAction::GMvButtonAction(GMvButtonAction&&) noexcept = default;
GMvButtonAction& GMvButtonAction::operator=(GMvButtonAction&&) noexcept = default;

bool GMvButtonAction::Read(GMvStream* stream, int tagType, unsigned length)
{
    if (length == 0) return true;
    if (tagType == 7) {
        Conditions = OverDownToOverUp;
    } else {
        if (length < 2 || stream->GetTagBytesLeft() < 2) {
            stream->LogError("Error: button condition action of %u bytes has no condition word\n", length);
            return false;
        }
        Conditions = stream->ReadU16();
        length -= 2;
    }
    stream->LogParse("-- action conditions %X\n", unsigned(Conditions));
    if (stream->GetTagBytesLeft() < length) {
        stream->LogError("Error: button action of %u bytes runs past its tag\n", length);
        return false;
    }
    GPtr<GASActionBufferData> data = GPtr<GASActionBufferData>::Adopt(GASActionBufferData::CreateNew());
    if (!data || !data->Read(stream, length)) return false;
    stream->LogParseAction("-- actions in button\n");
    Actions.push_back(std::move(data));
    return true;
}

GMvButtonCharacterDefImpl::GMvButtonCharacterDefImpl() = default;
GMvButtonCharacterDefImpl::~GMvButtonCharacterDefImpl() = default;

bool GMvButtonCharacterDefImpl::ReadRecords(GMvLoadProcess* process, int tagType)
{
    for (;;) {
        GMvButtonRecord record;
        const GMvButtonRecord::ReadResult result = record.Read(process, tagType);
        if (result == GMvButtonRecord::Read_End) return true;
        if (result == GMvButtonRecord::Read_Failed) return false;
        // Before the first record of a greater layer: equal layers keep file order.
        auto at = std::upper_bound(Records.begin(), Records.end(), record.Layer,
                                   [](uint16_t layer, const GMvButtonRecord& r) { return layer < r.Layer; });
        Records.insert(at, std::move(record));
    }
}

void GMvButtonCharacterDefImpl::ReadConditionActions(GMvLoadProcess* process, int offsetField, unsigned offset,
                                                     int64_t tagEnd)
{
    GMvStream* in = process->GetStream();
    int64_t next = int64_t(offsetField) + offset;
    // Every size moves the chain forward by at least a header, so it ends.
    for (;;) {
        if (next > tagEnd - 2 || next < in->Tell()) {
            if (next < in->Tell())
                process->LogError("Error: button condition action at %lld lies behind the records\n", (long long)next);
            else
                process->LogError("Error: button condition action at %lld lies outside its tag\n", (long long)next);
            return;
        }
        in->SetPosition(int(next));
        const int sizeField = in->Tell();
        const unsigned size = in->ReadU16();
        if (size != 0 && size < CondActionHeader) {
            process->LogError("Error: button condition action size %u is too small\n", size);
            return;
        }
        const unsigned length = size == 0 ? in->GetTagBytesLeft() : size - 2;
        GMvButtonAction action;
        const bool ok = action.Read(in, 34, length);
        if (!ok) return;
        ButtonActions.push_back(std::move(action));
        if (size == 0 || in->GetTagBytesLeft() == 0) return;
        next = int64_t(sizeField) + size;
    }
}

bool GMvButtonCharacterDefImpl::Read(GMvLoadProcess* process, int tagType)
{
    if (tagType != 7 && tagType != 34) return GMvButtonCharacterDef::Read(process, tagType);
    GMvStream* in = process->GetStream();
    const int64_t tagEnd = TagEnd(in);
    if (tagType == 7) {
        if (!ReadRecords(process, tagType)) return false;
        GMvButtonAction action;
        if (!action.Read(in, 7, in->GetTagBytesLeft())) return false;
        ButtonActions.push_back(std::move(action));
        return true;
    }
    if (in->GetTagBytesLeft() < 3) {
        process->LogError("Error: DefineButton2 header cut short\n");
        return false;
    }
    TrackAsMenu = in->ReadU8() != 0;
    const int offsetField = in->Tell();
    const unsigned offset = in->ReadU16();
    if (!ReadRecords(process, tagType)) return false;
    // A broken chain ends the list (logged); the records stand.
    if (offset != 0) ReadConditionActions(process, offsetField, offset, tagEnd);
    return true;
}

GMvCharacter* GMvButtonCharacterDefImpl::CreateCharacterInstance(GMvCharacter* parent, uint32_t id,
                                                                 GMvMovieDefImpl* movieDef)
{
    GMvASCharacter* owner = dynamic_cast<GMvASCharacter*>(parent);
    if (!owner) {
        std::fprintf(stderr, "GMvButtonCharacterDef: a button needs a script character as its parent\n");
        return nullptr;
    }
    return new GMvButtonCharacter(this, movieDef, owner->GetCharacterRoot(), owner, id);
}
