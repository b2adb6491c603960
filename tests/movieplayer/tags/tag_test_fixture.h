#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "movieplayer/loader/load_fixture.h"
#include "movieplayer/tags/tag_loaders.h"
#include "tools/movie/movie_shape_writer.h"

// Movies built tag by tag and loaded through the movie's tag tables.
class TagLoadTest : public LoadTest {
protected:
    // A whole movie of the given version over the tags (an end tag is added).
    static std::vector<uint8_t> Movie(moviewriter::Writer& tags, uint8_t version = 8, uint16_t frames = 1,
                                      moviewriter::Signature sig = moviewriter::Signature::FWS,
                                      uint32_t exporterFlags = 0)
    {
        tags.End();
        moviewriter::MovieHeader h;
        h.frameCount = frames;
        std::vector<uint8_t> body = moviewriter::BodyStart(h);
        if (sig == moviewriter::Signature::GMV || sig == moviewriter::Signature::CMV) {
            moviewriter::Writer e;
            e.ExporterInfo(0x400, exporterFlags, 1, "", "test.swf");
            const std::vector<uint8_t> info = e.Take();
            body.insert(body.end(), info.begin(), info.end());
        }
        const std::vector<uint8_t> rest = tags.Take();
        body.insert(body.end(), rest.begin(), rest.end());
        return moviewriter::MovieFile(sig, version, body);
    }
    // Reads the whole movie with the movie's tag tables.
    void Load(const std::vector<uint8_t>& bytes)
    {
        ASSERT_TRUE(Begin(bytes, &GMvMovieTagLoaders()));
        Process->Execute();
        ASSERT_EQ(Data()->GetLoadState(), GMvMovieDataDef::LS_LoadFinished);
    }
    GMvResource* Resource(uint32_t id) const
    {
        GMvResourceHandle handle;
        if (!Data()->GetResourceHandle(&handle, id)) return nullptr;
        return handle.GetResourcePtr();  // the movie keeps its reference
    }
    unsigned Count(unsigned type, const std::string& text) const
    {
        unsigned n = 0;
        for (const auto& e : Log->Entries) n += e.Type == type && e.Text == text;
        return n;
    }
    static std::vector<uint8_t> U16(uint16_t v) { return {uint8_t(v), uint8_t(v >> 8)}; }

    // A DefineShape tag: one filled square.
    static void Shape(moviewriter::Writer& w, uint16_t id, int tag = 2)
    {
        moviewriter::ShapeBody body;
        body.id = id;
        moviewriter::FillStyle fill;
        fill.color = {255, 0, 0, 255};
        body.fills.push_back(fill);
        moviewriter::ShapeRecords r(1, 0, tag);
        moviewriter::ShapeRecords::Change c;
        c.move = std::make_pair(0, 0);
        c.fill1 = 1;
        r.StyleChange(c);
        r.Line(2000, 0);
        r.Line(0, 2000);
        r.Line(-2000, 0);
        r.Line(0, -2000);
        w.Tag(tag, moviewriter::DefineShapeBody(tag, body, r.End()));
    }
    // A DefineSprite tag over nested tags (an end tag is added).
    static void Sprite(moviewriter::Writer& w, uint16_t id, uint16_t frames, moviewriter::Writer& nested)
    {
        nested.End();
        moviewriter::Writer s;
        s.U16(id);
        s.U16(frames);
        s.Raw(nested.Take());
        w.Tag(39, s.Take());
    }
};
