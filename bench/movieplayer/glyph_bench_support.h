#pragma once

// What the glyph and text benches share: the DejaVu font the project
// installs, a thread CPU clock, and a texture that accepts every upload
// without a GPU, so the benches time the caches rather than a driver.

#include <ctime>

#include "movieplayer/renderer/renderer.h"

inline const char* const GlyphBenchFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

inline double GlyphBenchSeconds()
{
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

class GlyphBenchTexture : public GTexture {
public:
    explicit GlyphBenchTexture(GRenderer* r) : pRenderer(r) {}
    bool InitTexture(GImageBase*, unsigned) override { return true; }
    bool InitTexture(int, int, GImageBase::ImageFormat, int) override { return true; }
    void Update(int, int, const UpdateRect*, const GImageBase*) override {}
    bool InitMappableTexture(int, int, GImageBase::ImageFormat, int) override { return true; }
    int Map(int, int, MapRect*, int) override { return 0; }
    bool Unmap(int, int, MapRect*, int) override { return true; }
    GRenderer* GetRenderer() const override { return pRenderer; }
    bool IsDataValid() const override { return true; }
    void* GetUserData() const override { return nullptr; }
    void SetUserData(void*) override {}
    void AddChangeHandler(ChangeHandler*) override {}
    void RemoveChangeHandler(ChangeHandler*) override {}
    GRenderer* pRenderer;
};
