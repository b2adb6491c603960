// Arbitrary text through the HTML reader. The first byte holds the options:
// bit 0 wide text (else UTF-8), bit 1 multiline, bit 2 condensed white space,
// bit 3 an image list, bit 4 CR as separator, bit 5 a style sheet, bit 6 wide
// characters of four bytes (else two). With a style sheet, two bytes give its
// length and that many bytes of CSS follow. The rest is the HTML.
// The text must keep its paragraph invariants, the images must sit in its
// paragraphs, every warning comes at most once, and the writer's output must
// read back without stopping, to the same paragraph structure.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/mp_fuzz_support.h"
#include "fuzz/styled_text_check.h"
#include "movieplayer/textlayout/css.h"

namespace {

class CountingLog : public GMvTextLog {
public:
    void LogWarning(const char* message) override { Messages.push_back(message); }
    std::vector<std::string> Messages;
};

bool HasStop(const CountingLog& log)
{
    for (const std::string& m : log.Messages)
        if (m.find("stopped") != std::string::npos) return true;
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    mpfuzz::StartMemorySystem();
    if (size == 0) return 0;
    const uint8_t flags = data[0];
    size_t at = 1;
    GMemoryHeap* heap = GMemory::pGlobalHeap;
    {
        GMvTextStyleManager styles;
        bool withStyles = false;
        if (flags & 0x20) {
            if (size - at < 2) return 0;
            size_t n = size_t(data[at]) | size_t(data[at + 1]) << 8;
            at += 2;
            if (n > size - at) n = size - at;
            CountingLog cssLog;
            styles.ParseCSS(reinterpret_cast<const char*>(data + at), unsigned(n), &cssLog);
            CHECK(cssLog.Messages.empty());
            at += n;
            withStyles = true;
        }
        GMvTextAllocator* alloc = new (heap) GMvTextAllocator(heap);
        GMvStyledText* text = new (heap) GMvStyledText(alloc);
        CHECK(alloc && text);
        GMvTextFormat defaults(heap);
        defaults.InitByDefaultValues();
        text->SetDefaultTextFormat(defaults);
        text->SetCRSeparator((flags & 0x10) != 0);

        GMvStyledText::HTMLImageTagInfoArray images;
        CountingLog log;
        const bool multiline = (flags & 0x02) != 0, condense = (flags & 0x04) != 0;
        const size_t rest = size - at;
        bool ok = false;
        if (flags & 0x01) {
            const size_t unit = (flags & 0x40) ? 4 : 2;
            std::vector<wchar_t> wide(rest / unit + 1);
            for (size_t i = 0; i < rest / unit; ++i) {
                uint32_t c = 0;
                for (size_t b = 0; b < unit; ++b) c |= uint32_t(data[at + i * unit + b]) << (8 * b);
                wide[i] = wchar_t(c);
            }
            ok = text->ParseHtml(wide.data(), unsigned(rest / unit), (flags & 0x08) ? &images : nullptr, multiline,
                                 condense, withStyles ? &styles : nullptr, nullptr, nullptr, &log);
            CHECK(ok == (rest / unit > 0));
        } else {
            ok = text->ParseHtml(reinterpret_cast<const char*>(data + at), unsigned(rest),
                                 (flags & 0x08) ? &images : nullptr, multiline, condense,
                                 withStyles ? &styles : nullptr, nullptr, nullptr, &log);
            if (rest == 0) CHECK(!ok);
        }
        (void)ok;
        mpfuzz::CheckStyledText(*text);
        // One warning of each kind at most.
        for (size_t i = 0; i < log.Messages.size(); ++i)
            for (size_t j = i + 1; j < log.Messages.size(); ++j) CHECK(log.Messages[i] != log.Messages[j]);
        CHECK(log.Messages.size() <= 3);
        if (!(flags & 0x08)) CHECK(images.GetSize() == 0);
        // Every image stands on a character whose format carries it.
        for (const GMvStyledText::HTMLImageTagInfo& info : images) {
            CHECK(info.ImageDesc.GetPtr() != nullptr);
            CHECK(info.ImageDesc->ScreenWidth == info.Width && info.ImageDesc->ScreenHeight == info.Height);
            CHECK(info.ParaId != 0xFFFFFFFFu && info.ParaId < alloc->GetNextParagraphId());
        }
        CHECK(text->GetDefaultTextFormat()->GetImageDesc() == nullptr);

        // The canonical form reads back without stopping, when it is no longer
        // than the reader takes: it repeats each paragraph's formats, so a few
        // hundred paragraphs with a long face name can pass the limit.
        const GString html = text->GetHtml();
        const bool whole = html.GetLength() <= GMvTextInputLimits::MaxCharacters;
        GMvStyledText* back = new (heap) GMvStyledText(alloc);
        CHECK(back);
        back->SetDefaultTextFormat(defaults);
        back->SetCRSeparator(text->GetSeparator() == 13);
        CountingLog backLog;
        back->ParseHtml(html.ToCStr(), html.GetSize(), nullptr, true, false, nullptr, nullptr, nullptr, &backLog);
        CHECK(whole ? !HasStop(backLog) : !backLog.Messages.empty());
        mpfuzz::CheckStyledText(*back);
        // As many paragraphs, but for the empty last one the writer leaves out.
        const unsigned written =
            text->GetLastParagraph()->GetLength() == 0 ? text->GetParagraphsCount() - 1 : text->GetParagraphsCount();
        if (whole) CHECK(back->GetParagraphsCount() == (written == 0 ? 1 : written + 1));

        back->Release();
        images.Clear();
        text->Release();
        alloc->Release();
    }
    return 0;
}
