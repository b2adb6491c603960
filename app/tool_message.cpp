#include "app/tool_message.h"

void ToolMessage::Pack(const cSerializable& record)
{
    BinaryWriter out;
    record.Serialize(out);
    mPayload = out.GetBuffer();
}

void ToolMessage::Unpack(cSerializable& record) const
{
    BinaryReaderChecked in(mPayload);
    record.Deserialize(in);
}

void ToolMessage::Serialize(BinaryWriter& out) const
{
    out.Write(mType);
    out.WriteRaw(mPayload.data(), mPayload.size());
}

void ToolMessage::Deserialize(BinaryReader& in)
{
    mType = in.ReadInt32();
    mPayload.clear();
    const size_t left = in.BytesLeft();
    if (const unsigned char* bytes = left ? in.ReadByteValues(unsigned(left)) : nullptr)
        mPayload.assign(bytes, bytes + left);
}

void ConsoleOutputMessage::Serialize(BinaryWriter& out) const
{
    out.Write(mText);
}

void ConsoleOutputMessage::Deserialize(BinaryReader& in)
{
    mText = in.ReadString();
}

void SimpleCommandMessage::Serialize(BinaryWriter& out) const
{
    out.Write(mCommand);
    out.Write(mArgument);
}

void SimpleCommandMessage::Deserialize(BinaryReader& in)
{
    mCommand = in.ReadInt32();
    mArgument = in.ReadInt32();
}

void FXSpawnMessage::Deserialize(BinaryReader& in)
{
    // The image is checked by whatever reads it; here it is only bytes.
    mData.clear();
    const size_t left = in.BytesLeft();
    if (const unsigned char* bytes = left ? in.ReadByteValues(unsigned(left)) : nullptr)
        mData.assign(bytes, bytes + left);
}

void FXReloadMessage::Deserialize(BinaryReader& in)
{
    mName = in.ReadString();
}

void ChangeSandboxColourMessage::Deserialize(BinaryReader& in)
{
    const uint32_t red = in.ReadByte();
    const uint32_t green = in.ReadByte();
    const uint32_t blue = in.ReadByte();
    mColour = 0xFF000000u + red * 0x10000u + green * 0x100u + blue;
}
