#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Text from data (names, tags, trigger texts, translations) on its way into
// an HTML field: written with its five markup characters as entities, so it
// shows as it is and never forms a tag, an entity or a link.
struct sEscapedHtml {
    std::string_view text;
};
inline sEscapedHtml EscapedHtml(const char* text)
{
    return {text ? std::string_view(text) : std::string_view()};
}
inline sEscapedHtml EscapedHtml(std::string_view text)
{
    return {text};
}

namespace Util {
// & < > " ' become &amp; &lt; &gt; &quot; &apos;; every other byte stays.
std::string EscapeHtml(std::string_view text);
}  // namespace Util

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
    cStringBuilder& operator<<(sEscapedHtml escaped);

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
