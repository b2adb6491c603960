#pragma once

// Reads font tags written by the font tag writer through a load process, with
// loaders that do what the movie's font tag loaders do.

#include <map>

#include "movieplayer/fonts/font_data.h"
#include "movieplayer/loader/load_fixture.h"
#include "tools/movie/movie_font_writer.h"
#include "tools/movie/movie_shape_writer.h"

class FontTagTest : public LoadTest {
protected:
    void SetUp() override
    {
        LoadTest::SetUp();
        Current = this;
        for (int code : {10, 48, 75}) Tables.SWF[code] = &FontLoader;
        for (int code : {13, 62}) Tables.SWF[code] = &FontInfoLoader;
    }
    void TearDown() override
    {
        Fonts.clear();
        Current = nullptr;
        LoadTest::TearDown();
    }

    // A movie of the (code, body) tags, read to its end.
    void Load(const std::vector<std::pair<int, std::vector<uint8_t>>>& tags)
    {
        Fonts.clear();  // before the movie data whose heap holds them goes
        moviewriter::Writer w;
        for (const auto& [code, body] : tags) w.Tag(code, body, body.size() >= 63);
        w.ShowFrame();
        w.End();
        ASSERT_TRUE(Begin(moviewriter::SimpleMovie(moviewriter::Signature::FWS, {}, w.Take()), &Tables));
        Process->Execute();
    }
    GMvFontData* Font(uint16_t id = 1)
    {
        auto it = Fonts.find(id);
        return it == Fonts.end() ? nullptr : it->second.GetPtr();
    }
    unsigned Errors(const std::string& text) const
    {
        unsigned n = 0;
        for (const auto& e : Log->Entries)
            if (e.Type == 16 && e.Text.find(text) != std::string::npos) ++n;
        return n;
    }

    // A closed square glyph outline from (x, y), size s, in twips of the tag's units.
    static std::vector<uint8_t> Square(int32_t x, int32_t y, int32_t s)
    {
        moviewriter::ShapeRecords r(1, 0, 2);
        moviewriter::ShapeRecords::Change c;
        c.move = std::make_pair(x, y);
        c.fill1 = 1;
        r.StyleChange(c);
        r.Line(s, 0);
        r.Line(0, s);
        r.Line(-s, 0);
        r.Line(0, -s);
        return r.End();
    }

    static void FontLoader(GMvLoadProcess* p, const GMvTagInfo& info)
    {
        const uint16_t id = p->GetStream()->ReadU16();
        GPtr<GMvFontData> font = GPtr<GMvFontData>::Adopt(new (p->GetLoadTaskData()->GetHeap()) GMvFontData());
        font->Read(p, info);
        Current->Fonts[id] = font;
    }
    static void FontInfoLoader(GMvLoadProcess* p, const GMvTagInfo& info)
    {
        const uint16_t id = p->GetStream()->ReadU16();
        if (GMvFontData* font = Current->Font(id)) font->ReadFontInfo(p->GetStream(), info.TagType);
    }

    static inline FontTagTest* Current = nullptr;
    std::map<uint16_t, GPtr<GMvFontData>> Fonts;
    GMvTagLoaderTables Tables = GMvTagLoaderTables::Default();
};
