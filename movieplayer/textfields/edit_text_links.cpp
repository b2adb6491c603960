#include "movieplayer/textfields/edit_text_links.h"

#include <algorithm>
#include <cstring>

#include "foundation/string_builder.h"
#include "movieplayer/textlayout/css.h"
#include "movieplayer/textlayout/range_data_array.h"
#include "movieplayer/textlayout/styled_text.h"
#include "movieplayer/textlayout/text_doc_view.h"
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
    return text ? Util::EscapeHtml(text) : std::string();
}

namespace {

const GMvTextFormat* LinkTagStyle(const GMvTextStyleManager* styles, const char* name)
{
    const GMvTextStyle* style = styles->GetStyle(GMvTextStyleKey::KT_Tag, name);
    return style ? &style->TextFormat : nullptr;
}

// "a", then "a:link", then the given style, merged in that order.
GMvTextFormat LinkFormat(const GMvTextStyleManager* styles, const GMvTextFormat* extra)
{
    GMemoryHeap* heap = nullptr;
    GMvTextFormat f(heap);
    if (const GMvTextFormat* a = LinkTagStyle(styles, "a")) f = f.Merge(*a);
    if (const GMvTextFormat* l = LinkTagStyle(styles, "a:link")) f = f.Merge(*l);
    if (extra) f = f.Merge(*extra);
    return f;
}

// Brings back the zone's saved text, then lays the style over it (null:
// the link's own look only).
void RestyleZone(GMvTextDocView* doc, const GMvTextStyleManager* styles, GMvEditTextUrlZone* zone, const char* style)
{
    GMvStyledText* text = doc->GetStyledText();
    // A zone of an older text is left alone rather than cut out of this one.
    if (uint64_t(zone->Start) + zone->Length > text->GetLength()) return;
    if (zone->SavedText) {
        const uint64_t end = uint64_t(zone->Start) + zone->Length;
        const unsigned length = end > 0xFFFFFFFFull ? 0u : zone->Length;
        text->Remove(zone->Start, length);
        text->InsertStyledText(*zone->SavedText, zone->Start);
    }
    if (!style) return;
    const GMvTextFormat* s = LinkTagStyle(styles, style);
    if (!s) return;
    doc->SetTextFormat(LinkFormat(styles, s), zone->Start, zone->End());
}

// The first zone overlapping the range, both ends inclusive; 0 for none.
unsigned FindZone(const std::vector<GMvEditTextUrlZone>& zones, const GRange* range)
{
    if (!range) return 0;
    const int64_t rs = range->Index;
    const int64_t re = int64_t(range->Index) + int64_t(range->Length);
    for (size_t i = 0; i < zones.size(); ++i) {
        const int64_t zs = zones[i].Start;
        const int64_t ze = int64_t(zones[i].Start) + int64_t(zones[i].Length);
        if (zs <= re && rs <= ze) return unsigned(i + 1);
    }
    return 0;
}

}  // namespace

void GMvEditTextApplyLinkStyles(GMvTextDocView* doc, const GMvTextStyleManager* styles,
                                std::vector<GMvEditTextUrlZone>* zones)
{
    if (!doc || !styles || !zones) return;
    GMvStyledText* text = doc->GetStyledText();
    for (GMvEditTextUrlZone& zone : *zones) {
        doc->SetTextFormat(LinkFormat(styles, nullptr), zone.Start, zone.End());
        zone.SavedText = GPtr<GMvStyledText>::Adopt(text->CopyStyledText(zone.Start, zone.End()));
    }
}

void GMvEditTextChangeLinkStyle(GMvTextDocView* doc, const GMvTextStyleManager* styles,
                                std::vector<GMvEditTextUrlZone>* zones, GMvEditTextLinkMouseState* m,
                                GMvEditTextLinkEvent event, const GRange* range)
{
    if (!doc || !styles || !zones || !m) return;
    // A zone index from before the zones were collected again is dropped.
    if (m->Zone > zones->size()) *m = GMvEditTextLinkMouseState();
    auto zoneOf = [&]() { return &(*zones)[m->Zone - 1]; };
    switch (event) {
    case Link_Press: {
        if (m->Zone) {
            if (m->Pressed) return;
            m->Pressed = true;
            if (zoneOf()->ActiveCount != 0) {
                ++zoneOf()->ActiveCount;
                return;
            }
        } else {
            if (zones->empty()) return;
            m->Zone = FindZone(*zones, range);
            if (!m->Zone) return;
            m->Pressed = true;
        }
        GMvEditTextUrlZone* z = zoneOf();
        if (z->ActiveCount++ == 0) RestyleZone(doc, styles, z, "a:active");
        break;
    }
    case Link_RollOver: {
        if (m->Zone) {
            if (m->Hovered) return;
            m->Hovered = true;
            if (zoneOf()->HoverCount != 0) {
                ++zoneOf()->HoverCount;
                return;
            }
        } else {
            if (zones->empty()) return;
            m->Zone = FindZone(*zones, range);
            if (!m->Zone) return;
            m->Hovered = true;
        }
        GMvEditTextUrlZone* z = zoneOf();
        if (z->ActiveCount != 0) return;  // a pressed link keeps "a:active"
        if (z->HoverCount++ == 0) RestyleZone(doc, styles, z, "a:hover");
        break;
    }
    case Link_Release: {
        if (!m->Zone || !m->Pressed) return;
        GMvEditTextUrlZone* z = zoneOf();
        m->Pressed = false;
        if (!m->Hovered) m->Zone = 0;
        if (z->ActiveCount == 0) {
            RestyleZone(doc, styles, z, nullptr);
            return;
        }
        if (--z->ActiveCount > 0) return;
        RestyleZone(doc, styles, z, z->HoverCount > 0 ? "a:hover" : nullptr);
        break;
    }
    case Link_RollOut: {
        if (!m->Zone || !m->Hovered) return;
        GMvEditTextUrlZone* z = zoneOf();
        m->Hovered = false;
        if (!m->Pressed) m->Zone = 0;
        if (z->HoverCount == 0) {
            RestyleZone(doc, styles, z, nullptr);
            return;
        }
        if (--z->HoverCount > 0) return;
        RestyleZone(doc, styles, z, z->ActiveCount > 0 ? "a:active" : nullptr);
        break;
    }
    }
}
