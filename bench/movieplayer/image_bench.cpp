// Image readers against the libraries called directly on the same bytes, in the
// same run, reported as ratios (goal: at most 1.1).
#include <benchmark/benchmark.h>
#include <png.h>

// clang-format off
#include <cstdio>
#include <jpeglib.h>
// clang-format on

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "bench/movieplayer/bench_support.h"
#include "bench/support/clock.h"
#include "bench/support/goal.h"
#include "movieplayer/kernel/gimage.h"
#include "movieplayer/kernel/gjpeg.h"
#include "movieplayer/kernel/gsystem.h"

namespace {

using ImageMemorySystem = bench::MovieMemory;

const unsigned Side = 1024;

std::vector<uint8_t> Picture()
{
    std::vector<uint8_t> p(size_t(Side) * Side * 3);
    for (unsigned y = 0; y < Side; ++y)
        for (unsigned x = 0; x < Side; ++x) {
            uint8_t* px = &p[(size_t(y) * Side + x) * 3];
            px[0] = uint8_t(x / 4);
            px[1] = uint8_t(y / 4);
            px[2] = uint8_t(128 + 100 * std::sin(x * 0.05) * std::cos(y * 0.07));
        }
    return p;
}

using BytesFile = bench::MemoryFile;

void BM_ReadPngVsLibpng(benchmark::State& state)
{
    ImageMemorySystem memory;
    const std::vector<uint8_t> pic = Picture();
    png_image w = {};
    w.version = PNG_IMAGE_VERSION;
    w.width = Side;
    w.height = Side;
    w.format = PNG_FORMAT_RGB;
    png_alloc_size_t size = 0;
    png_image_write_to_memory(&w, nullptr, &size, 0, pic.data(), 0, nullptr);
    std::vector<uint8_t> file(size);
    png_image_write_to_memory(&w, file.data(), &size, 0, pic.data(), 0, nullptr);
    file.resize(size);
    double mine = 0, theirs = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        BytesFile* f = new BytesFile(file);
        GImage* image = GImage::ReadPng(f);
        const double t = bench::SecondsSince(t0);
        if (!image) state.SkipWithError("ReadPng failed");
        if (image) image->Release();
        f->Release();
        state.SetIterationTime(t);
        mine += t;

        t0 = std::chrono::steady_clock::now();
        png_image r = {};
        r.version = PNG_IMAGE_VERSION;
        png_image_begin_read_from_memory(&r, file.data(), file.size());
        r.format = PNG_FORMAT_RGB;
        std::vector<uint8_t> out(size_t(Side) * Side * 3);  // the reader allocates its image too
        png_image_finish_read(&r, nullptr, out.data(), 0, nullptr);
        benchmark::DoNotOptimize(out.data());
        theirs += bench::SecondsSince(t0);
    }
    state.counters["vs_libpng"] = mine / theirs;
    bench::CheckGoal(state, "ReadPng / libpng", mine / theirs, 1.1);
}
BENCHMARK(BM_ReadPngVsLibpng)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ReadJpegVsLibjpeg(benchmark::State& state)
{
    ImageMemorySystem memory;
    const std::vector<uint8_t> pic = Picture();
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* mem = nullptr;
    unsigned long memSize = 0;
    jpeg_mem_dest(&c, &mem, &memSize);
    c.image_width = Side;
    c.image_height = Side;
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 85, TRUE);
    jpeg_start_compress(&c, TRUE);
    for (unsigned y = 0; y < Side; ++y) {
        JSAMPROW row = const_cast<JSAMPLE*>(&pic[size_t(y) * Side * 3]);
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    const std::vector<uint8_t> file(mem, mem + memSize);
    free(mem);
    GJPEGSystem* system = GJPEGSystem::CreateDefaultSystem();
    double mine = 0, theirs = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        BytesFile* f = new BytesFile(file);
        GImage* image = GImage::ReadJpeg(f, system);
        const double t = bench::SecondsSince(t0);
        if (!image) state.SkipWithError("ReadJpeg failed");
        if (image) image->Release();
        f->Release();
        state.SetIterationTime(t);
        mine += t;

        t0 = std::chrono::steady_clock::now();
        jpeg_decompress_struct d;
        jpeg_error_mgr derr;
        d.err = jpeg_std_error(&derr);
        jpeg_create_decompress(&d);
        jpeg_mem_src(&d, file.data(), file.size());
        jpeg_read_header(&d, TRUE);
        d.out_color_space = JCS_RGB;
        jpeg_start_decompress(&d);
        std::vector<uint8_t> out(size_t(Side) * Side * 3);  // the reader allocates its image too
        while (d.output_scanline < d.output_height) {
            JSAMPROW row = &out[size_t(d.output_scanline) * Side * 3];
            jpeg_read_scanlines(&d, &row, 1);
        }
        jpeg_finish_decompress(&d);
        jpeg_destroy_decompress(&d);
        benchmark::DoNotOptimize(out.data());
        theirs += bench::SecondsSince(t0);
    }
    system->Release();
    state.counters["vs_libjpeg"] = mine / theirs;
    bench::CheckGoal(state, "ReadJpeg / libjpeg", mine / theirs, 1.1);
}
BENCHMARK(BM_ReadJpegVsLibjpeg)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
