#pragma once

#include <cstdint>

// The tag that GMvStream::OpenTag opened: its code, the position of its
// header, the bytes of data and the position of the first data byte.
struct GMvTagInfo {
    int32_t TagType = 0;
    int32_t TagOffset = 0;
    int32_t TagLength = 0;
    int32_t TagDataOffset = 0;
};
