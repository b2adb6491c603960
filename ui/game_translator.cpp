#include "ui/game_translator.h"

#include <string>
#include <vector>

#include "movieplayer/kernel/utf8_util.h"
#include "ui/localization.h"

namespace UI {

void GameTranslator::Translate(TranslateInfo* info)
{
    if (!info || !info->Key) return;
    const wchar_t* key = info->Key;
    if (!(key[0] == L'I' && key[1] == L'D' && key[2] == L'S' && key[3] == L'_')) return;
    // Keys are short ASCII names; any other text is not a key and stays as it is.
    std::string name;
    for (const wchar_t* p = key; *p; ++p) {
        if (name.size() >= kMaxKeyChars || *p <= 0x20 || *p >= 0x7F) return;
        name.push_back(char(*p));
    }
    Util::LocalizationManager* strings = mStrings ? mStrings : Util::LocalizationManager::GetInstance();
    const std::string text = strings ? strings->Localize(name.c_str()) : name;
    const char* cursor = text.c_str();
    const char* end = cursor + text.size();
    std::vector<wchar_t> wide;
    wide.reserve(text.size() + 1);
    while (cursor < end) {
        const uint32_t code = GUTF8Util::DecodeNextCharBounded(&cursor, end);
        if (code == 0) break;
        wide.push_back(wchar_t(code));
    }
    static const wchar_t kEmpty[] = L"";
    info->SetResult(wide.empty() ? kEmpty : wide.data(), int(wide.size()));
}

bool GameTranslator::OnWordWrapping(LineFormatDesc* desc)
{
    WrapMode = 0;
    return GMvTranslator::OnWordWrapping(desc);
}

}  // namespace UI
