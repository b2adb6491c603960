#include "movieplayer/textfields/edit_text_links.h"

#include <algorithm>
#include <cstring>

#include "movieplayer/textlayout/styled_text.h"
#include "movieplayer/textlayout/text_paragraph.h"

namespace {

void CloseZone(GMvStyledText* text, GMvEditTextUrlZone* zone, std::vector<GMvEditTextUrlZone>* zones, bool copyText)
{
    if (copyText && zone->Length > 0)
        zone->SavedText = GPtr<GMvStyledText>::Adopt(text->CopyStyledText(zone->Start, zone->End()));
    zones->push_back(*zone);
    *zone = GMvEditTextUrlZone();
}

}  // namespace

void GMvEditTextCollectUrlZones(GMvStyledText* text, std::vector<GMvEditTextUrlZone>* zones, bool copyText)
{
    zones->clear();
    if (!text) return;
    GMvEditTextUrlZone zone;
    bool open = false;
    unsigned lastEnd = 0;  // where the last run seen ended, URL or not
    for (unsigned p = 0, n = text->GetParagraphsCount(); p < n; ++p) {
        const GMvTextParagraph* para = text->GetParagraph(p);
        if (!para) continue;
        const unsigned base = para->GetStartIndex();
        for (GMvTextParagraph::FormatRunIterator it = para->GetIterator(); !it.IsFinished(); ++it) {
            const GMvTextParagraph::FormatRunView& run = *it;
            // The paragraph's terminating null belongs to no link.
            const unsigned paraLength = para->GetLength();
            if (run.Index >= paraLength) continue;
            const unsigned length = std::min(run.End(), paraLength) - run.Index;
            if (length == 0) continue;
            const unsigned start = base + run.Index;
            const GMvTextFormat* fmt = run.pFormat;
            const bool url = fmt && fmt->IsUrlSet();
            if (url) {
                const bool adjacent = open && start == zone.End() && lastEnd == zone.End();
                if (adjacent && std::strcmp(zone.Url.ToCStr(), fmt->GetUrl().ToCStr()) == 0) {
                    zone.Length += length;
                } else {
                    if (open) CloseZone(text, &zone, zones, copyText);
                    zone.Start = start;
                    zone.Length = length;
                    zone.Url = fmt->GetUrl();
                    open = true;
                }
            }
            lastEnd = start + length;
        }
    }
    if (open) CloseZone(text, &zone, zones, copyText);
}

bool GMvIsPlainScriptIdentifier(const std::string& name)
{
    if (name.empty()) return false;
    auto head = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == '$'; };
    if (!head(name[0])) return false;
    for (size_t i = 1; i < name.size(); ++i)
        if (!head(name[i]) && !(name[i] >= '0' && name[i] <= '9')) return false;
    return true;
}

GMvAsFunctionLink GMvParseAsFunctionLink(const char* url)
{
    GMvAsFunctionLink link;
    static const char Prefix[] = "asfunction:";
    const unsigned prefixLen = sizeof(Prefix) - 1;
    if (!url || std::strlen(url) < prefixLen || GString::CompareNoCase(url, Prefix, prefixLen) != 0) return link;
    const std::string rest(url + prefixLen);
    const size_t comma = rest.find(',');
    link.Name = rest.substr(0, comma);
    if (comma != std::string::npos) {
        link.HasArgument = true;
        link.Argument = rest.substr(comma + 1);
    }
    link.Kind = GMvIsPlainScriptIdentifier(link.Name) ? Link_Call : Link_Rejected;
    return link;
}

std::string GMvEditTextEscapeHtml(const char* text)
{
    std::string out;
    if (!text) return out;
    for (const char* c = text; *c; ++c) {
        switch (*c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        default: out += *c; break;
        }
    }
    return out;
}
