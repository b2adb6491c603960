#pragma once

// The game's strings in the player's language. "localization/config.xml" names
// the languages, the default one and each language's XLIFF file (a plain name
// in the same folder):
//
//   <localization default="en">
//     <language code="en" file="en.xlf"/>
//     <language code="de" file="de.xlf"/>
//   </localization>
//
// Each XLIFF file holds trans-units whose id is the key and whose target (or,
// without one, source) is the string. The language comes from LANG
// ("de_DE.UTF-8" gives "de"); one the configuration does not list gives the
// default. Reads go through the virtual file system; both readers work on
// bytes, bound every count and refuse what they cannot read with a log line.

#include <cstddef>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "foundation/singleton.h"

namespace Util {

struct LocalizationConfig {
    struct Language {
        std::string Code;
        std::string File;  // a name inside the configuration's folder
    };
    std::string DefaultLanguage;
    std::vector<Language> Languages;

    const Language* Find(const std::string& code) const;
};

using LocalizedStrings = std::unordered_map<std::string, std::string>;

class LocalizationManager : public cSingleton<LocalizationManager> {
public:
    static constexpr const char* kFolder = "localization/";
    static constexpr const char* kConfigName = "config.xml";
    // Limits of what the readers accept.
    static constexpr size_t kMaxFileBytes = size_t(4) << 20;
    static constexpr size_t kMaxLanguages = 64;
    static constexpr size_t kMaxStrings = 16384;
    static constexpr size_t kMaxKeyBytes = 128;
    static constexpr size_t kMaxStringBytes = 4096;
    static constexpr int kMaxDepth = 16;
    // Missing keys reported by name; a movie can ask for any number of
    // them, so past these one line says the rest go unreported.
    static constexpr size_t kMaxReportedMissing = 32;

    LocalizationManager() = default;

    // Reads the configuration and the strings of the language LANG names.
    // False with a log line when no strings could be read; every key then
    // shows itself.
    bool Load();
    // The same with the value LANG would have (null: unset).
    bool Load(const char* langVariable);

    // The string of a key; the key itself when there is none (logged once
    // per key, for the first kMaxReportedMissing keys).
    std::string Localize(const char* key);
    bool HasString(const char* key) const;
    // The language whose strings are loaded ("" before a load succeeds).
    std::string GetLanguage() const;
    size_t GetStringCount() const;

    // The language code of a LANG value: "de_DE.UTF-8" and "de" give "de";
    // "C", "POSIX", empty or malformed values give "".
    static std::string LanguageOf(const char* langVariable);
    // The readers over a file's bytes; on failure out is left empty.
    static bool ParseConfig(const char* data, size_t size, LocalizationConfig& out);
    static bool ParseStrings(const char* data, size_t size, LocalizedStrings& out);

private:
    bool LoadStrings(const LocalizationConfig::Language& language, LocalizedStrings& out) const;

    mutable std::mutex mMutex;
    std::string mLanguage;
    LocalizedStrings mStrings;
    std::unordered_set<std::string> mReportedMissing;
    bool mMissingCapReported = false;
};

}  // namespace Util
