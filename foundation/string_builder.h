#pragma once

#include <cstdint>
#include <string>

// Growable, always zero-terminated text buffer.
class cStringBuilder {
public:
    explicit cStringBuilder(uint32_t capacity);
    virtual ~cStringBuilder();
    cStringBuilder(const cStringBuilder&) = delete;
    cStringBuilder& operator=(const cStringBuilder&) = delete;

    void Reset();
    uint32_t FreeSpace() const;
    void Grow();
    // A capacity below the current one is ignored.
    void Reserve(uint32_t capacity);

    cStringBuilder& operator<<(const char* text);
    cStringBuilder& operator<<(const std::string& text);
    cStringBuilder& operator<<(float value);
    cStringBuilder& operator<<(int value);
    cStringBuilder& operator<<(unsigned int value);

    const char* c_str() const { return mBuffer; }
    uint32_t Length() const { return uint32_t(mWrite - mBuffer); }
    uint32_t Capacity() const { return mCapacity; }

private:
    void Reallocate(uint32_t capacity);
    void AppendNumber(const char* format, ...) __attribute__((format(printf, 2, 3)));

    char* mBuffer;
    char* mWrite;
    uint32_t mCapacity;
};
