// A small command-line view of the text model's HTML reader and writer, for
// checking them against an independent HTML parser.
//
//   html_dump read   stdin: HTML texts (UTF-8) separated by NUL bytes. For each,
//                    one JSON line: {"text": the decoded text, "chars": one
//                    [bold, italic, underline, link] per character}.
//   html_dump write  stdin: records separated by NUL bytes, each five UTF-8
//                    fields separated by 0x1F: link, font face, image source,
//                    image id, text. For each, one JSON line holding the
//                    canonical HTML of a styled text with that text (under
//                    the link and face) followed by the image (under the link).
//   html_dump runs   stdin: records separated by NUL bytes, each a list of runs
//                    separated by 0x1E, a run being four UTF-8 fields separated
//                    by 0x1F: font face, size in pixels, colour as six
//                    hexadecimal digits, text. For each, one JSON line holding
//                    the canonical HTML of a styled text of those runs.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "movieplayer/kernel/gsystem.h"
#include "movieplayer/kernel/utf8_util.h"
#include "movieplayer/textlayout/styled_text.h"

namespace {

std::vector<std::string> Split(const std::string& s, char sep)
{
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
        const size_t at = s.find(sep, start);
        out.push_back(s.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) return out;
        start = at + 1;
    }
}

std::vector<wchar_t> Wide(const std::string& utf8)
{
    std::vector<wchar_t> out;
    const char* cur = utf8.data();
    const char* end = cur + utf8.size();
    while (cur < end) out.push_back(wchar_t(GUTF8Util::DecodeNextCharBounded(&cur, end)));
    out.push_back(0);
    return out;
}

void JsonChar(std::string& out, uint32_t c)
{
    char buf[16];
    if (c == '"' || c == '\\') {
        out += '\\';
        out += char(c);
    } else if (c >= 0x20 && c < 0x7F) {
        out += char(c);
    } else if (c < 0x10000) {
        snprintf(buf, sizeof(buf), "\\u%04x", c);
        out += buf;
    } else {
        c -= 0x10000;
        snprintf(buf, sizeof(buf), "\\u%04x\\u%04x", 0xD800 + (c >> 10), 0xDC00 + (c & 0x3FF));
        out += buf;
    }
}

std::string JsonString(const std::vector<uint32_t>& chars)
{
    std::string out = "\"";
    for (uint32_t c : chars) JsonChar(out, c);
    return out + "\"";
}

std::string JsonString(const GString& s)
{
    std::vector<uint32_t> chars;
    const char* cur = s.ToCStr();
    const char* end = cur + s.GetSize();
    while (cur < end) chars.push_back(GUTF8Util::DecodeNextCharBounded(&cur, end));
    return JsonString(chars);
}

GMvTextFormat DefaultFormat(GMemoryHeap* heap)
{
    GMvTextFormat f(heap);
    f.InitByDefaultValues();
    return f;
}

void Read(GMemoryHeap* heap, const std::string& html)
{
    GMvTextAllocator* alloc = new (heap) GMvTextAllocator(heap);
    GMvStyledText* t = new (heap) GMvStyledText(alloc);
    t->SetDefaultTextFormat(DefaultFormat(heap));
    const std::vector<wchar_t> wide = Wide(html);
    t->ParseHtml(wide.data(), unsigned(wide.size() - 1));
    std::vector<uint32_t> text;
    std::string chars = "[";
    for (unsigned i = 0; i < t->GetLength(); ++i) {
        unsigned index = 0;
        const int k = t->GetParagraphByIndex(i, &index);
        const GMvTextParagraph* p = t->GetParagraph(unsigned(k));
        text.push_back(uint32_t(p->GetText()[index]));
        const GMvTextFormat* f = nullptr;
        t->GetTextAndParagraphFormat(&f, nullptr, i);
        if (i) chars += ",";
        chars += std::string("[") + (f->IsBold() ? "true" : "false") + "," + (f->IsItalic() ? "true" : "false") + "," +
                 (f->IsUnderline() ? "true" : "false") + "," +
                 (f->IsUrlSet() ? JsonString(f->GetUrl()) : std::string("null")) + "]";
    }
    std::cout << "{\"text\": " << JsonString(text) << ", \"chars\": " << chars << "]}\n";
    t->Release();
    alloc->Release();
}

void Write(GMemoryHeap* heap, const std::string& record)
{
    std::vector<std::string> fields = Split(record, '\x1f');
    fields.resize(5);
    GMvTextAllocator* alloc = new (heap) GMvTextAllocator(heap);
    GMvStyledText* t = new (heap) GMvStyledText(alloc);
    GMvTextFormat f = DefaultFormat(heap);
    t->SetDefaultTextFormat(f);
    f.SetUrl(fields[0].c_str(), int(fields[0].size()));
    f.SetFontList(fields[1].c_str(), int(fields[1].size()));
    const std::vector<wchar_t> text = Wide(fields[4]);
    t->AppendString(text.data(), unsigned(text.size() - 1), GMvStyledText::NLP_ReplaceCRLF, &f);
    GMvTextHTMLImageTagDesc* desc = new (heap) GMvTextHTMLImageTagDesc(heap);
    desc->Url.AssignString(fields[2].c_str(), unsigned(fields[2].size()));
    desc->Id.AssignString(fields[3].c_str(), unsigned(fields[3].size()));
    GMvTextFormat image = DefaultFormat(heap);
    image.SetUrl(fields[0].c_str(), int(fields[0].size()));
    image.SetImageDesc(desc);
    desc->Release();
    t->AppendString(L" ", 1, GMvStyledText::NLP_ReplaceCRLF, &image);
    std::cout << JsonString(t->GetHtml()) << "\n";
    t->Release();
    alloc->Release();
}

void WriteRuns(GMemoryHeap* heap, const std::string& record)
{
    GMvTextAllocator* alloc = new (heap) GMvTextAllocator(heap);
    GMvStyledText* t = new (heap) GMvStyledText(alloc);
    t->SetDefaultTextFormat(DefaultFormat(heap));
    for (const std::string& run : Split(record, '\x1e')) {
        std::vector<std::string> fields = Split(run, '\x1f');
        fields.resize(4);
        GMvTextFormat f = DefaultFormat(heap);
        f.SetFontList(fields[0].c_str(), int(fields[0].size()));
        f.SetFontSize(float(std::strtoul(fields[1].c_str(), nullptr, 10)));
        f.SetColor(uint32_t(std::strtoul(fields[2].c_str(), nullptr, 16)));
        const std::vector<wchar_t> text = Wide(fields[3]);
        t->AppendString(text.data(), unsigned(text.size() - 1), GMvStyledText::NLP_ReplaceCRLF, &f);
    }
    std::cout << JsonString(t->GetHtml()) << "\n";
    t->Release();
    alloc->Release();
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc == 2 ? argv[1] : "";
    if (mode != "read" && mode != "write" && mode != "runs") {
        std::fprintf(stderr, "usage: html_dump read|write|runs < records\n");
        return 2;
    }
    GMemoryHeap::HeapDesc desc;
    desc.Granularity = 0x4000;
    desc.Reserve = 0x4000;
    GSystem::Init(desc);
    const std::string input((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
    for (const std::string& record : Split(input, '\0')) {
        if (record.empty()) continue;
        if (mode == "read")
            Read(GMemory::pGlobalHeap, record);
        else if (mode == "write")
            Write(GMemory::pGlobalHeap, record);
        else
            WriteRuns(GMemory::pGlobalHeap, record);
    }
    GSystem::Destroy();
    return 0;
}
