#include "movieplayer/textfields/static_text_snapshot.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "movieplayer/binding/font_manager.h"
#include "movieplayer/fonts/font.h"
#include "movieplayer/kernel/utf8_util.h"

float GMvCalcPointToSegmentPos(const GPoint<float>& a, const GPoint<float>& b, const GPoint<float>& p)
{
    const float dx = b.x - a.x, dy = b.y - a.y;
    const float len2 = dx * dx + dy * dy;
    if (len2 == 0) return 0;
    return ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2;
}

GPoint<float> GMvClosestPointOnRectangle(const GRect<float>& r, const GPoint<float>& p)
{
    auto project = [&p](GPoint<float> a, GPoint<float> b) {
        const float t = GMvCalcPointToSegmentPos(a, b, p);
        return GPoint<float>(a.x + t * (b.x - a.x), a.y + t * (b.y - a.y));
    };
    const GPoint<float> lt(r.Left, r.Top), rt(r.Right, r.Top), lb(r.Left, r.Bottom), rb(r.Right, r.Bottom);
    const int col = p.x <= r.Left ? 0 : p.x >= r.Right ? 2 : 1;
    const int row = p.y <= r.Top ? 0 : p.y >= r.Bottom ? 2 : 1;
    if (col == 0) return row == 0 ? lt : row == 2 ? lb : project(lt, lb);
    if (col == 2) return row == 0 ? rt : row == 2 ? rb : project(rt, rb);
    return row == 0 ? project(lt, rt) : project(lb, rb);
}

namespace {

GMvFont* StaticTextLineFont(const GMvTextLineBuffer::Line& line)
{
    if (line.GetNumGlyphs() == 0) return nullptr;
    const GMvTextLineBuffer::GlyphIterator it = line.Begin();
    auto* handle = static_cast<GMvFontHandle*>(it.GetFontHandle());
    return handle ? handle->GetFont() : nullptr;
}

bool StaticTextCharsMatch(char32_t a, char32_t b, bool caseSensitive)
{
    if (!caseSensitive) {
        if (a >= 'a' && a <= 'z') a -= 32;
        if (b >= 'a' && b <= 'z') b -= 32;
    }
    return a == b;
}

}  // namespace

GString GMvStaticTextSnapshotData::ToUtf8(const std::u32string& s)
{
    GString out;
    for (char32_t c : s) out.AppendChar(uint32_t(c));
    return out;
}

void GMvStaticTextSnapshotData::Add(GMvStaticTextCharacter* character)
{
    if (!character) return;
    uint32_t count = 0;
    bool first = true;
    int32_t refX = 0;
    const GMvTextLineBuffer& lines = character->GetLineBuffer();
    for (unsigned i = 0; i < lines.GetSize(); ++i) {
        const GMvTextLineBuffer::Line& line = *lines.GetLine(i);
        GMvFont* font = StaticTextLineFont(line);
        if (!font) continue;
        if (first)
            refX = line.GetOffsetX();
        else if (line.GetOffsetX() == refX)
            Text.push_back(U'\n');
        const GMvTextLineBuffer::GlyphEntry* glyphs = line.GetGlyphs();
        for (unsigned g = 0; g < line.GetNumGlyphs(); ++g) {
            const unsigned index = glyphs[g].GetIndex();
            const int code = font->GetCharValue(index == 0xFFFF ? 0xFFFFFFFFu : index);
            if (code == -1) continue;
            // Another static text starts on a line of its own.
            if (count == 0 && !Text.empty() && Text.back() != U'\n') Text.push_back(U'\n');
            Text.push_back(char32_t(uint32_t(code)));
            ++count;
        }
        first = false;
    }
    Characters.push_back(CharRef{GPtr<GMvStaticTextCharacter>(character), count});
}

unsigned GMvStaticTextSnapshotData::GetCharCount() const
{
    unsigned n = 0;
    for (const CharRef& c : Characters) n += c.CharCount;
    return n;
}

GString GMvStaticTextSnapshotData::GetText() const { return ToUtf8(Text); }

// Walks text from (k, p) — k a code-unit index, p the count of non-newline
// characters passed — up to position start, then appends what lies before
// end. Newlines do not count as positions; they are copied only on request.
static void AppendSnapshotRange(const std::u32string& text, size_t& k, uint64_t& p, uint64_t start, uint64_t end,
                                bool includeNewlines, std::u32string& out)
{
    while (p < start && k < text.size())
        if (text[k++] != U'\n') ++p;
    while (p < end && k < text.size()) {
        const char32_t c = text[k++];
        if (c == U'\n') {
            if (includeNewlines) out.push_back(c);
        } else {
            out.push_back(c);
            ++p;
        }
    }
}

GString GMvStaticTextSnapshotData::GetSubString(unsigned start, unsigned end, bool includeNewlines) const
{
    std::u32string out;
    size_t k = 0;
    uint64_t p = 0;
    AppendSnapshotRange(Text, k, p, start, end, includeNewlines, out);
    return ToUtf8(out);
}

GString GMvStaticTextSnapshotData::GetSelectedText(bool includeNewlines) const
{
    std::u32string out;
    size_t k = 0;
    uint64_t p = 0, o = 0;
    for (const CharRef& ref : Characters) {
        const uint64_t base = o;
        o += ref.CharCount;
        const GMvStaticTextCharacter::HighlightHolder* holder = ref.pCharacter->GetHighlightHolder();
        if (!holder) continue;
        for (auto it = holder->Highlighter.GetRangeIterator(0, 0xFFFFFFFFu); !it.IsFinished(); ++it) {
            const uint64_t a = base + it->StartPos, b = a + it->Length;
            if (p >= b) continue;
            AppendSnapshotRange(Text, k, p, a, b, includeNewlines, out);
            p = b;
        }
    }
    return ToUtf8(out);
}

int GMvStaticTextSnapshotData::FindText(unsigned start, const char* text, bool caseSensitive) const
{
    if (!text || !*text) return -1;
    std::u32string needle;
    const char* cursor = text;
    const char* end = text + std::strlen(text);
    while (cursor < end) needle.push_back(char32_t(GUTF8Util::DecodeNextCharBounded(&cursor, end)));
    unsigned p = 0;
    for (size_t k = 0; k < Text.size(); ++k) {
        const char32_t b = Text[k];
        if (p >= start && StaticTextCharsMatch(b, needle[0], caseSensitive)) {
            size_t j = 1, kk = k + 1;
            bool mismatch = false;
            while (j < needle.size()) {
                if (kk >= Text.size()) return -1;
                const char32_t c = Text[kk++];
                if (c == U'\n') continue;
                if (!StaticTextCharsMatch(c, needle[j], caseSensitive)) {
                    mismatch = true;
                    break;
                }
                ++j;
            }
            if (!mismatch) return int(p);
        }
        if (b != U'\n') ++p;
    }
    return -1;
}

bool GMvStaticTextSnapshotData::IsSelected(unsigned start, unsigned end) const
{
    uint64_t o = 0;
    for (const CharRef& ref : Characters) {
        const uint64_t base = o, n = ref.CharCount;
        o += n;
        const GMvStaticTextCharacter::HighlightHolder* holder = ref.pCharacter->GetHighlightHolder();
        if (!holder) continue;
        if ((start >= base && start < base + n) || (base >= start && base < end)) {
            const uint64_t from = std::max<uint64_t>(start, base) - base;
            const uint64_t to = end >= base ? uint64_t(end) - base : 0;
            if (holder->Highlighter.IsAnyCharSelected(uint32_t(from), uint32_t(std::min<uint64_t>(to, 0xFFFFFFFFu))))
                return true;
        }
    }
    return false;
}

void GMvStaticTextSnapshotData::SetSelected(unsigned start, unsigned end, bool select)
{
    if (Characters.empty()) return;
    uint64_t remaining = end > start ? uint64_t(end - start) : 0;
    uint64_t o = 0;
    for (CharRef& ref : Characters) {
        const uint64_t base = o, n = ref.CharCount;
        o += n;
        if (!((base >= start && base < end) || (start >= base && start < base + n))) continue;
        GMvStaticTextCharacter::HighlightHolder* holder = ref.pCharacter->CreateTextHighlighter();
        const uint64_t s = start >= base ? start - base : 0;
        const uint64_t length = std::min<uint64_t>(remaining, n - std::min(s, n));
        GMvTextHighlightDesc desc{uint32_t(s), uint32_t(length)};
        desc.Offset = -1;
        desc.AdjStartPos = uint32_t(s);
        desc.GlyphNum = uint32_t(length);
        desc.Id = 0;
        desc.Info.SetBackgroundColor(SelectColor);
        if (select)
            holder->Highlighter.Add(desc);
        else
            holder->Highlighter.Remove(desc);
        holder->Highlighter.Invalidate();
        remaining -= length;
    }
}

void GMvStaticTextSnapshotData::SetSelectColor(const GColor& color)
{
    SelectColor = color;
    for (CharRef& ref : Characters)
        if (GMvStaticTextCharacter::HighlightHolder* holder = ref.pCharacter->GetHighlightHolder()) {
            holder->Highlighter.SetSelectColor(color);
            holder->Highlighter.Invalidate();
        }
}

int GMvStaticTextSnapshotData::HitTestTextNearPos(float x, float y, float closeness) const
{
    if (Characters.empty()) return -1;
    float best = FLT_MAX;
    const CharRef* candidate = nullptr;
    uint64_t candidateBase = 0;
    GPoint<float> point;
    uint64_t o = 0;
    for (const CharRef& ref : Characters) {
        const uint64_t base = o;
        o += ref.CharCount;
        const GMvStaticTextCharacter& ch = *ref.pCharacter;
        // The lines sit in the space the text matrix maps to the
        // character's: both inverses bring the point there.
        GPoint<float> local, q;
        ch.Matrix.TransformByInverse(&local, GPoint<float>(x, y));
        ch.GetStaticTextDef()->TextMatrix.TransformByInverse(&q, local);
        const GRect<float>& v = ch.GetLineBuffer().GetVisibleRect();
        if (v.Left <= q.x && q.x <= v.Right && v.Top <= q.y && q.y <= v.Bottom) {
            candidate = &ref;
            candidateBase = base;
            point = q;
            break;
        }
        const GPoint<float> k = GMvClosestPointOnRectangle(v, q);
        const float d = std::hypot(q.x - k.x, q.y - k.y);
        if (d < closeness && d < best) {
            candidate = &ref;
            candidateBase = base;
            point = k;
            best = d;
        }
    }
    if (!candidate) return -1;
    const GMvTextLineBuffer& lines = candidate->pCharacter->GetLineBuffer();
    const GRect<float>& v = lines.GetVisibleRect();
    const GPoint<float> l(point.x - v.Left, point.y - v.Top);
    const GMvTextLineBuffer::Iterator it = lines.FindLineAtOffset(l);
    if (!it.IsValid()) return -1;
    const GMvTextLineBuffer::Line& line = *it;
    const float ox = float(line.GetOffsetX());
    if (!(ox <= l.x && l.x <= ox + float(line.GetWidth()))) return -1;
    int64_t sum = 0;
    uint64_t m = 0;
    const GMvTextLineBuffer::GlyphEntry* glyphs = line.GetGlyphs();
    for (unsigned g = 0; g < line.GetNumGlyphs(); ++g) {
        sum += glyphs[g].GetAdvance();
        if (float(sum) > l.x - ox) break;
        m += glyphs[g].GetLength();
    }
    const uint32_t textPos = line.GetTextPos() == 0xFFFFFFFFu ? 0 : line.GetTextPos();
    return int(candidateBase + textPos + m);
}

void GMvStaticTextSnapshotData::Visit(GlyphVisitor* visitor, unsigned start, unsigned end) const
{
    if (!visitor) return;
    uint64_t i = 0;
    for (const CharRef& ref : Characters) {
        const GMvStaticTextCharacter& ch = *ref.pCharacter;
        const float tx = ch.Matrix.GetX(), ty = ch.Matrix.GetY();
        const float theta = ch.Matrix.GetRotation();
        const float c = std::cos(theta), s = std::sin(theta);
        float x = 0;
        const GMvTextLineBuffer& lines = ch.GetLineBuffer();
        for (unsigned li = 0; li < lines.GetSize(); ++li) {
            const GMvTextLineBuffer::Line& line = *lines.GetLine(li);
            x = std::min(x, float(line.GetOffsetX()));
            const float y = float(line.GetOffsetY()) + float(line.GetLeading());
            GMvFont* font = StaticTextLineFont(line);
            const GMvTextLineBuffer::GlyphIterator first = line.Begin();
            const GColor color = line.GetNumGlyphs() ? first.GetColor() : GColor();
            uint32_t k = 0;
            const GMvTextLineBuffer::GlyphEntry* glyphs = line.GetGlyphs();
            for (unsigned g = 0; g < line.GetNumGlyphs(); ++g, ++i) {
                const GMvTextLineBuffer::GlyphEntry& e = glyphs[g];
                if (i >= start && i < end) {
                    visitor->IndexInRun = k++;
                    visitor->Height = e.GetFontSize();
                    visitor->Matrix = GMatrix2D(c, -s, x + tx, s, c, y + ty);
                    visitor->pFont = font;
                    visitor->Color = color;
                    GRect<float> bounds(0, 0, 0, 0);
                    if (font) font->GetGlyphBounds(e.GetIndex() == 0xFFFF ? 0xFFFFFFFFu : e.GetIndex(), &bounds);
                    visitor->GlyphBounds = bounds;
                    visitor->Matrix.EncloseTransform(&visitor->Rect, bounds);
                    visitor->Selected = IsSelected(unsigned(i), unsigned(i + 1));
                    visitor->OnVisit();
                }
                x += float(e.GetAdvance());
            }
        }
    }
}
