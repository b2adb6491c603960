#include "movieplayer/movie/load_variables.h"

#include <strings.h>

#include <cstdint>
#include <memory>

#include "movieplayer/kernel/gfile.h"
#include "movieplayer/kernel/gstring.h"
#include "movieplayer/kernel/utf8_util.h"
#include "movieplayer/script/as_environment.h"
#include "movieplayer/script/as_value.h"
#include "movieplayer/script/url_escape.h"

namespace {

void AppendCodePoint(std::string* out, uint32_t code)
{
    char buffer[8];
    int offset = 0;
    GUTF8Util::EncodeChar(buffer, &offset, code);
    out->append(buffer, size_t(offset));
}

void DecodeUtf16(const unsigned char* bytes, size_t units, bool bigEndian, std::string* out)
{
    const auto unitAt = [&](size_t i) {
        const unsigned a = bytes[2 * i], b = bytes[2 * i + 1];
        return bigEndian ? (a << 8) | b : (b << 8) | a;
    };
    for (size_t i = 0; i < units; ++i) {
        const uint32_t u = unitAt(i);
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units) {
            const uint32_t low = unitAt(i + 1);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                AppendCodePoint(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
                ++i;
                continue;
            }
        }
        AppendCodePoint(out, u >= 0xD800 && u <= 0xDFFF ? 0xFFFD : u);
    }
}

void DecodeSide(const char* text, size_t length, std::string* out)
{
    GString decoded;
    GASUrlEscape::UnescapeFormValue(text, unsigned(length), &decoded);
    out->assign(decoded.ToCStr(), decoded.GetSize());
    for (char& c : *out)
        if (c == '\r') c = '\n';
}

}  // namespace

void GMv_DecodeLoadVariablesText(const unsigned char* bytes, size_t length, std::string* out)
{
    if (!out || (!bytes && length)) return;
    if (length >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE)
        DecodeUtf16(bytes + 2, (length - 2) / 2, false, out);
    else if (length >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF)
        DecodeUtf16(bytes + 2, (length - 2) / 2, true, out);
    else if (length >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF)
        out->append(reinterpret_cast<const char*>(bytes) + 3, length - 3);
    else
        out->append(reinterpret_cast<const char*>(bytes), length);
}

bool GMv_ReadLoadVariables(GFile* file, GString* data, int* fileLength)
{
    if (!file || !data) return false;
    const int64_t length = file->LGetLength();
    if (fileLength) *fileLength = length > 0 && length <= GMvMaxLoadVariablesFileLength ? int(length) : 0;
    if (length <= 0 || length > GMvMaxLoadVariablesFileLength) return false;
    std::unique_ptr<unsigned char[]> buffer(new unsigned char[size_t(length)]);
    int32_t got = 0;
    while (got < length) {
        const int32_t n = file->Read(buffer.get() + got, int32_t(length) - got);
        if (n <= 0) return false;
        got += n;
    }
    std::string text;
    GMv_DecodeLoadVariablesText(buffer.get(), size_t(length), &text);
    *data = GString();
    data->AppendString(text.data(), int(text.size()));
    return true;
}

void GMv_ParseLoadVariables(const char* text, size_t length, std::vector<GMvLoadVariable>* out)
{
    if (!out || !text) return;
    size_t start = 0;
    while (start <= length) {
        size_t end = start;
        while (end < length && text[end] != '&') ++end;
        const bool last = end == length;
        size_t eq = start;
        while (eq < end && text[eq] != '=') ++eq;
        GMvLoadVariable pair;
        DecodeSide(text + start, eq - start, &pair.Name);
        if (eq < end) DecodeSide(text + eq + 1, end - eq - 1, &pair.Value);
        if (!last || !pair.Name.empty()) out->push_back(std::move(pair));
        if (last) break;
        start = end + 1;
    }
}

bool GMv_IsLoadVariableNameAllowed(const std::string& name)
{
    // Without case: older movies look names up without it.
    for (const char* refused : {"__proto__", "__resolve", "onEnterFrame"})
        if (strcasecmp(name.c_str(), refused) == 0) return false;
    return true;
}

unsigned GMv_ApplyLoadVariables(GASEnvironment* env, GASObjectInterface* target, const char* text, size_t length)
{
    if (!env || !target) return 0;
    std::vector<GMvLoadVariable> pairs;
    GMv_ParseLoadVariables(text, length, &pairs);
    unsigned applied = 0;
    for (const GMvLoadVariable& pair : pairs) {
        if (!GMv_IsLoadVariableNameAllowed(pair.Name)) continue;
        const GASString name = env->GetSC()->CreateString(pair.Name.data(), unsigned(pair.Name.size()));
        const GASString value = env->GetSC()->CreateString(pair.Value.data(), unsigned(pair.Value.size()));
        if (target->SetMember(env, name, GASValue(value))) ++applied;
    }
    return applied;
}
