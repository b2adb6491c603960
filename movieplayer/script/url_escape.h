#pragma once

// The byte-level URL escapes behind the script functions escape and
// unescape, which loading URL-encoded variables shares.

class GASString;
class GASStringManager;
class GString;

// Percent escapes over bytes; each appends to out.
struct GASUrlEscape {
    // Keeps digits and ASCII letters.
    static void Escape(const char* text, unsigned length, GString* out);
    // Keeps digits, ASCII letters, ".", "/", ":" and the backslash.
    static void EscapePath(const char* text, unsigned length, GString* out);
    // A byte below 128 whose bit is set in the four-word mask is kept; any
    // other becomes "%" and two upper-case hex digits.
    static void EscapeWithMask(const char* text, unsigned length, GString* out, const unsigned* mask);
    // "%" and two hex digits (either case) become their byte; a "%" with
    // anything else after it goes with the two bytes that follow, and one
    // too near the end with what is left.
    static void Unescape(const char* text, unsigned length, GString* out);
    // The decoding of one name or value of URL-encoded variables: "+" is a
    // space, and a "%" without two hex digits, or one that would give a zero
    // byte, stays as it is (text from files must not shorten or cut itself).
    static void UnescapeFormValue(const char* text, unsigned length, GString* out);
    // Escape's and Unescape's results interned as they are written, with no
    // copy on the side; the empty string (a failure the manager counts) when
    // the movie cannot pay for them.
    static GASString EscapeString(GASStringManager* strings, const char* text, unsigned length);
    static GASString UnescapeString(GASStringManager* strings, const char* text, unsigned length);
};
