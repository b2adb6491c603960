#pragma once

// Variables files: URL-encoded name=value pairs that scripts load into a
// clip, a level or a LoadVars object.

#include <string>
#include <vector>

class GFile;
class GString;
class GASEnvironment;
class GASObjectInterface;

// Files larger than this are refused: variables are small, and the whole
// file is read at once.
constexpr int GMvMaxLoadVariablesFileLength = 16 * 1024 * 1024;

// Reads the whole file as text in UTF-8: a FF FE or FE FF signature makes it
// UTF-16 (little- or big-endian; surrogate pairs joined, a lone surrogate
// becomes U+FFFD, a final odd byte is ignored), an EF BB BF signature is
// dropped, anything else is taken as it stands. The text is not unescaped:
// names and values decode one by one once split. fileLength receives the
// file's length; false, data untouched, for an empty, unreadable or too
// large file.
bool GMv_ReadLoadVariables(GFile* file, GString* data, int* fileLength);
// The same decoding over bytes already in memory (appended to out).
void GMv_DecodeLoadVariablesText(const unsigned char* bytes, size_t length, std::string* out);

struct GMvLoadVariable {
    std::string Name;
    std::string Value;
};
// Splits at "&", then at the first "=" of each pair (a pair without one has
// an empty value), decodes both sides ("+" is a space, "%xx" a byte) and
// turns carriage returns into line feeds. A pair followed by "&" counts even
// with an empty name; the last one only when its name is not empty.
void GMv_ParseLoadVariables(const char* text, size_t length, std::vector<GMvLoadVariable>* out);
// Names data may not set: the prototype link, the resolve hook and the
// per-frame handler.
bool GMv_IsLoadVariableNameAllowed(const std::string& name);
// Sets each allowed pair on target as a string member, in order; returns the
// number set.
unsigned GMv_ApplyLoadVariables(GASEnvironment* env, GASObjectInterface* target, const char* text, size_t length);
