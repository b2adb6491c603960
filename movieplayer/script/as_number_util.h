#pragma once

// Number text of the script machine: the special number constants, integer
// and double to text in a caller's buffer, and the parser of script number
// text. Output never depends on the process locale.

#include <cstdint>

namespace GASNumberUtil {

double NaN();
double POSITIVE_INFINITY();
double NEGATIVE_INFINITY();
double MAX_VALUE();
double MIN_VALUE();  // the smallest normal double
double POSITIVE_ZERO();
double NEGATIVE_ZERO();

// Only the exact zero of that sign matches (a byte comparison).
bool IsNEGATIVE_ZERO(double d);
bool IsPOSITIVE_ZERO(double d);

// The texts are written into buffer (at most size bytes with the terminating
// zero, never past it); the result points at the first character, which may
// lie inside the buffer rather than at its start. Callers pass 64 bytes.
const char* IntToString(int v, char* buffer, unsigned size);
// Radix 16 and 8 print the unsigned 32-bit pattern, radix 2 the pattern
// without leading zeros; any other radix prints decimal.
const char* IntToString(int v, char* buffer, unsigned size, int radix);
// radixOrPrecision > 0: a radix (non-10 radixes print the saturated 32-bit
// integer part); <= 0: a precision request of -radixOrPrecision digits
// (0 and anything above 15 print 14 digits; 15 is version 4's precision).
const char* ToString(double d, char* buffer, unsigned size, int radixOrPrecision);

}  // namespace GASNumberUtil

// Parses text as a script number by the rules of a movie version. From
// version 6 on (and 0, no movie): the whole text, "0x" hexadecimal (a sign
// may follow the prefix) and octal with a leading 0 cut to their low 32
// bits and read as signed, else decimal in the C locale; leading white space
// is allowed, trailing characters are not. Version 5: the whole text as a
// decimal number only. Versions 1 to 4: the decimal number the text starts
// with, 0 when none (always a success). The value is stored even when the
// parse fails; the result tells success.
bool StringToNumber(double* out, const char* text, unsigned version = 0);

// Copies src into dst, cut to size - 1 bytes and always terminated (nothing
// is written when size is 0).
char* G_strcpy(char* dst, unsigned size, const char* src);
