#pragma once

// Display modes, aspect ratios, the graphics settings file and the graphics
// start-up and shut-down.

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "graphics/pixel_format.h"

namespace QGraphics {

struct MonitorAdapter {
    int32_t id = 0;
    std::string name;
    bool operator==(const MonitorAdapter&) const = default;
};

struct AspectRatio {
    uint32_t numerator = 0;
    uint32_t denominator = 0;

    AspectRatio() = default;
    // Reduces by the greatest common divisor (16:10 is kept as 8:5).
    AspectRatio(uint32_t num, uint32_t den);
    // Kept as given: copies and values read from the settings file.
    static AspectRatio Raw(uint32_t num, uint32_t den);
    // Compared by cross-multiplication.
    bool operator==(const AspectRatio& o) const;
};

struct DisplayModeT {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t format = PixelFormat::Default;
    bool operator==(const DisplayModeT&) const = default;

    // The render size: the largest image of the game's shape inside the mode on
    // a screen of the native shape. Wide arithmetic, so no ratio can overflow.
    uint32_t AspectRatioWidth(const AspectRatio& native, const AspectRatio& game) const;
    uint32_t AspectRatioHeight(const AspectRatio& native, const AspectRatio& game) const;
};

constexpr uint32_t graphics_settings_version = 0x47465833;    // 'GFX3'
constexpr uint32_t graphics_settings_version_1 = 0x47465831;  // 'GFX1'
constexpr const char* kGraphicsSettingsFile = "users/graphics_settings.bin";
constexpr const char* kMonitorAdapterName = "SDL Monitor Adapter";

// What the display offers. The default source asks SDL about the first display;
// tests install a fake.
class DisplaySource {
public:
    virtual ~DisplaySource() = default;
    // The desktop size of the first display; false when it cannot be told.
    virtual bool GetDesktopMode(uint32_t& width, uint32_t& height) = 0;
    // Every full-screen size of the first display in the display's order,
    // without the ones that cannot be read (duplicates allowed).
    virtual void GetModes(std::vector<std::pair<uint32_t, uint32_t>>& modes) = 0;
};
// Null restores the SDL source.
void SetDisplaySource(DisplaySource* source);

// Stand-in for the store client's remote storage, which holds the settings
// file. The application shell connects the real one; without one, reads fail
// and writes report false.
class SettingsStorage {
public:
    virtual ~SettingsStorage() = default;
    // True only when the file exists, is not empty and was read whole.
    virtual bool FileRead(const char* name, std::vector<char>& bytes) = 0;
    // Replaces the named file.
    virtual bool FileWrite(const char* name, const std::vector<char>& bytes) = 0;
};
void SetSettingsStorage(SettingsStorage* storage);

// Process-wide state.
extern MonitorAdapter m_MonitorAdapter;
extern DisplayModeT m_ResolutionMode;
extern int m_WindowedMode;
extern AspectRatio m_NativeAspectRatio;
extern const AspectRatio m_GameAspectRatio;
extern DisplayModeT m_PreviousWorkingFullscreenDisplayMode;
extern DisplayModeT m_PreviousWorkingWindowedDisplayMode;

// Back to the program-start values; the graphics' shut-down calls it.
void ResetDisplayState();

// The settings record in the file's layout.
struct GraphicsSettingsRecord {
    uint32_t version = graphics_settings_version;
    int32_t windowed = 0;
    MonitorAdapter adapter;
    DisplayModeT mode;
    AspectRatio nativeRatio;
    DisplayModeT previousFullscreen;
    DisplayModeT previousWindowed;
};
std::vector<char> EncodeGraphicsSettings(const GraphicsSettingsRecord& record);
// False for a wrong tag, a short file, or a native ratio with a zero part or
// beyond 4:1 either way.
bool DecodeGraphicsSettings(const std::vector<char>& bytes, GraphicsSettingsRecord& record);

void EnumerateMonitorAdapters(std::vector<MonitorAdapter>& adapters);
void EnumerateModes(const MonitorAdapter& adapter, PixelFormat::Type format, std::vector<DisplayModeT>& modes);
void EnumerateWindowedModes(const MonitorAdapter& adapter, PixelFormat::Type format, std::vector<DisplayModeT>& modes);
void EnumerateAspectRatios(const MonitorAdapter& adapter, PixelFormat::Type format, std::vector<AspectRatio>& ratios);

MonitorAdapter GetCurrentMonitorAdapter();
DisplayModeT GetCurrentDisplayMode();
AspectRatio GetNativeAspectRatio();
bool IsFullscreen();
AspectRatio GetDesktopAspectRatio(const MonitorAdapter& adapter);

DisplayModeT GetClosestSmallerFullscreenDisplayMode(const MonitorAdapter& adapter, const DisplayModeT& mode);
void ValidateWindowedAdapterMode(DisplayModeT& mode);
void GetPreviousWorkingWindowedDisplayMode(DisplayModeT& mode);
void ValidateFullscreenAdapterMode(DisplayModeT& mode);
void GetPreviousWorkingFullscreenDisplayMode(DisplayModeT& mode);

bool SetMode(MonitorAdapter adapter, DisplayModeT mode, AspectRatio native, bool fullscreen);
bool ToggleFullscreen();
// A window the player resized: the render size, the back buffer and the
// viewports follow its new size, letterboxed at the game's aspect ratio.
// False (and nothing changes) without a window, or when the size is
// unchanged or empty.
bool OnWindowResized(uint32_t width, uint32_t height);
void SaveSettings();
void LoadSettings();

// Start-up: settings, then the device, falling back through smaller modes.
bool Initialize(void* unused);
bool Finalize();

// The fallback chain of Initialize over a device-creation function (0 on
// success), exposed so that the chain can be checked without a display.
bool CreateDeviceWithFallback(const std::function<uint32_t()>& createDevice);

}  // namespace QGraphics
