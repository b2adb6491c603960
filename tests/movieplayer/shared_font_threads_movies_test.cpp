// Movies of one player set-up made and laid out on two threads at once, as
// the game's loading job does beside its drawing main thread: both lay out
// text in the one device font their loader shares.
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "movieplayer/binding/movie_def.h"
#include "movieplayer/kernel/heap_fixture.h"
#include "movieplayer/loader/mem_opener.h"
#include "movieplayer/movie/gmv_value.h"
#include "movieplayer/movie/movie_view.h"
#include "movieplayer/player_setup.h"
#include "support/swf_asm.h"

namespace {

// A field in the player's device font holding text, its measured width in _root.w.
swfasm::Bytes MeasuringMovie(const std::string& text)
{
    return swfasm::ProgramMovie(
        "push 40, 2000, 0, 0, 1, 'f', 6, '_root'; getvariable; push 'createTextField'; callmethod; pop\n"
        "push 0, 'TextFormat'; newobject; storeregister 1; pop\n"
        "push r1, 'font', 'DejaVu Sans'; setmember\n"
        "push r1, 1, 'f'; getvariable; push 'setNewTextFormat'; callmethod; pop\n"
        "push 'f'; getvariable; push 'text', '" + text + "'; setmember\n"
        "push '_root'; getvariable; push 'w', 'f'; getvariable; push 'textWidth'; getmember; setmember");
}

// UTF-8 of the codes [first, first + count): each thread asks the font for
// glyphs it has not measured yet.
std::string Codes(unsigned first, unsigned count)
{
    std::string s;
    for (unsigned c = first; c < first + count; ++c) {
        s += char(0xC0 | (c >> 6));
        s += char(0x80 | (c & 0x3F));
    }
    return s;
}

class SharedFontThreads : public GameHeapTest {};

TEST_F(SharedFontThreads, TwoThreadsLayOutTextInTheLoadersFont)
{
    // Latin Extended and Cyrillic: the font's glyph tables grow on both
    // threads while the other reads them.
    const unsigned firsts[2] = {0x100, 0x400};
    constexpr unsigned kRounds = 8, kCodesPerRound = 24;
    GPtr<moviefixture::MemOpener> opener = GPtr<moviefixture::MemOpener>::Adopt(new moviefixture::MemOpener);
    for (unsigned t = 0; t < 2; ++t)
        for (unsigned r = 0; r < kRounds; ++r)
            opener->Files[std::to_string(t) + "_" + std::to_string(r) + ".swf"] =
                MeasuringMovie(Codes(firsts[t] + r * kCodesPerRound, kCodesPerRound));
    GMvPlayerConfig config;
    config.Sound = GMvPlayerConfig::SoundKind::None;
    config.Opener = GPtr<GMvFileOpenerBase>(opener.GetPtr());
    std::unique_ptr<GMvPlayerLoader> loader = GMvCreatePlayerLoader(config);
    ASSERT_TRUE(loader);

    // Widths per thread and round; 0 where a movie failed.
    std::vector<double> widths[2];
    auto play = [&](unsigned t) {
        for (unsigned r = 0; r < kRounds; ++r) {
            const std::string url = std::to_string(t) + "_" + std::to_string(r) + ".swf";
            GPtr<GMvMovieDefImpl> def = loader->CreateMovie(url.c_str(), 0, 0);
            GPtr<GMvMovieView> view;
            if (def) view = def->CreateInstance(GMvMovieDef::MemoryParams(), false);
            GMvValue w;
            if (view) {
                view->Advance(0.0f);
                view->GetVariable(&w, "_root.w");
            }
            widths[t].push_back(w.GetNumber());
        }
    };
    std::thread loading(play, 0u);
    play(1u);
    loading.join();

    // The same movies laid out on one thread measure the same.
    for (unsigned t = 0; t < 2; ++t) {
        ASSERT_EQ(widths[t].size(), kRounds);
        const std::vector<double> threaded = widths[t];
        widths[t].clear();
        play(t);
        for (unsigned r = 0; r < kRounds; ++r) {
            EXPECT_GT(threaded[r], 0.0) << t << " " << r;
            EXPECT_EQ(threaded[r], widths[t][r]) << t << " " << r;
        }
    }
    loader.reset();
}

}  // namespace
