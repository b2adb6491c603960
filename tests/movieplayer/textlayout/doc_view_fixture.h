#pragma once

// Document views over made-up fonts: a font built from a table (advances,
// missing codes, kerning pairs, metrics), a provider that serves such faces
// by name through a real font manager, and a log that keeps its lines.

#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "movieplayer/binding/font_manager.h"
#include "movieplayer/loader/resource_lib.h"
#include "movieplayer/textlayout/paragraph_formatter.h"
#include "movieplayer/textlayout/text_doc_view.h"
#include "text_fixture.h"

// A face described by a table. Glyph index = character code; advances and
// bounds in 1024-unit em.
struct TableFaceDesc {
    float Ascent = 0, Descent = 0, Leading = 0;
    float DefaultAdvance = 512;
    std::map<uint32_t, float> Advances;
    std::set<uint32_t> Missing;
    std::map<std::pair<uint32_t, uint32_t>, float> Kerning;
    uint32_t Flags = 0;
};

class TableFont : public GMvFont {
public:
    TableFont(std::string name, const TableFaceDesc& desc) : Name(std::move(name)), Desc(desc)
    {
        Ascent = desc.Ascent;
        Descent = desc.Descent;
        Leading = desc.Leading;
        Flags = desc.Flags;
    }
    GMvTextureGlyphData* GetTextureGlyphData() const override { return nullptr; }
    unsigned GetGlyphIndex(uint16_t code) const override
    {
        if (code < 0x20 || code == 0xFFFF || Desc.Missing.count(code)) return InvalidGlyph;
        return code;
    }
    bool IsHintedVectorGlyph(unsigned, unsigned) const override { return false; }
    bool IsHintedRasterGlyph(unsigned, unsigned) const override { return false; }
    GMvShapeBase* GetGlyphShape(unsigned, unsigned) override { return nullptr; }
    GMvGlyphRaster* GetGlyphRaster(unsigned, unsigned) override { return nullptr; }
    float GetAdvance(unsigned glyph) const override
    {
        if (glyph == InvalidGlyph) return 512;
        auto it = Desc.Advances.find(glyph);
        if (it != Desc.Advances.end()) return it->second;
        if (glyph >= 0x3000 && glyph < 0xA000) return 1024;
        return Desc.DefaultAdvance;
    }
    float GetKerningAdjustment(unsigned a, unsigned b) const override
    {
        auto it = Desc.Kerning.find({a, b});
        return it == Desc.Kerning.end() ? 0.0f : it->second;
    }
    float GetGlyphWidth(unsigned glyph) const override { return GetAdvance(glyph); }
    float GetGlyphHeight(unsigned) const override { return 700; }
    GRect<float>& GetGlyphBounds(unsigned glyph, GRect<float>* b) const override
    {
        if (glyph == ' ' || glyph == InvalidGlyph)
            *b = GRect<float>(0, 0, 0, 0);
        else
            *b = GRect<float>(0, -700, GetAdvance(glyph), 0);
        return *b;
    }
    unsigned GetGlyphShapeCount() const override { return 0xFFDF; }
    const char* GetName() const override { return Name.c_str(); }
    GString GetCharRanges() const override { return GString("20-FFFE"); }

private:
    std::string Name;
    TableFaceDesc Desc;
};

class TableFontProvider : public GMvFontProvider {
public:
    GMvFont* CreateFont(const char* name, unsigned) override
    {
        std::string key(name ? name : "");
        for (char& c : key) c = char(std::tolower(static_cast<unsigned char>(c)));
        auto it = Faces.find(key);
        if (it == Faces.end()) return nullptr;
        ++Created;
        return new TableFont(it->first, it->second);
    }
    std::map<std::string, TableFaceDesc> Faces;  // lower-case names
    unsigned Created = 0;                         // fonts made
};

class RecordingTextLog : public GMvTextLog {
public:
    void LogWarning(const char* m) override { Lines.emplace_back(m); }
    std::vector<std::string> Lines;
};

// Lays a listener's hook over the translator, in pixels as text fields do.
class TranslatorHookListener : public GMvTextDocView::DocumentListener {
public:
    explicit TranslatorHookListener(GMvTranslator* t) : DocumentListener(Mask_OnLineFormat), pTranslator(t) {}
    bool View_OnLineFormat(GMvTextDocView&, GMvTextDocView::LineFormatDesc& d) override
    {
        std::vector<float> px(d.CharWidths, d.CharWidths + d.LineCharCount + 1);
        for (float& w : px) w /= 20.0f;
        GMvTranslator::LineFormatDesc t;
        t.Paragraph = d.TextChars;
        t.ParagraphLength = d.TextLength;
        t.CharWidths = px.data();
        t.LineFirstChar = d.LineStart;
        t.LineCharCount = d.LineCharCount;
        t.AvailableWidth = d.AvailableWidth / 20.0f;
        t.HyphenWidth = d.HyphenWidth / 20.0f;
        t.WrapPos = d.BreakPoint;
        if (!pTranslator->OnWordWrapping(&t)) return false;
        d.BreakPoint = t.WrapPos;
        d.InsertHyphen = t.Hyphenate;
        return true;
    }
    GPtr<GMvTranslator> pTranslator;
};

// Counts the formatting passes that laid text out anew, and their characters.
class FormatCountListener : public GMvTextDocView::DocumentListener {
public:
    void View_OnFormatted(GMvTextDocView&, uint64_t chars) override
    {
        ++Passes;
        Chars += chars;
    }
    unsigned Passes = 0;
    uint64_t Chars = 0;
};

// One line as the tests read it.
struct LineView {
    unsigned Pos, Length, Glyphs;
    int X, Y;
    unsigned Width, Height;
    std::vector<int> Advances;
};

class DocViewTest : public TextHeapTest {
protected:
    // 1024 twips of font size make the glyph scale exactly 1.
    static constexpr uint16_t UnitSize = 1024;

    void SetUp() override
    {
        TextHeapTest::SetUp();
        ResLib = GPtr<GMvResourceLib>::Adopt(new GMvResourceLib());
        Provider = GPtr<TableFontProvider>::Adopt(new TableFontProvider);
        TableFaceDesc fake;
        fake.Missing = {'~'};
        fake.Advances = {{'W', 2048}, {'-', 384}};
        fake.Kerning = {{{'A', 'V'}, -100.0f}};
        Provider->Faces["fake"] = fake;
        TableFaceDesc small = fake;
        small.Flags = GMvFont::FF_SmallText;
        Provider->Faces["smallface"] = small;
        States = GPtr<GMvFontManagerStates>::Adopt(new GMvFontManagerStates(nullptr));
        States->CheckStateChange(nullptr, nullptr, Provider.GetPtr(), nullptr);
        FontManager = GPtr<GMvFontManager>::Adopt(new GMvFontManager(ResLib->GetWeakLib(), States.GetPtr()));
        Allocator = GPtr<GMvTextAllocator>::Adopt(new GMvTextAllocator(Heap));
    }
    void TearDown() override
    {
        Views.clear();
        Allocator = nullptr;
        FontManager = nullptr;
        States = nullptr;
        Provider = nullptr;
        ResLib = nullptr;
        TextHeapTest::TearDown();
    }

    // A read-only view whose text rectangle is w x h twips, with the fake
    // font at the given size as its default format.
    GMvTextDocView* MakeView(float w, float h, uint8_t options = 0, uint16_t sizeTwips = UnitSize,
                             const char* font = "Fake")
    {
        GPtr<GMvTextDocView> v = GPtr<GMvTextDocView>::Adopt(new GMvTextDocView(Allocator.GetPtr(), FontManager.GetPtr(), &Log));
        v->SetViewRect(GRect<float>(0, 0, w + 80, h + 80));
        v->SetOptions(uint8_t(options | GMvTextDocView::Flags_AutoFit));
        GMvTextFormat tf(Heap);
        tf.SetFontList(font);
        tf.SetFontSizeInTwips(sizeTwips);
        tf.SetColor(0x000000);
        v->SetDefaultTextFormat(tf);
        Views.push_back(v);
        return v.GetPtr();
    }

    static std::vector<LineView> Lines(GMvTextDocView* v)
    {
        v->ForceReformat();
        std::vector<LineView> out;
        const GMvTextLineBuffer& lb = v->GetLineBuffer();
        for (unsigned i = 0; i < lb.GetSize(); ++i) {
            const GMvTextLineBuffer::Line* l = lb.GetLine(i);
            LineView lv{l->GetTextPos(), l->GetTextLength(), l->GetNumGlyphs(), l->GetOffsetX(),
                        l->GetOffsetY(), l->GetWidth(), l->GetHeight(), {}};
            for (unsigned g = 0; g < l->GetNumGlyphs(); ++g) lv.Advances.push_back(l->GetGlyphs()[g].GetAdvance());
            out.push_back(lv);
        }
        return out;
    }
    static std::vector<unsigned> LineLengths(GMvTextDocView* v)
    {
        std::vector<unsigned> out;
        for (const LineView& l : Lines(v)) out.push_back(l.Length);
        return out;
    }

    RecordingTextLog Log;
    GPtr<GMvResourceLib> ResLib;
    GPtr<TableFontProvider> Provider;
    GPtr<GMvFontManagerStates> States;
    GPtr<GMvFontManager> FontManager;
    GPtr<GMvTextAllocator> Allocator;
    std::vector<GPtr<GMvTextDocView>> Views;
};
