// The stored forms of the pad and keyboard bindings: a tag string, a 32-bit
// count and one record of 7-bit-group integers per binding.

#include <string>

#include "app/input/keyboard_input_controller.h"
#include "app/input/pad_control.h"
#include "foundation/binary_stream.h"
#include "foundation/log.h"

namespace Input {

const char* const kPadMappingTag = "SDL2 Controller Mapping";

namespace {

// A record holds at least the game-control kind and the device's first field.
constexpr size_t kMinRecordBytes = 2;

void WriteControl(BinaryWriter& out, const GIControl& c)
{
    out.Write7BitEncodedInt(c.mType);
    switch (c.mType) {
        case GIControl::GI_Analog:
            out.Write7BitEncodedInt(c.mAnalogChannel);
            break;
        case GIControl::GI_Directional:
            out.Write7BitEncodedInt(c.mDirectional.mIndex);
            out.Write7BitEncodedInt(c.mDirectional.mFlags);
            break;
        case GIControl::GI_Digital:
            out.Write7BitEncodedInt(c.mDigitalChannel);
            break;
        default:
            break;
    }
}

GIControl ReadControl(BinaryReader& in)
{
    GIControl c;
    c.mType = in.Read7BitEncodedInt();
    switch (c.mType) {
        case GIControl::GI_Analog:
            c.mAnalogChannel = static_cast<eAnalogChannels>(in.Read7BitEncodedInt());
            break;
        case GIControl::GI_Directional:
            c.mDirectional.mIndex = in.Read7BitEncodedInt();
            c.mDirectional.mFlags = in.Read7BitEncodedInt();
            break;
        case GIControl::GI_Digital:
            c.mDigitalChannel = static_cast<eDigitalChannels>(in.Read7BitEncodedInt());
            break;
        default:
            break;
    }
    return c;
}

void WritePadControl(BinaryWriter& out, const SDLGCControl& d)
{
    out.Write7BitEncodedInt(d.mType);
    switch (d.mType) {
        case SDLGCControl::kThumb:
            out.Write7BitEncodedInt(d.mThumb.mAxis);
            out.Write7BitEncodedInt(d.mThumb.mPositive ? 1 : 0);
            break;
        case SDLGCControl::kTrigger:
            out.Write7BitEncodedInt(d.mTrigger);
            break;
        case SDLGCControl::kButton:
            out.Write7BitEncodedInt(d.mButton);
            break;
        default:
            break;
    }
}

SDLGCControl ReadPadControl(BinaryReader& in)
{
    SDLGCControl d;
    d.mType = in.Read7BitEncodedInt();
    switch (d.mType) {
        case SDLGCControl::kThumb:
            d.mThumb.mAxis = in.Read7BitEncodedInt();
            d.mThumb.mPositive = in.Read7BitEncodedInt() != 0;
            break;
        case SDLGCControl::kTrigger:
            d.mTrigger = in.Read7BitEncodedInt();
            break;
        case SDLGCControl::kButton:
            d.mButton = in.Read7BitEncodedInt();
            break;
        default:
            break;
    }
    return d;
}

template <class D, class WriteDevice>
void SaveList(const ControlMapping<GIControl, D>& mapping, BinaryWriter& out, const char* tag, WriteDevice writeDevice)
{
    out.Write(tag);
    out.Write(static_cast<uint32_t>(mapping.mMappings.size()));
    for (const auto& b : mapping.mMappings) {
        WriteControl(out, b.mControl);
        writeDevice(out, b.mDevice);
    }
}

// Another device's tag leaves the list as it is. So does damaged data: the
// whole list is read first and only replaces the old one when every record
// was there, so a short or over-counted blob never leaves a half list.
template <class D, class ReadDevice>
void LoadList(ControlMapping<GIControl, D>& mapping, BinaryReader& in, const char* tag, ReadDevice readDevice)
{
    const std::string header = in.ReadString();
    if (in.mFailed || header != tag) return;

    const uint32_t count = in.ReadUInt32();
    if (in.mFailed || !in.CheckCount(count, kMinRecordBytes)) {
        db::Log(db::GAME_ID, "Input: %s data claims %u bindings in %u bytes; bindings left unchanged", tag, count,
                static_cast<unsigned>(in.BytesLeft()));
        return;
    }
    ControlMapping<GIControl, D> loaded;
    for (uint32_t i = 0; i < count; ++i) {
        const GIControl control = ReadControl(in);
        const D device = readDevice(in);
        if (in.mFailed) {
            db::Log(db::GAME_ID, "Input: %s data ends in binding %u of %u; bindings left unchanged", tag, i, count);
            return;
        }
        // A record that repeats an earlier control or device is dropped.
        loaded.AppendIfFree(control, device);
    }
    mapping.mMappings.swap(loaded.mMappings);
}

}  // namespace

void SavePadMappings(const PadMapping& mapping, BinaryWriter& out)
{
    SaveList(mapping, out, kPadMappingTag, WritePadControl);
}

void LoadPadMappings(PadMapping& mapping, BinaryReader& in)
{
    LoadList(mapping, in, kPadMappingTag, ReadPadControl);
}

void KeyboardInputController::SaveMappings(BinaryWriter& out) const
{
    SaveList(mMappings, out, kMappingTag,
             [](BinaryWriter& w, const KIControl& key) { w.Write7BitEncodedInt(static_cast<int>(key.mKey)); });
}

void KeyboardInputController::LoadMappings(BinaryReader& in)
{
    LoadList(mMappings, in, kMappingTag,
             [](BinaryReader& r) { return KIControl{static_cast<uint8_t>(r.ReadPackedUInt32())}; });
}

}  // namespace Input
