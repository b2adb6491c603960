#include "movieplayer/loader/translator.h"

#include <cwctype>

#include "movieplayer/kernel/utf8_util.h"

void GMvTranslator::TranslateInfo::SetResult(const char* text, int length)
{
    if (!text || !Result) return;
    const int chars = GUTF8Util::GetLength(text);
    Result->assign(size_t(chars) + 1, 0);
    GUTF8Util::DecodeString(Result->data(), text, length);
    ResultFlags |= Flag_Translated;
}

void GMvTranslator::TranslateInfo::SetResult(const wchar_t* text, int length)
{
    if (!text || !Result) return;
    const size_t n = length < 0 ? G_wcslen(text) : size_t(length);
    Result->assign(text, text + n);
    Result->push_back(0);
    ResultFlags |= Flag_Translated;
}

bool GMvTranslator::OnWordWrapping(LineFormatDesc* desc)
{
    if (WrapMode == 0) return false;
    if ((WrapMode & (WWT_Asian | WWT_Prohibition | WWT_NoHangulWrap)) && desc->LineCharCount != 0) {
        const int pos = GMvWWHelper::FindWordWrapPos(WrapMode, desc->WrapPos, desc->Paragraph, desc->ParagraphLength,
                                                     desc->LineFirstChar, desc->LineCharCount);
        if (pos == -1) return false;
        desc->WrapPos = unsigned(pos);
        return true;
    }
    if ((WrapMode & WWT_Hyphenation) && desc->WrapPos != 0) {
        const wchar_t* line = desc->Paragraph + desc->LineFirstChar;
        const unsigned floor = std::iswspace(wint_t(line[desc->WrapPos - 1])) ? desc->WrapPos : 0;
        for (unsigned i = desc->LineCharCount; i > floor; --i) {
            const wchar_t c = G_towlower(line[i - 1]);
            if ((c == L'a' || c == L'e' || c == L'i' || c == L'o' || c == L'u') &&
                desc->AvailableWidth > desc->HyphenWidth + desc->CharWidths[i - 1]) {
                desc->WrapPos = i;
                desc->Hyphenate = true;
                return true;
            }
        }
    }
    return false;
}
