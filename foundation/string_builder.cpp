#include "foundation/string_builder.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

cStringBuilder::cStringBuilder(uint32_t capacity)
    : mBuffer(new char[size_t(capacity) + 1]), mWrite(mBuffer), mCapacity(capacity)
{
    mBuffer[0] = '\0';
    mBuffer[capacity] = '\0';
}

cStringBuilder::~cStringBuilder()
{
    delete[] mBuffer;
}

void cStringBuilder::Reset()
{
    mWrite = mBuffer;
}

uint32_t cStringBuilder::FreeSpace() const
{
    return mCapacity - Length();
}

void cStringBuilder::Grow()
{
    // An empty buffer would otherwise never grow.
    Reallocate(mCapacity != 0 ? mCapacity * 2 : 1);
}

void cStringBuilder::Reserve(uint32_t capacity)
{
    if (capacity <= mCapacity) return;
    Reallocate(capacity);
}

void cStringBuilder::Reallocate(uint32_t capacity)
{
    const uint32_t used = Length();
    char* buffer = new char[size_t(capacity) + 1];
    buffer[capacity] = '\0';
    // The old buffer's capacity bytes plus its final zero, so a text that
    // filled it stays terminated.
    const uint32_t keep = capacity < mCapacity ? capacity : mCapacity;
    std::memcpy(buffer, mBuffer, size_t(keep) + 1);
    delete[] mBuffer;
    mBuffer = buffer;
    mCapacity = capacity;
    mWrite = mBuffer + used;
}

cStringBuilder& cStringBuilder::operator<<(const char* text)
{
    for (const char* p = text; *p != '\0'; ++p) {
        if (FreeSpace() <= 1) Grow();
        *mWrite++ = *p;
    }
    *mWrite = '\0';
    return *this;
}

cStringBuilder& cStringBuilder::operator<<(const std::string& text)
{
    const uint32_t n = uint32_t(text.size());
    if (n > FreeSpace()) Reallocate(2 * (Length() + n));
    std::memcpy(mWrite, text.data(), n);
    mWrite += n;
    *mWrite = '\0';
    return *this;
}

std::string Util::EscapeHtml(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&apos;";
                break;
            default:
                out += c;
                break;
        }
    }
    return out;
}

cStringBuilder& cStringBuilder::operator<<(sEscapedHtml escaped)
{
    return *this << Util::EscapeHtml(escaped.text);
}

namespace {

// Room kept free before printing a number: enough for any "%2.2f" or "%d".
constexpr uint32_t kNumberRoom = 128;

}  // namespace

void cStringBuilder::AppendNumber(const char* format, ...)
{
    if (FreeSpace() < kNumberRoom) Reallocate(2 * Length() + 256);
    const uint32_t room = FreeSpace();
    va_list args;
    va_start(args, format);
    const int printed = std::vsnprintf(mWrite, room, format, args);
    va_end(args);
    if (printed > 0) mWrite += uint32_t(printed) < room ? uint32_t(printed) : room - 1;
}

cStringBuilder& cStringBuilder::operator<<(float value)
{
    AppendNumber("%2.2f", double(value));
    return *this;
}

cStringBuilder& cStringBuilder::operator<<(int value)
{
    AppendNumber("%d", value);
    return *this;
}

cStringBuilder& cStringBuilder::operator<<(unsigned int value)
{
    // Printed as signed on purpose: values above INT_MAX come out negative.
    AppendNumber("%d", int(value));
    return *this;
}
