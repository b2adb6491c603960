#pragma once

#include <climits>
#include <cstdint>

// The tag that GMvStream::OpenTag opened: its code, the position of its
// header, the bytes of data and the position of the first data byte.
struct GMvTagInfo {
    int32_t TagType = 0;
    int32_t TagOffset = 0;
    int32_t TagLength = 0;
    int32_t TagDataOffset = 0;

    // The position after the tag's data. A long tag's length is capped at
    // INT_MAX, so the sum is taken wide and held to what an int holds.
    int32_t GetDataEnd() const
    {
        const int64_t end = int64_t(TagDataOffset) + TagLength;
        return end > INT_MAX ? INT_MAX : int32_t(end);
    }
};
