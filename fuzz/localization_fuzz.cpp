// Arbitrary bytes through the localisation readers. The first byte picks the
// reader: bit 0 the language configuration, else a strings (XLIFF) file. A
// refusal leaves nothing behind; what is accepted keeps the readers' limits
// (plain file names, short keys, bounded UTF-8 strings), and a second reading
// of the same bytes gives the same answer.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "ui/localization.h"

#define L10N_CHECK(c)                                                      \
    do {                                                                   \
        if (!(c)) {                                                        \
            std::fprintf(stderr, "localization_fuzz: check failed: %s\n", #c); \
            std::abort();                                                  \
        }                                                                  \
    } while (0)

using Util::LocalizationManager;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    const char* text = reinterpret_cast<const char*>(data + 1);
    const size_t length = size - 1;
    if (data[0] & 1) {
        Util::LocalizationConfig config, again;
        const bool ok = LocalizationManager::ParseConfig(text, length, config);
        L10N_CHECK(LocalizationManager::ParseConfig(text, length, again) == ok);
        if (!ok) {
            L10N_CHECK(config.Languages.empty() && config.DefaultLanguage.empty());
            return 0;
        }
        L10N_CHECK(config.Find(config.DefaultLanguage) != nullptr);
        L10N_CHECK(config.Languages.size() <= LocalizationManager::kMaxLanguages);
        L10N_CHECK(again.Languages.size() == config.Languages.size());
        for (const auto& language : config.Languages) {
            L10N_CHECK(LocalizationManager::LanguageOf(language.Code.c_str()) == language.Code);
            L10N_CHECK(!language.File.empty() && language.File.find('/') == std::string::npos &&
                       language.File.find('\\') == std::string::npos && language.File.find("..") == std::string::npos);
        }
        return 0;
    }
    Util::LocalizedStrings strings, again;
    const bool ok = LocalizationManager::ParseStrings(text, length, strings);
    L10N_CHECK(LocalizationManager::ParseStrings(text, length, again) == ok);
    L10N_CHECK(ok || strings.empty());
    L10N_CHECK(strings == again);
    L10N_CHECK(strings.size() <= LocalizationManager::kMaxStrings);
    for (const auto& s : strings) {
        L10N_CHECK(!s.first.empty() && s.first.size() <= LocalizationManager::kMaxKeyBytes);
        L10N_CHECK(s.second.size() <= LocalizationManager::kMaxStringBytes);
    }
    return 0;
}
