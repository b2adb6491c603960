#pragma once

// The records of the tool link. Every message that arrives is a ToolMessage:
// its type, the connection it came from and its bytes. Its receiver decodes
// the bytes into the record of that type with Unpack.

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/binary_stream.h"

class ToolMessage : public cSerializable {
public:
    ToolMessage() = default;
    ToolMessage(int32_t type, int32_t clientId, std::vector<char> payload)
        : mType(type), mClientId(clientId), mPayload(std::move(payload))
    {
    }

    // The record's stored form becomes the payload.
    void Pack(const cSerializable& record);
    // Reads the record from the payload with the checked reader: a short
    // payload leaves zeros and empty texts for what is missing.
    void Unpack(cSerializable& record) const;

    // The type, then the payload; neither the length nor the client id.
    void Serialize(BinaryWriter& out) const override;
    // The type, then everything after it as the payload. The reader holds
    // exactly one message from its start.
    void Deserialize(BinaryReader& in) override;

    int32_t mType = 0;
    int32_t mClientId = 0;
    std::vector<char> mPayload;
};

// Type 1: text for the log.
class ConsoleOutputMessage : public cSerializable {
public:
    void Serialize(BinaryWriter& out) const override;
    void Deserialize(BinaryReader& in) override;

    std::string mText;
};

// Type 2: a command and its argument, which no command uses.
class SimpleCommandMessage : public cSerializable {
public:
    void Serialize(BinaryWriter& out) const override;
    void Deserialize(BinaryReader& in) override;

    int32_t mCommand = 0;
    int32_t mArgument = 0;
};

// The effect sandbox's messages. Tools send them and the program only
// receives them, so their stored forms write nothing.

// Type 3: an effect file image, the whole payload.
class FXSpawnMessage : public cSerializable {
public:
    void Serialize(BinaryWriter&) const override {}
    void Deserialize(BinaryReader& in) override;

    std::vector<char> mData;
};

// Type 4: the path of an effect file to load again.
class FXReloadMessage : public cSerializable {
public:
    void Serialize(BinaryWriter&) const override {}
    void Deserialize(BinaryReader& in) override;

    std::string mName;
};

// Type 5: red, green and blue bytes of the sandbox's background.
class ChangeSandboxColourMessage : public cSerializable {
public:
    void Serialize(BinaryWriter&) const override {}
    void Deserialize(BinaryReader& in) override;

    uint32_t mColour = 0;  // 0xAARRGGBB, opaque
};
