#pragma once

// Reads one node record of an effect file: a four-character tag, the node's
// payload and the trailer every record ends with.

#include <memory>

class BinaryReader;

namespace FX {

class FXNode;
class FXObjectData;

class FXNodeFactory {
public:
    // Group nodes nest no deeper than this; a deeper record fails.
    static constexpr int kMaxDepth = 64;

    // The node of one record, trailer included; null when the tag is unknown,
    // the node fails to load or the reader has failed.
    static std::unique_ptr<FXNode> Create(const FXObjectData& data, BinaryReader& in, int version, bool reload);
    // The empty node a tag names, or null.
    static std::unique_ptr<FXNode> Make(const char tag[4]);
};

}  // namespace FX
