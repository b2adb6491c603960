#include "ui/localization.h"

#include <tinyxml.h>

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "foundation/file_util.h"
#include "foundation/log.h"

namespace Util {

namespace {

bool L10nStartsWith(const char* data, size_t size, size_t at, const char* prefix)
{
    const size_t n = std::strlen(prefix);
    return at + n <= size && std::memcmp(data + at, prefix, n) == 0;
}

size_t L10nFind(const char* data, size_t size, size_t from, const char* what)
{
    const size_t n = std::strlen(what);
    for (size_t i = from; i + n <= size; ++i)
        if (std::memcmp(data + i, what, n) == 0) return i;
    return size;
}

// The XML library reads nested elements recursively: a document nested deeper
// than the limit is refused before it is parsed. Comments, sections and
// declarations are skipped as the library skips them; quotes inside a tag hide
// its markup characters.
bool NestingWithin(const char* data, size_t size, int limit)
{
    int depth = 0;
    size_t i = 0;
    while (i < size) {
        if (data[i] != '<') {
            ++i;
            continue;
        }
        if (L10nStartsWith(data, size, i, "<!--")) {
            i = L10nFind(data, size, i + 4, "-->") + 3;
        } else if (L10nStartsWith(data, size, i, "<![CDATA[")) {
            i = L10nFind(data, size, i + 9, "]]>") + 3;
        } else if (i + 1 < size && (data[i + 1] == '?' || data[i + 1] == '!' || data[i + 1] == '/')) {
            // A stray end tag outside every element must not buy depth for later ones.
            if (data[i + 1] == '/' && depth > 0) --depth;
            i = L10nFind(data, size, i + 2, ">") + 1;
        } else {
            if (++depth > limit) return false;
            size_t j = i + 1;
            char quote = 0;
            for (; j < size; ++j) {
                if (quote) {
                    if (data[j] == quote) quote = 0;
                } else if (data[j] == '"' || data[j] == '\'') {
                    quote = data[j];
                } else if (data[j] == '>') {
                    break;
                }
            }
            if (j < size && data[j - 1] == '/') --depth;
            i = j + 1;
        }
    }
    return true;
}

bool IsUtf8(const char* s, size_t size);

bool ParseDocument(const char* data, size_t size, const char* what, TiXmlDocument& doc)
{
    if (!data || size == 0) {
        db::Log(db::GAME_ID, "LocalizationManager: %s is empty", what);
        return false;
    }
    if (size > LocalizationManager::kMaxFileBytes) {
        db::Log(db::GAME_ID, "LocalizationManager: %s is larger than %zu bytes", what,
                LocalizationManager::kMaxFileBytes);
        return false;
    }
    // The XML library steps over a multi-byte character by its lead byte
    // alone: a cut or malformed sequence would take it past the text's end.
    if (!IsUtf8(data, size)) {
        db::Log(db::GAME_ID, "LocalizationManager: %s is not UTF-8 text", what);
        return false;
    }
    if (!NestingWithin(data, size, LocalizationManager::kMaxDepth)) {
        db::Log(db::GAME_ID, "LocalizationManager: %s nests deeper than %d elements", what,
                LocalizationManager::kMaxDepth);
        return false;
    }
    if (!LoadXMLBuffer(doc, data, unsigned(size), TIXML_ENCODING_UTF8) || !doc.RootElement()) {
        db::Log(db::GAME_ID, "LocalizationManager: %s is not well-formed XML (%s)", what,
                doc.Error() ? doc.ErrorDesc() : "no root element");
        return false;
    }
    return true;
}

bool IsLanguageCode(const std::string& code)
{
    if (code.size() < 2 || code.size() > 8) return false;
    for (char c : code)
        if (c < 'a' || c > 'z') return false;
    return true;
}

// A file name in the configuration's own folder: no separator, no "..".
bool IsPlainFileName(const std::string& name)
{
    if (name.empty() || name.size() > 64 || name.find("..") != std::string::npos) return false;
    for (char c : name)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.')) return false;
    return true;
}

bool IsKey(const std::string& key)
{
    if (key.empty() || key.size() > LocalizationManager::kMaxKeyBytes) return false;
    for (char c : key)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.')) return false;
    return true;
}

bool IsUtf8(const char* s, size_t size)
{
    size_t i = 0;
    while (i < size) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        size_t extra = 0;
        uint32_t code = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1, code = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2, code = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3, code = c & 0x07;
        } else {
            return false;
        }
        if (i + extra >= size) return false;
        for (size_t k = 1; k <= extra; ++k) {
            const unsigned char d = static_cast<unsigned char>(s[i + k]);
            if ((d & 0xC0) != 0x80) return false;
            code = code << 6 | (d & 0x3F);
        }
        static const uint32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
        if (code < kLeast[extra] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
        i += extra + 1;
    }
    return true;
}

// The text of an element's text children (inline markup is not kept).
std::string TextOf(const TiXmlElement* element)
{
    std::string text;
    for (const TiXmlNode* child = element->FirstChild(); child; child = child->NextSibling())
        if (const TiXmlText* t = child->ToText()) text += t->Value();
    return text;
}

}  // namespace

const LocalizationConfig::Language* LocalizationConfig::Find(const std::string& code) const
{
    for (const Language& language : Languages)
        if (language.Code == code) return &language;
    return nullptr;
}

std::string LocalizationManager::LanguageOf(const char* langVariable)
{
    if (!langVariable) return std::string();
    std::string code;
    for (const char* p = langVariable; *p && *p != '_' && *p != '.' && *p != '@'; ++p) {
        if (code.size() >= 8) return std::string();
        code.push_back(char(std::tolower(static_cast<unsigned char>(*p))));
    }
    // "C" and "POSIX" name no language.
    return IsLanguageCode(code) && code != "posix" ? code : std::string();
}

bool LocalizationManager::ParseConfig(const char* data, size_t size, LocalizationConfig& out)
{
    out = LocalizationConfig();
    TiXmlDocument doc;
    if (!ParseDocument(data, size, "the configuration", doc)) return false;
    const TiXmlElement* root = doc.RootElement();
    if (std::strcmp(root->Value(), "localization") != 0) {
        db::Log(db::GAME_ID, "LocalizationManager: the configuration's root is not <localization>");
        return false;
    }
    LocalizationConfig config;
    const char* fallback = root->Attribute("default");
    config.DefaultLanguage = fallback ? fallback : "";
    for (const TiXmlElement* e = root->FirstChildElement("language"); e; e = e->NextSiblingElement("language")) {
        if (config.Languages.size() >= kMaxLanguages) {
            db::Log(db::GAME_ID, "LocalizationManager: the configuration lists more than %zu languages",
                    kMaxLanguages);
            return false;
        }
        const char* code = e->Attribute("code");
        const char* file = e->Attribute("file");
        LocalizationConfig::Language language{code ? code : "", file ? file : ""};
        if (!IsLanguageCode(language.Code) || !IsPlainFileName(language.File)) {
            db::Log(db::GAME_ID, "LocalizationManager: refused language entry '%.16s' with file '%.64s'",
                    language.Code.c_str(), language.File.c_str());
            return false;
        }
        if (config.Find(language.Code)) {
            db::Log(db::GAME_ID, "LocalizationManager: language '%s' is listed twice", language.Code.c_str());
            return false;
        }
        config.Languages.push_back(std::move(language));
    }
    if (!config.Find(config.DefaultLanguage)) {
        db::Log(db::GAME_ID, "LocalizationManager: the default language '%.16s' is not listed",
                config.DefaultLanguage.c_str());
        return false;
    }
    out = std::move(config);
    return true;
}

bool LocalizationManager::ParseStrings(const char* data, size_t size, LocalizedStrings& out)
{
    out.clear();
    TiXmlDocument doc;
    if (!ParseDocument(data, size, "a strings file", doc)) return false;
    const TiXmlElement* root = doc.RootElement();
    if (std::strcmp(root->Value(), "xliff") != 0) {
        db::Log(db::GAME_ID, "LocalizationManager: a strings file's root is not <xliff>");
        return false;
    }
    LocalizedStrings strings;
    for (const TiXmlElement* file = root->FirstChildElement("file"); file; file = file->NextSiblingElement("file")) {
        const TiXmlElement* body = file->FirstChildElement("body");
        if (!body) continue;
        for (const TiXmlElement* unit = body->FirstChildElement("trans-unit"); unit;
             unit = unit->NextSiblingElement("trans-unit")) {
            const char* id = unit->Attribute("id");
            const std::string key = id ? id : "";
            if (!IsKey(key)) {
                db::Log(db::GAME_ID, "LocalizationManager: refused string key '%.128s'", key.c_str());
                return false;
            }
            const TiXmlElement* text = unit->FirstChildElement("target");
            if (!text) text = unit->FirstChildElement("source");
            if (!text) {
                db::Log(db::GAME_ID, "LocalizationManager: string '%s' has no text", key.c_str());
                return false;
            }
            std::string value = TextOf(text);
            if (value.size() > kMaxStringBytes || !IsUtf8(value.data(), value.size())) {
                db::Log(db::GAME_ID, "LocalizationManager: string '%s' is longer than %zu bytes or not UTF-8",
                        key.c_str(), kMaxStringBytes);
                return false;
            }
            if (strings.count(key)) {
                db::Log(db::GAME_ID, "LocalizationManager: string '%s' is defined twice", key.c_str());
                return false;
            }
            if (strings.size() >= kMaxStrings) {
                db::Log(db::GAME_ID, "LocalizationManager: a strings file holds more than %zu strings", kMaxStrings);
                return false;
            }
            strings.emplace(key, std::move(value));
        }
    }
    out = std::move(strings);
    return true;
}

bool LocalizationManager::LoadStrings(const LocalizationConfig::Language& language, LocalizedStrings& out) const
{
    const std::string path = std::string(kFolder) + language.File;
    std::vector<char> bytes;
    if (!LoadFile(path.c_str(), bytes)) {
        db::Log(db::GAME_ID, "LocalizationManager: cannot read %s", path.c_str());
        return false;
    }
    if (!ParseStrings(bytes.data(), bytes.size(), out)) {
        db::Log(db::GAME_ID, "LocalizationManager: refused %s", path.c_str());
        return false;
    }
    return true;
}

bool LocalizationManager::Load()
{
    return Load(std::getenv("LANG"));
}

bool LocalizationManager::Load(const char* langVariable)
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mLanguage.clear();
        mStrings.clear();
        mReportedMissing.clear();
        mMissingCapReported = false;
    }
    const std::string configPath = std::string(kFolder).append(kConfigName);
    std::vector<char> bytes;
    LocalizationConfig config;
    if (!LoadFile(configPath.c_str(), bytes) || !ParseConfig(bytes.data(), bytes.size(), config)) {
        db::Log(db::GAME_ID, "LocalizationManager: cannot read %s; strings show their keys", configPath.c_str());
        return false;
    }
    const std::string wanted = LanguageOf(langVariable);
    const LocalizationConfig::Language* language = config.Find(wanted);
    const LocalizationConfig::Language* fallback = config.Find(config.DefaultLanguage);
    if (!language) {
        if (!wanted.empty())
            db::Log(db::GAME_ID, "LocalizationManager: language '%s' is not available; using '%s'", wanted.c_str(),
                    fallback->Code.c_str());
        language = fallback;
    }
    LocalizedStrings strings;
    if (!LoadStrings(*language, strings)) {
        if (language == fallback || !LoadStrings(*fallback, strings)) {
            db::Log(db::GAME_ID, "LocalizationManager: no strings loaded; strings show their keys");
            return false;
        }
        language = fallback;
    }
    db::Log(db::GAME_ID, "LocalizationManager: language '%s', %zu strings", language->Code.c_str(), strings.size());
    std::lock_guard<std::mutex> lock(mMutex);
    mLanguage = language->Code;
    mStrings = std::move(strings);
    return true;
}

std::string LocalizationManager::Localize(const char* key)
{
    if (!key) return std::string();
    std::lock_guard<std::mutex> lock(mMutex);
    const auto found = mStrings.find(key);
    if (found != mStrings.end()) return found->second;
    // A missing string shows its key, and says so once.
    if (mReportedMissing.size() < kMaxReportedMissing) {
        if (mReportedMissing.insert(key).second)
            db::Log(db::GAME_ID, "LocalizationManager: no string '%.128s' in language '%s'", key, mLanguage.c_str());
    } else if (!mMissingCapReported && !mReportedMissing.count(key)) {
        mMissingCapReported = true;
        db::Log(db::GAME_ID,
                "LocalizationManager: more than %zu strings are missing in language '%s'; the rest are "
                "not reported",
                kMaxReportedMissing, mLanguage.c_str());
    }
    return key;
}

bool LocalizationManager::HasString(const char* key) const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return key && mStrings.count(key) != 0;
}

std::string LocalizationManager::GetLanguage() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mLanguage;
}

size_t LocalizationManager::GetStringCount() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mStrings.size();
}

}  // namespace Util
