#pragma once

#include <cstdint>
#include <type_traits>

#include "movieplayer/kernel/msg_format.h"

// Options shared by the integer and floating-point formatters. Width and
// precision hold 0-31; larger requests clamp to 31.
class GNumericBase {
public:
    GNumericBase();

    void SetPrecision(unsigned p) { Precision = p > 31 ? 31 : p; }
    void SetWidth(unsigned w) { Width = w > 31 ? 31 : w; }
    void SetPaddingChar(char c) { PaddingChar = unsigned(c) & 0x7F; }
    void SetSeparatorChar(char c) { SeparatorChar = unsigned(c) & 0x7F; }
    void SetShowSign(bool f) { ShowSign = f; }
    void SetUpperCase(bool f) { UpperCase = f; }
    void SetBlank(bool f) { Blank = f; }
    void SetAlignLeft(bool f) { AlignLeft = f; }
    void SetAlternateForm(bool f) { AltForm = f; }
    unsigned GetPrecision() const { return Precision; }
    unsigned GetWidth() const { return Width; }

    // Reads flags, width and precision ("+03", "4.4", ".6"); false when the
    // field does not start like numeric options.
    bool ReadNumeric(const GStringDataPtr& field);
    static bool LooksNumeric(const GStringDataPtr& field);

protected:
    unsigned Precision : 5;
    unsigned Width : 5;
    unsigned PaddingChar : 7;
    unsigned SeparatorChar : 7;
    unsigned ShowSign : 1;
    unsigned UpperCase : 1;
    unsigned Blank : 1;
    unsigned AlignLeft : 1;
    unsigned AltForm : 1;
    char* ValueStr = nullptr;
};

class GLongFormatter : public GFormatter, public GNumericBase, public GString::InitStruct {
public:
    GLongFormatter(int v) : GLongFormatter(int64_t(v), true) {}
    GLongFormatter(unsigned v) : GLongFormatter(int64_t(uint64_t(v)), false) {}
    GLongFormatter(long long v) : GLongFormatter(int64_t(v), true) {}
    GLongFormatter(unsigned long long v) : GLongFormatter(int64_t(v), false) {}
    GLongFormatter(long v) : GLongFormatter(static_cast<long long>(v)) {}
    GLongFormatter(unsigned long v) : GLongFormatter(static_cast<unsigned long long>(v)) {}
    GLongFormatter(GMsgFormat& f, int v) : GLongFormatter(f, int64_t(v), true) {}
    GLongFormatter(GMsgFormat& f, unsigned v) : GLongFormatter(f, int64_t(uint64_t(v)), false) {}
    GLongFormatter(GMsgFormat& f, long long v) : GLongFormatter(f, int64_t(v), true) {}
    GLongFormatter(GMsgFormat& f, unsigned long long v) : GLongFormatter(f, int64_t(v), false) {}
    GLongFormatter(GMsgFormat& f, long v) : GLongFormatter(f, static_cast<long long>(v)) {}
    GLongFormatter(GMsgFormat& f, unsigned long v) : GLongFormatter(f, static_cast<unsigned long long>(v)) {}

    void SetBase(unsigned b) { Base = (b >= 2 && b <= 16) ? b : 0; }
    unsigned GetBase() const { return Base; }

    void Parse(const GStringDataPtr& options) override;
    void Convert() override;
    GStringDataPtr GetResult() const override;
    void InitString(char* buffer, unsigned size) const override;

private:
    GLongFormatter(int64_t v, bool isSigned) : Value(v), Signed(isSigned) {}
    GLongFormatter(GMsgFormat& f, int64_t v, bool isSigned) : GFormatter(f), Value(v), Signed(isSigned) {}

    int64_t Value;
    unsigned Base = 10;
    bool Signed;
    // 64 binary digits, a prefix, or 31 places of width, and a terminator.
    char Buffer[72];
};

class GDoubleFormatter : public GFormatter, public GNumericBase, public GString::InitStruct {
public:
    enum Notation { kFixed = 0, kExponent = 1, kGeneral = 2 };

    explicit GDoubleFormatter(double v) : Value(v) { SetPrecision(6); }
    GDoubleFormatter(GMsgFormat& f, double v) : GFormatter(f), Value(v) { SetPrecision(6); }

    void SetNotation(Notation n) { Type = n; }
    void Parse(const GStringDataPtr& options) override;
    void Convert() override;
    GStringDataPtr GetResult() const override { return GStringDataPtr(ValueStr ? ValueStr : "", TextSize); }
    void InitString(char* buffer, unsigned size) const override;

private:
    Notation Type = kFixed;
    double Value;
    unsigned TextSize = 0;
    char Buffer[348];
};

// Reads a decimal number at the start of text and moves past it; default when
// the text does not start with a digit. Stops at the separator.
int G_ReadInteger(GStringDataPtr& text, int defaultValue, char separator = ':');

// Formats as the C library's printf into a sink; returns the size of the
// result. "%n" and conversions of unknown argument types end the text there.
unsigned G_SPrintF(const GMsgFormat::Sink& sink, const char* format, ...) __attribute__((format(printf, 2, 3)));
// As snprintf into buffer, writing at most size bytes with the terminator
// (the text ends early as for G_SPrintF); returns the characters stored.
unsigned G_sprintf(char* buffer, size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));

namespace GFormatDetail {
template <class T>
GFormatter* Make(GMsgFormat& f, const T& value)
{
    if constexpr (std::is_same_v<T, bool>)
        return f.MakeFormatter<GBoolFormatter>(f, value);
    else if constexpr (std::is_integral_v<T>)
        return f.MakeFormatter<GLongFormatter>(f, value);
    else if constexpr (std::is_floating_point_v<T>)
        return f.MakeFormatter<GDoubleFormatter>(f, double(value));
    else
        return f.MakeFormatter<GStrFormatter>(f, value);
}
template <class T>
void BindArg(GMsgFormat& f, const T& value)
{
    while (f.NextFormatter()) f.Bind(Make(f, value), true);
    f.NextArgument();
}
}  // namespace GFormatDetail

// Formats "{n:options}" placeholders with the arguments in order; returns the
// size of the finished text.
template <class... Args>
unsigned G_Format(const GMsgFormat::Sink& sink, const char* format, const Args&... args)
{
    GMsgFormat f(sink);
    f.Parse(format);
    (GFormatDetail::BindArg(f, args), ...);
    f.FinishFormatD();
    return f.GetResultSize();
}
