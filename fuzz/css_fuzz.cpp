// Arbitrary text through the CSS reader. The first byte picks the form: bit 1
// a style-sheet file, whose signature tells its encoding; else bit 0 wide
// text of two-byte characters, else UTF-8. A file's UTF-16 text must decode
// to characters outside the surrogates, as iconv decodes it wherever iconv
// accepts the units, and read as that text read directly. Every style read must be
// found again under its key, a second reading of the same text must give the
// same answer and the same styles, and the styles, applied by the HTML reader
// to tags and classes of their names, must leave a styled text that keeps its
// paragraph invariants.
#include <iconv.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/mp_fuzz_support.h"
#include "fuzz/styled_text_check.h"
#include "movieplayer/textfields/css_file_reader.h"
#include "movieplayer/textlayout/css.h"

namespace {

// iconv's UTF-32 of UTF-16 units; false when iconv refuses them (a lone
// surrogate), which the reader instead turns into U+FFFD.
bool IconvUTF16(const uint8_t* data, size_t size, bool bigEndian, std::wstring* out)
{
    iconv_t cd = iconv_open("UTF-32LE", bigEndian ? "UTF-16BE" : "UTF-16LE");
    CHECK(cd != iconv_t(-1));
    std::vector<char> in(data, data + size);
    std::vector<char> buffer(size * 2 + 4);
    char* src = in.data();
    size_t srcLeft = size & ~size_t(1);  // the reader drops an odd last byte too
    char* dst = buffer.data();
    size_t dstLeft = buffer.size();
    const bool ok = iconv(cd, &src, &srcLeft, &dst, &dstLeft) != size_t(-1) && srcLeft == 0;
    iconv_close(cd);
    out->clear();
    for (const char* p = buffer.data(); p + 4 <= dst; p += 4) {
        const auto* b = reinterpret_cast<const uint8_t*>(p);
        out->push_back(wchar_t(b[0] | b[1] << 8 | b[2] << 16 | uint32_t(b[3]) << 24));
    }
    return ok;
}

// A style-sheet file: the UTF-16 forms decode soundly, and the file reads as
// its decoded text does.
void CheckFile(const uint8_t* data, size_t size)
{
    if (size < 2) return;
    const uint32_t first = uint32_t(data[0] | data[1] << 8);
    if (first != 0xFEFF && first != 0xFFFE) return;
    const bool bigEndian = first == 0xFFFE;
    std::wstring text;
    GMvDecodeCSSUTF16(data + 2, size - 2, bigEndian, &text);
    CHECK(text.size() <= (size - 2) / 2);
    for (wchar_t c : text) CHECK(uint32_t(c) <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF));
    std::wstring reference;
    if (IconvUTF16(data + 2, size - 2, bigEndian, &reference)) CHECK(reference == text);
    GMvTextStyleManager fromFile, fromText;
    CHECK(GMvParseCSSFile(fromFile, data, size, nullptr) == fromText.ParseCSS(text.data(), unsigned(text.size())));
    CHECK(fromFile.GetStyleCount() == fromText.GetStyleCount());
}

bool Parse(GMvTextStyleManager& m, const uint8_t* data, size_t size, bool wide, bool file)
{
    if (file) return GMvParseCSSFile(m, data, size, nullptr);
    if (!wide) return m.ParseCSS(reinterpret_cast<const char*>(data), unsigned(size));
    std::vector<wchar_t> text(size / 2 + 1);
    for (size_t i = 0; i < size / 2; ++i) text[i] = wchar_t(data[2 * i] | data[2 * i + 1] << 8);
    return m.ParseCSS(text.data(), unsigned(size / 2));
}

// A name usable as a tag and a class in HTML: printable ASCII other than markup.
bool Usable(const GString& name)
{
    if (name.IsEmpty() || name.GetSize() > 64) return false;
    for (unsigned i = 0; i < name.GetSize(); ++i) {
        const unsigned char c = static_cast<unsigned char>(name.ToCStr()[i]);
        if (c <= ' ' || c >= 127 || c == '<' || c == '>' || c == '/' || c == '=' || c == '"' || c == '&') return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    mpfuzz::StartMemorySystem();
    if (size == 0) return 0;
    const bool file = (data[0] & 2) != 0;
    const bool wide = (data[0] & 1) != 0;
    if (file) CheckFile(data + 1, size - 1);
    GMemoryHeap* heap = GMemory::pGlobalHeap;
    {
        GMvTextStyleManager m;
        const bool ok = Parse(m, data + 1, size - 1, wide, file);
        std::vector<std::pair<GMvTextStyleKey::KeyType, GString>> keys;
        m.GetStyles().ForEach([&](const GMvTextStyleKey& key, GMvTextStyle*& style) {
            CHECK(style != nullptr);
            CHECK(key.Type == GMvTextStyleKey::KT_Tag || key.Type == GMvTextStyleKey::KT_Class);
            keys.emplace_back(key.Type, key.Name);
        });
        CHECK(keys.size() == m.GetStyleCount());
        for (const auto& k : keys) CHECK(m.GetStyle(k.first, k.second) != nullptr);
        // The same text again replaces each style by an equal one.
        GMvTextStyleManager again;
        CHECK(Parse(again, data + 1, size - 1, wide, file) == ok);
        CHECK(again.GetStyleCount() == m.GetStyleCount());
        CHECK(Parse(again, data + 1, size - 1, wide, file) == ok);
        CHECK(again.GetStyleCount() == m.GetStyleCount());
        for (const auto& k : keys) {
            const GMvTextStyle* a = m.GetStyle(k.first, k.second);
            const GMvTextStyle* b = again.GetStyle(k.first, k.second);
            CHECK(b && a->TextFormat == b->TextFormat && a->ParagraphFormat == b->ParagraphFormat);
            // CSS sets no link, image, alpha or font handle.
            CHECK((a->TextFormat.GetPresentMask() &
                   (GMvTextFormat::PresentMask_Url | GMvTextFormat::PresentMask_ImageDesc |
                    GMvTextFormat::PresentMask_Alpha | GMvTextFormat::PresentMask_FontHandle)) == 0);
        }

        // The styles at work in the HTML reader.
        std::string html = "<P>a</P>";
        for (const auto& k : keys) {
            if (!Usable(k.second)) continue;
            const std::string name = k.second.ToCStr();
            if (k.first == GMvTextStyleKey::KT_Tag)
                html += "<" + name + ">t<B>u</B></" + name + ">";
            else
                html += "<P CLASS=\"" + name + "\">p</P><SPAN CLASS=\"" + name + "\">s</SPAN>";
        }
        GMvTextAllocator* alloc = new (heap) GMvTextAllocator(heap);
        GMvStyledText* text = new (heap) GMvStyledText(alloc);
        CHECK(alloc && text);
        CHECK(text->ParseHtml(html.c_str(), unsigned(html.size()), nullptr, true, false, &m));
        mpfuzz::CheckStyledText(*text);
        text->Release();
        alloc->Release();
    }
    return 0;
}
