#include "graphics/display_modes.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdio>
#include <numeric>

#include "foundation/binary_stream.h"
#include "foundation/command_line.h"
#include "foundation/log.h"
#include "graphics/bloom.h"
#include "graphics/device.h"
#include "graphics/event_pump.h"

namespace QGraphics {

MonitorAdapter m_MonitorAdapter;
DisplayModeT m_ResolutionMode{1280, 720, PixelFormat::Default};
int m_WindowedMode = 0;
AspectRatio m_NativeAspectRatio(16, 10);
const AspectRatio m_GameAspectRatio(16, 9);
DisplayModeT m_PreviousWorkingFullscreenDisplayMode{1280, 720, PixelFormat::Default};
DisplayModeT m_PreviousWorkingWindowedDisplayMode{1280, 720, PixelFormat::Default};

namespace {

class SDLDisplaySource : public DisplaySource {
public:
    bool GetDesktopMode(uint32_t& width, uint32_t& height) override
    {
        SDL_DisplayMode m;
        if (SDL_GetDesktopDisplayMode(0, &m) != 0 || m.w <= 0 || m.h <= 0) return false;
        width = uint32_t(m.w);
        height = uint32_t(m.h);
        return true;
    }
    void GetModes(std::vector<std::pair<uint32_t, uint32_t>>& modes) override
    {
        int n = SDL_GetNumDisplayModes(0);
        for (int i = 0; i < n; ++i) {
            SDL_DisplayMode m;
            if (SDL_GetDisplayMode(0, i, &m) == 0 && m.w > 0 && m.h > 0)
                modes.emplace_back(uint32_t(m.w), uint32_t(m.h));
        }
    }
};

SDLDisplaySource gSDLDisplay;
DisplaySource* gDisplay = &gSDLDisplay;
SettingsStorage* gStorage = nullptr;

// Sizes SDL's desktop as the settings and start-up see it.
void DesktopMode(uint32_t& w, uint32_t& h)
{
    if (!gDisplay->GetDesktopMode(w, h)) {
        w = 1024;
        h = 768;
    }
}

bool IsListed(const DisplayModeT& mode)
{
    std::vector<DisplayModeT> modes;
    EnumerateModes(m_MonitorAdapter, PixelFormat::Default, modes);
    return std::find(modes.begin(), modes.end(), mode) != modes.end();
}

// One record each, in the settings file's layout.
void WriteAdapter(BinaryWriter& out, const MonitorAdapter& a)
{
    out.Write(uint32_t(a.id));
    out.Write(a.name);
}

void WriteDisplayMode(BinaryWriter& out, const DisplayModeT& m)
{
    out.Write(m.width);
    out.Write(m.height);
    out.Write(m.format);
}

void WriteAspectRatio(BinaryWriter& out, const AspectRatio& r)
{
    out.Write(r.numerator);
    out.Write(r.denominator);
}

void ReadAdapter(BinaryReader& in, MonitorAdapter& a)
{
    a.id = in.ReadInt32();
    a.name = in.ReadString();
}

void ReadDisplayMode(BinaryReader& in, DisplayModeT& m)
{
    m.width = in.ReadUInt32();
    m.height = in.ReadUInt32();
    m.format = in.ReadUInt32();
}

void ReadAspectRatio(BinaryReader& in, AspectRatio& r)
{
    uint32_t n = in.ReadUInt32();
    uint32_t d = in.ReadUInt32();
    r = AspectRatio::Raw(n, d);
}

using u128 = unsigned __int128;

}  // namespace

AspectRatio::AspectRatio(uint32_t num, uint32_t den)
{
    uint32_t g = std::gcd(num, den);
    numerator = g ? num / g : num;
    denominator = g ? den / g : den;
}

AspectRatio AspectRatio::Raw(uint32_t num, uint32_t den)
{
    AspectRatio r;
    r.numerator = num;
    r.denominator = den;
    return r;
}

bool AspectRatio::operator==(const AspectRatio& o) const
{
    return uint64_t(numerator) * o.denominator == uint64_t(o.numerator) * denominator;
}

uint32_t DisplayModeT::AspectRatioWidth(const AspectRatio& native, const AspectRatio& game) const
{
    u128 sp = u128(game.denominator) * native.numerator;
    u128 rq = u128(game.numerator) * native.denominator;
    if (sp > rq && sp != 0) return uint32_t(u128(width) * rq / sp);
    return width;
}

uint32_t DisplayModeT::AspectRatioHeight(const AspectRatio& native, const AspectRatio& game) const
{
    u128 sp = u128(game.denominator) * native.numerator;
    u128 rq = u128(game.numerator) * native.denominator;
    if (sp > rq) return height;
    if (rq == 0) return height;
    return uint32_t(u128(height) * sp / rq);
}

void SetDisplaySource(DisplaySource* source)
{
    gDisplay = source ? source : &gSDLDisplay;
}

void SetSettingsStorage(SettingsStorage* storage)
{
    gStorage = storage;
}

void ResetDisplayState()
{
    m_MonitorAdapter = MonitorAdapter{};
    m_ResolutionMode = DisplayModeT{1280, 720, PixelFormat::Default};
    m_WindowedMode = 0;
    m_NativeAspectRatio = AspectRatio(16, 10);
    m_PreviousWorkingFullscreenDisplayMode = DisplayModeT{1280, 720, PixelFormat::Default};
    m_PreviousWorkingWindowedDisplayMode = DisplayModeT{1280, 720, PixelFormat::Default};
    // A destroyed device leaves the status at "lost"; a later headless update
    // would otherwise try to reset a device that no longer exists.
    m_AdapterStatus = 0;
}

std::vector<char> EncodeGraphicsSettings(const GraphicsSettingsRecord& r)
{
    BinaryWriter out;
    out.Write(r.version);
    out.Write(uint32_t(r.windowed));
    WriteAdapter(out, r.adapter);
    WriteDisplayMode(out, r.mode);
    WriteAspectRatio(out, r.nativeRatio);
    if (r.version == graphics_settings_version) {
        WriteDisplayMode(out, r.previousFullscreen);
        WriteDisplayMode(out, r.previousWindowed);
    }
    return out.GetBuffer();
}

bool DecodeGraphicsSettings(const std::vector<char>& bytes, GraphicsSettingsRecord& r)
{
    BinaryReaderChecked in(bytes);
    GraphicsSettingsRecord rec;
    rec.version = in.ReadUInt32();
    if (in.mFailed || (rec.version != graphics_settings_version && rec.version != graphics_settings_version_1))
        return false;
    rec.windowed = in.ReadInt32();
    ReadAdapter(in, rec.adapter);
    ReadDisplayMode(in, rec.mode);
    ReadAspectRatio(in, rec.nativeRatio);
    if (rec.version == graphics_settings_version) {
        ReadDisplayMode(in, rec.previousFullscreen);
        ReadDisplayMode(in, rec.previousWindowed);
    }
    // The render size divides by the ratio's parts, and no screen is more than
    // four times as wide as high or the other way round.
    uint64_t num = rec.nativeRatio.numerator, den = rec.nativeRatio.denominator;
    if (in.mFailed || num == 0 || den == 0 || num > 4 * den || den > 4 * num) return false;
    r = rec;
    return true;
}

void EnumerateMonitorAdapters(std::vector<MonitorAdapter>& adapters)
{
    adapters.clear();
    adapters.emplace_back().name = kMonitorAdapterName;
}

void EnumerateModes(const MonitorAdapter&, PixelFormat::Type, std::vector<DisplayModeT>& modes)
{
    modes.clear();
    std::vector<std::pair<uint32_t, uint32_t>> sizes;
    gDisplay->GetModes(sizes);
    for (const auto& [w, h] : sizes) {
        DisplayModeT m{w, h, PixelFormat::Default};
        if (std::find(modes.begin(), modes.end(), m) == modes.end()) modes.push_back(m);
    }
}

void EnumerateWindowedModes(const MonitorAdapter&, PixelFormat::Type, std::vector<DisplayModeT>& modes)
{
    modes.push_back(DisplayModeT{640, 360, PixelFormat::Default});
    uint32_t dw = 0, dh = 0;
    DesktopMode(dw, dh);
    static const uint32_t kSizes[][2] = {{800, 450}, {1024, 576}, {1280, 720}, {1600, 900}, {1920, 1080}};
    for (const auto& s : kSizes) {
        if (s[0] <= dw && s[1] <= dh) modes.push_back(DisplayModeT{s[0], s[1], PixelFormat::Default});
    }
}

void EnumerateAspectRatios(const MonitorAdapter& adapter, PixelFormat::Type format, std::vector<AspectRatio>& ratios)
{
    ratios.clear();
    uint32_t dw = 0, dh = 0;
    if (gDisplay->GetDesktopMode(dw, dh)) {
        if (dh < dw)
            ratios.insert(ratios.end(),
                          {AspectRatio(16, 10), AspectRatio(16, 9), AspectRatio(5, 4), AspectRatio(4, 3)});
        else
            ratios.insert(ratios.end(),
                          {AspectRatio(10, 16), AspectRatio(9, 16), AspectRatio(4, 5), AspectRatio(3, 4)});
    }
    std::vector<DisplayModeT> modes;
    EnumerateModes(adapter, format, modes);
    for (const DisplayModeT& m : modes) {
        AspectRatio r(m.width, m.height);
        if (std::find(ratios.begin(), ratios.end(), r) == ratios.end()) ratios.push_back(r);
    }
}

MonitorAdapter GetCurrentMonitorAdapter()
{
    return m_MonitorAdapter;
}
DisplayModeT GetCurrentDisplayMode()
{
    return m_ResolutionMode;
}
AspectRatio GetNativeAspectRatio()
{
    return m_NativeAspectRatio;
}
bool IsFullscreen()
{
    return m_WindowedMode == 0;
}

AspectRatio GetDesktopAspectRatio(const MonitorAdapter&)
{
    uint32_t w = 0, h = 0;
    DesktopMode(w, h);
    return AspectRatio(w, h);
}

DisplayModeT GetClosestSmallerFullscreenDisplayMode(const MonitorAdapter& adapter, const DisplayModeT& mode)
{
    std::vector<DisplayModeT> modes;
    EnumerateModes(adapter, PixelFormat::Default, modes);
    if (modes.empty()) return mode;
    auto area = [](const DisplayModeT& m) { return uint64_t(m.width) * m.height; };
    std::sort(modes.begin(), modes.end(),
              [&](const DisplayModeT& a, const DisplayModeT& b) { return area(a) < area(b); });
    auto found = std::find_if(modes.begin(), modes.end(), [&](const DisplayModeT& m) { return area(m) >= area(mode); });
    if (found == modes.end()) return modes.front();
    if (*found == mode || found == modes.begin()) return *found;
    return *(found - 1);
}

void GetPreviousWorkingWindowedDisplayMode(DisplayModeT& mode)
{
    DisplayModeT m = m_PreviousWorkingWindowedDisplayMode;
    if (m.width < 640) {
        m.width = 640;
        m.height = 360;
    } else {
        uint32_t h = uint32_t(uint64_t(m.width) * 9 / 16);
        if (h < 360) {
            m.width = 640;
            m.height = 360;
        } else {
            m.height = h;
            m.width = uint32_t(uint64_t(h) * 16 / 9);
        }
    }
    mode = m;
}

void ValidateWindowedAdapterMode(DisplayModeT& mode)
{
    GetPreviousWorkingWindowedDisplayMode(mode);
}

void ValidateFullscreenAdapterMode(DisplayModeT& mode)
{
    if (!IsListed(mode)) mode = GetClosestSmallerFullscreenDisplayMode(m_MonitorAdapter, mode);
}

void GetPreviousWorkingFullscreenDisplayMode(DisplayModeT& mode)
{
    mode = m_PreviousWorkingFullscreenDisplayMode;
    ValidateFullscreenAdapterMode(mode);
}

bool SetMode(MonitorAdapter, DisplayModeT mode, AspectRatio native, bool fullscreen)
{
    OnDeviceLost();
    m_WindowedMode = fullscreen ? 0 : 1;
    m_NativeAspectRatio = native;
    m_ResolutionMode = mode;
    ComputeRenderSize();
    if (!CreateGLContext(fullscreen, m_window_name)) return false;
    if (fullscreen)
        m_PreviousWorkingFullscreenDisplayMode = mode;
    else
        m_PreviousWorkingWindowedDisplayMode = mode;
    OnResetDevice();
    return true;
}

bool ToggleFullscreen()
{
    return SetMode(m_MonitorAdapter, m_ResolutionMode, m_NativeAspectRatio, m_WindowedMode != 0);
}

bool OnWindowResized(uint32_t width, uint32_t height)
{
    if (!GSDLWindow || width == 0 || height == 0) return false;
    if (width == m_ResolutionMode.width && height == m_ResolutionMode.height) return false;
    // The window already has its new size (a window manager may resize even
    // a full-screen one): only what is drawn into it follows. Its pixels are
    // square, so its own shape is the native ratio. The context stays, so
    // only the targets of the render size are made again (the scene's too,
    // or the level is drawn at the old size into the new): a whole device
    // reset would drop the glyphs the movies' text has cached.
    Bloom::OnLostDevice();
    m_ResolutionMode = DisplayModeT{width, height, m_ResolutionMode.format};
    m_NativeAspectRatio = AspectRatio(width, height);
    ComputeRenderSize();
    FitBackBufferToRenderSize();
    ResizeRenderTargets();
    Bloom::OnResetDevice();
    return true;
}

void SaveSettings()
{
    GraphicsSettingsRecord r;
    r.windowed = m_WindowedMode;
    r.adapter = m_MonitorAdapter;
    r.mode = m_ResolutionMode;
    r.nativeRatio = m_NativeAspectRatio;
    r.previousFullscreen = m_PreviousWorkingFullscreenDisplayMode;
    r.previousWindowed = m_PreviousWorkingWindowedDisplayMode;
    if (gStorage) gStorage->FileWrite(kGraphicsSettingsFile, EncodeGraphicsSettings(r));
}

void LoadSettings()
{
    std::vector<char> bytes;
    GraphicsSettingsRecord rec;
    bool valid = gStorage && gStorage->FileRead(kGraphicsSettingsFile, bytes) && DecodeGraphicsSettings(bytes, rec);
    if (valid) {
        m_WindowedMode = rec.windowed;
        if (rec.version == graphics_settings_version) {
            m_PreviousWorkingFullscreenDisplayMode = rec.previousFullscreen;
            m_PreviousWorkingWindowedDisplayMode = rec.previousWindowed;
        }
    }
    std::vector<MonitorAdapter> adapters;
    EnumerateMonitorAdapters(adapters);
    bool known = valid && std::find(adapters.begin(), adapters.end(), rec.adapter) != adapters.end();

    uint32_t dw = 0, dh = 0;
    DesktopMode(dw, dh);
    if (known) {
        m_MonitorAdapter = rec.adapter;
        if (m_WindowedMode != 0) {
            // The file's window size is kept inside the desktop, however large
            // or small it says.
            DisplayModeT m = rec.mode;
            m.width = std::max(std::min(m.width, dw), std::min<uint32_t>(320, dw));
            m.height = std::max(std::min(m.height, dh), std::min<uint32_t>(180, dh));
            m_ResolutionMode = m;
            m_NativeAspectRatio = AspectRatio(16, 9);
        } else if (IsListed(rec.mode)) {
            m_ResolutionMode = rec.mode;
            m_NativeAspectRatio = AspectRatio(rec.nativeRatio.numerator, rec.nativeRatio.denominator);
        }
    } else {
        m_MonitorAdapter = adapters.front();
        m_WindowedMode = 0;
        m_ResolutionMode = DisplayModeT{dw, dh, PixelFormat::Default};
        m_NativeAspectRatio = AspectRatio(dw, dh);
    }

    if (!IsListed(m_PreviousWorkingFullscreenDisplayMode))
        m_PreviousWorkingFullscreenDisplayMode =
            GetClosestSmallerFullscreenDisplayMode(m_MonitorAdapter, m_PreviousWorkingFullscreenDisplayMode);
    GetPreviousWorkingWindowedDisplayMode(m_PreviousWorkingWindowedDisplayMode);
}

bool CreateDeviceWithFallback(const std::function<uint32_t()>& createDevice)
{
    auto attempt = [&](uint32_t w, uint32_t h) {
        m_ResolutionMode = DisplayModeT{w, h, PixelFormat::Default};
        return createDevice() == 0;
    };
    if (m_WindowedMode != 0) {
        m_ResolutionMode.format = PixelFormat::Default;
        if (createDevice() == 0 || attempt(1024, 576) || attempt(320, 180)) return true;
    } else {
        std::vector<DisplayModeT> modes;
        EnumerateModes(m_MonitorAdapter, PixelFormat::Default, modes);
        auto listedAttempt = [&](uint32_t w, uint32_t h) {
            DisplayModeT m{w, h, PixelFormat::Default};
            return std::find(modes.begin(), modes.end(), m) != modes.end() && attempt(w, h);
        };
        if (listedAttempt(m_ResolutionMode.width, m_ResolutionMode.height) || listedAttempt(1280, 720) ||
            listedAttempt(1024, 768) || (!modes.empty() && attempt(modes.front().width, modes.front().height)))
            return true;
        m_WindowedMode = 1;
        m_NativeAspectRatio = AspectRatio(16, 9);
        if (attempt(320, 180)) return true;
    }
    db::Log(db::CRSH_ID, "Failed to CreateDevice");
    return false;
}

bool Initialize(void*)
{
    if (!SDL_WasInit(SDL_INIT_VIDEO) && !DoSDLInit()) return false;
    m_WindowedMode = CommandLineParser::KeyExists("windowed") ? 1 : 0;
    LoadSettings();
    std::vector<DisplayModeT> modes;
    EnumerateModes(m_MonitorAdapter, PixelFormat::Default, modes);
    if (modes.empty()) {
        db::Log(db::CRSH_ID, "No valid display modes");
        const char* driver = SDL_GetCurrentVideoDriver();
        std::fprintf(stderr, "No valid display modes (video driver '%s')\n", driver ? driver : "none");
        return false;
    }
    return CreateDeviceWithFallback(CreateDevice);
}

bool Finalize()
{
    DestroyDevice();
    ResetEventPump();
    // Graphics started again later begin from the program-start values, not
    // from the mode and the lost-device status that this run left.
    ResetDisplayState();
    return true;
}

}  // namespace QGraphics
