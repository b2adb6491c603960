#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "display_fakes.h"
#include "graphics/device.h"
#include "graphics/display_modes.h"
#include "log_capture.h"

namespace {

using namespace QGraphics;
using gfxtest::FakeDisplay;
using gfxtest::MemoryStorage;

DisplayModeT ModeOf(uint32_t w, uint32_t h)
{
    return DisplayModeT{w, h, PixelFormat::Default};
}

// The settings file built field by field from its documented layout.
std::vector<char> Golden(const char tag[4], uint32_t windowed, const std::string& name, DisplayModeT mode, uint32_t num,
                         uint32_t den, DisplayModeT prevFull, DisplayModeT prevWin, bool v3 = true)
{
    std::vector<char> b(tag, tag + 4);
    auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) b.push_back(char((v >> (8 * i)) & 0xff));
    };
    u32(windowed);
    u32(0);
    b.push_back(char(name.size()));  // short names: one length byte
    b.insert(b.end(), name.begin(), name.end());
    for (uint32_t v : {mode.width, mode.height, mode.format, num, den}) u32(v);
    if (v3) {
        for (uint32_t v :
             {prevFull.width, prevFull.height, prevFull.format, prevWin.width, prevWin.height, prevWin.format})
            u32(v);
    }
    return b;
}

class DisplayModesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetDisplayState();
        mDisplay.mModes = {{1920, 1080}, {1920, 1080}, {1280, 720}, {1024, 768}, {800, 600}};
        SetDisplaySource(&mDisplay);
        SetSettingsStorage(&mStorage);
    }
    void TearDown() override
    {
        SetDisplaySource(nullptr);
        SetSettingsStorage(nullptr);
        ResetDisplayState();
    }
    void PutFile(std::vector<char> bytes) { mStorage.mFiles[kGraphicsSettingsFile] = std::move(bytes); }

    FakeDisplay mDisplay;
    MemoryStorage mStorage;
};

TEST_F(DisplayModesTest, AspectRatiosReduceOnConstructionAndCompareByCrossMultiplication)
{
    AspectRatio r(16, 10);
    EXPECT_EQ(r.numerator, 8u);
    EXPECT_EQ(r.denominator, 5u);
    AspectRatio hd(1920, 1080);
    EXPECT_EQ(hd.numerator, 16u);
    EXPECT_EQ(hd.denominator, 9u);
    EXPECT_TRUE(AspectRatio::Raw(32, 18) == AspectRatio(16, 9));
    EXPECT_EQ(AspectRatio::Raw(32, 18).numerator, 32u);
    EXPECT_FALSE(AspectRatio(4, 3) == AspectRatio(16, 9));
}

TEST_F(DisplayModesTest, RenderSizeAndLetterbox)
{
    struct Case {
        DisplayModeT mode;
        AspectRatio native;
        uint32_t w, h;
        BackBufferRect rect;
    } cases[] = {
        {ModeOf(1920, 1200), AspectRatio(16, 10), 1920, 1080, {0, 60, 1920, 1140}},
        {ModeOf(1280, 1024), AspectRatio(5, 4), 1280, 720, {0, 152, 1280, 872}},
        {ModeOf(1280, 720), AspectRatio(16, 9), 1280, 720, {0, 0, 1280, 720}},
        {ModeOf(1024, 768), AspectRatio(16, 9), 1024, 768, {0, 0, 1024, 768}},  // native 16:9: the mode's own size
        {ModeOf(2560, 1080), AspectRatio(64, 27), 1920, 1080, {320, 0, 2240, 1080}},
        // Ratios far beyond any screen cannot overflow the arithmetic.
        {ModeOf(4000000000u, 4000000000u),
         AspectRatio::Raw(4000000000u, 1),
         1,
         4000000000u,
         {1999999999, 0, 2000000000, 4000000000u}},
        {ModeOf(4000000000u, 4000000000u),
         AspectRatio::Raw(1, 4000000000u),
         4000000000u,
         0,
         {0, 2000000000, 4000000000u, 2000000000}},
    };
    for (const Case& c : cases) {
        m_ResolutionMode = c.mode;
        m_NativeAspectRatio = c.native;
        ComputeRenderSize();
        EXPECT_EQ(m_ResolutionWidth, c.w) << c.mode.width << "x" << c.mode.height;
        EXPECT_EQ(m_ResolutionHeight, c.h) << c.mode.width << "x" << c.mode.height;
        EXPECT_EQ(m_BBSrcRect.left, c.rect.left);
        EXPECT_EQ(m_BBSrcRect.top, c.rect.top);
        EXPECT_EQ(m_BBSrcRect.right, c.rect.right);
        EXPECT_EQ(m_BBSrcRect.bottom, c.rect.bottom);
    }
}

TEST_F(DisplayModesTest, EnumeratesModesOnceEachAndTheWindowSizesThatFitTheDesktop)
{
    std::vector<DisplayModeT> modes;
    EnumerateModes(MonitorAdapter{}, PixelFormat::Default, modes);
    EXPECT_EQ(modes,
              (std::vector<DisplayModeT>{ModeOf(1920, 1080), ModeOf(1280, 720), ModeOf(1024, 768), ModeOf(800, 600)}));

    mDisplay.mDesktopW = 1366;
    mDisplay.mDesktopH = 768;
    std::vector<DisplayModeT> windowed{ModeOf(1, 1)};  // appended to, not cleared
    EnumerateWindowedModes(MonitorAdapter{}, PixelFormat::Default, windowed);
    EXPECT_EQ(windowed, (std::vector<DisplayModeT>{ModeOf(1, 1), ModeOf(640, 360), ModeOf(800, 450), ModeOf(1024, 576),
                                                   ModeOf(1280, 720)}));

    mDisplay.mHasDesktop = false;  // unknown desktop: 1024 x 768
    windowed.clear();
    EnumerateWindowedModes(MonitorAdapter{}, PixelFormat::Default, windowed);
    EXPECT_EQ(windowed, (std::vector<DisplayModeT>{ModeOf(640, 360), ModeOf(800, 450), ModeOf(1024, 576)}));
}

TEST_F(DisplayModesTest, AspectRatiosStartWithTheDesktopOrientationsThenTheModes)
{
    std::vector<AspectRatio> ratios;
    auto list = [&] {
        std::vector<std::pair<uint32_t, uint32_t>> out;
        for (const AspectRatio& r : ratios) out.emplace_back(r.numerator, r.denominator);
        return out;
    };
    mDisplay.mModes = {{1920, 1080}, {1280, 1024}, {2560, 1080}, {800, 600}};
    EnumerateAspectRatios(MonitorAdapter{}, PixelFormat::Default, ratios);
    EXPECT_EQ(list(), (std::vector<std::pair<uint32_t, uint32_t>>{{8, 5}, {16, 9}, {5, 4}, {4, 3}, {64, 27}}));

    mDisplay.mDesktopW = 1080;
    mDisplay.mDesktopH = 1920;
    mDisplay.mModes = {{1080, 1920}};
    EnumerateAspectRatios(MonitorAdapter{}, PixelFormat::Default, ratios);
    EXPECT_EQ(list(), (std::vector<std::pair<uint32_t, uint32_t>>{{5, 8}, {9, 16}, {4, 5}, {3, 4}}));

    mDisplay.mHasDesktop = false;
    EnumerateAspectRatios(MonitorAdapter{}, PixelFormat::Default, ratios);
    EXPECT_EQ(list(), (std::vector<std::pair<uint32_t, uint32_t>>{{9, 16}}));
    EXPECT_TRUE(GetDesktopAspectRatio(MonitorAdapter{}) == AspectRatio(4, 3));
}

TEST_F(DisplayModesTest, ClosestSmallerFullscreenMode)
{
    struct Case {
        std::vector<std::pair<uint32_t, uint32_t>> listed;
        DisplayModeT asked, expected;
    } cases[] = {
        {{{1680, 1050}, {1280, 720}, {800, 600}}, ModeOf(1920, 1080), ModeOf(800, 600)},  // all smaller: the smallest
        {{{2560, 1440}, {1600, 900}}, ModeOf(1920, 1080), ModeOf(1600, 900)},
        {{{2560, 1440}, {1600, 900}}, ModeOf(1600, 900), ModeOf(1600, 900)},  // listed: itself
        {{{2560, 1440}, {1600, 900}}, ModeOf(640, 480), ModeOf(1600, 900)},   // nothing smaller
        {{}, ModeOf(1234, 567), ModeOf(1234, 567)},                           // nothing listed
    };
    for (const Case& c : cases) {
        mDisplay.mModes = c.listed;
        EXPECT_EQ(GetClosestSmallerFullscreenDisplayMode(MonitorAdapter{}, c.asked), c.expected) << c.asked.width;
    }
}

TEST_F(DisplayModesTest, PreviousWindowedModeIsMadeSixteenByNine)
{
    struct Case {
        DisplayModeT in, out;
    } cases[] = {
        {ModeOf(1000, 700), ModeOf(999, 562)},
        {ModeOf(1280, 720), ModeOf(1280, 720)},
        {ModeOf(639, 2000), ModeOf(640, 360)},
        {ModeOf(640, 10), ModeOf(640, 360)},
        {ModeOf(4000000000u, 1), ModeOf(4000000000u, 2250000000u)},  // no overflow on the way
    };
    for (const Case& c : cases) {
        m_PreviousWorkingWindowedDisplayMode = c.in;
        DisplayModeT out;
        GetPreviousWorkingWindowedDisplayMode(out);
        EXPECT_EQ(out.width, c.out.width) << c.in.width;
        EXPECT_EQ(out.height, c.out.height) << c.in.width;
    }
}

TEST_F(DisplayModesTest, SettingsFileRoundTripsByteExact)
{
    m_WindowedMode = 1;
    m_MonitorAdapter = MonitorAdapter{0, kMonitorAdapterName};
    m_ResolutionMode = ModeOf(1280, 720);
    m_NativeAspectRatio = AspectRatio(16, 9);
    m_PreviousWorkingFullscreenDisplayMode = ModeOf(1920, 1080);
    m_PreviousWorkingWindowedDisplayMode = ModeOf(1024, 576);
    SaveSettings();
    const std::vector<char>& saved = mStorage.mFiles[kGraphicsSettingsFile];
    std::vector<char> golden =
        Golden("3XFG", 1, kMonitorAdapterName, ModeOf(1280, 720), 16, 9, ModeOf(1920, 1080), ModeOf(1024, 576));
    ASSERT_EQ(golden.size(), 76u);
    EXPECT_EQ(saved, golden);

    ResetDisplayState();
    LoadSettings();
    EXPECT_EQ(m_WindowedMode, 1);
    EXPECT_EQ(m_MonitorAdapter.name, kMonitorAdapterName);
    EXPECT_EQ(m_ResolutionMode, ModeOf(1280, 720));
    EXPECT_EQ(m_PreviousWorkingFullscreenDisplayMode, ModeOf(1920, 1080));
    EXPECT_EQ(m_PreviousWorkingWindowedDisplayMode, ModeOf(1024, 576));
    SaveSettings();
    EXPECT_EQ(mStorage.mFiles[kGraphicsSettingsFile], golden);
}

// The shut-down forgets this run's mode: graphics started again read the file afresh.
TEST_F(DisplayModesTest, ShutDownReturnsToTheStartValues)
{
    PutFile(Golden("3XFG", 1, kMonitorAdapterName, ModeOf(1024, 576), 16, 9, ModeOf(1920, 1080), ModeOf(1024, 576)));
    LoadSettings();
    ASSERT_EQ(m_WindowedMode, 1);
    ASSERT_EQ(m_ResolutionMode, ModeOf(1024, 576));
    EXPECT_TRUE(Finalize());
    EXPECT_EQ(m_WindowedMode, 0);
    EXPECT_EQ(m_MonitorAdapter.name, MonitorAdapter{}.name);
    EXPECT_EQ(m_ResolutionMode, ModeOf(1280, 720));
    EXPECT_TRUE(m_NativeAspectRatio == AspectRatio(16, 10));
    EXPECT_EQ(m_PreviousWorkingFullscreenDisplayMode, ModeOf(1280, 720));
    EXPECT_EQ(m_PreviousWorkingWindowedDisplayMode, ModeOf(1280, 720));
}

TEST_F(DisplayModesTest, LongAdapterNamesUseSevenBitLengthGroups)
{
    GraphicsSettingsRecord r;
    r.adapter = MonitorAdapter{7, std::string(200, 'a')};
    r.nativeRatio = AspectRatio(16, 9);
    std::vector<char> bytes = EncodeGraphicsSettings(r);
    EXPECT_EQ(bytes.size(), 76u - 20u + 2u + 200u);
    EXPECT_EQ(uint8_t(bytes[12]), 0xC8);  // 200 = 0x48 | continuation, then 1
    EXPECT_EQ(uint8_t(bytes[13]), 0x01);
    GraphicsSettingsRecord back;
    ASSERT_TRUE(DecodeGraphicsSettings(bytes, back));
    EXPECT_EQ(back.adapter, r.adapter);
    EXPECT_EQ(EncodeGraphicsSettings(back), bytes);
}

TEST_F(DisplayModesTest, BadFilesAreIgnoredForTheDesktopDefaults)
{
    mDisplay.mDesktopW = 1920;
    mDisplay.mDesktopH = 1200;
    std::vector<char> good =
        Golden("3XFG", 1, kMonitorAdapterName, ModeOf(1280, 720), 16, 9, ModeOf(1280, 720), ModeOf(1280, 720));
    std::vector<char> shortFile(good.begin(), good.end() - 1);
    std::vector<char> hugeName = good;
    hugeName[12] = char(0x7f);  // name length past the end of the file
    std::vector<char> endlessLength = good;
    for (int i = 12; i < 17; ++i)
        endlessLength[i] = char(0xff);  // five continuation bytes: no valid length
    const std::vector<char> files[] = {
        {},
        shortFile,
        hugeName,
        endlessLength,
        Golden("4XFG", 1, kMonitorAdapterName, ModeOf(1280, 720), 16, 9, ModeOf(1280, 720), ModeOf(1280, 720)),
        Golden("3XFG", 1, kMonitorAdapterName, ModeOf(1280, 720), 0, 9, ModeOf(1280, 720), ModeOf(1280, 720)),
        Golden("3XFG", 1, kMonitorAdapterName, ModeOf(1280, 720), 16, 0, ModeOf(1280, 720), ModeOf(1280, 720)),
        Golden("3XFG", 0, kMonitorAdapterName, ModeOf(1280, 720), 4000000000u, 1, ModeOf(1280, 720), ModeOf(1280, 720)),
        Golden("3XFG", 0, kMonitorAdapterName, ModeOf(1280, 720), 1, 5, ModeOf(1280, 720), ModeOf(1280, 720)),
        Golden("3XFG", 1, "Other Adapter", ModeOf(1280, 720), 16, 9, ModeOf(1280, 720), ModeOf(1280, 720)),
        Golden("1XFG", 1, kMonitorAdapterName, ModeOf(1280, 720), 16, 9, {}, {},
               /*v3=*/false),  // GFX1 needs no more...
    };
    for (size_t i = 0; i + 1 < std::size(files); ++i) {
        ResetDisplayState();
        PutFile(files[i]);
        LoadSettings();
        EXPECT_EQ(m_WindowedMode, 0) << "file " << i;
        EXPECT_EQ(m_ResolutionMode, ModeOf(1920, 1200)) << "file " << i;
        EXPECT_TRUE(m_NativeAspectRatio == AspectRatio(8, 5)) << "file " << i;
        EXPECT_EQ(m_MonitorAdapter.name, kMonitorAdapterName) << "file " << i;
    }
    // ... so a complete GFX1 file is valid.
    ResetDisplayState();
    PutFile(files[std::size(files) - 1]);
    LoadSettings();
    EXPECT_EQ(m_WindowedMode, 1);
    // GFX1 keeps the default previous modes, validated against the display.
    EXPECT_EQ(m_PreviousWorkingFullscreenDisplayMode, ModeOf(1280, 720));
    EXPECT_EQ(m_PreviousWorkingWindowedDisplayMode, ModeOf(1280, 720));
}

TEST_F(DisplayModesTest, WindowedFileForcesSixteenByNineAndIsClampedToTheDesktop)
{
    struct Case {
        DisplayModeT inFile, expected;
    } cases[] = {
        {ModeOf(1280, 720), ModeOf(1280, 720)},
        {ModeOf(99999, 99999), ModeOf(1920, 1080)},  // nonsense: clamped, not obeyed
        {ModeOf(0, 0), ModeOf(320, 180)},
        {ModeOf(4000000000u, 50), ModeOf(1920, 180)},
    };
    for (const Case& c : cases) {
        ResetDisplayState();
        PutFile(Golden("3XFG", 1, kMonitorAdapterName, c.inFile, 4, 3, ModeOf(1280, 720), ModeOf(1280, 720)));
        LoadSettings();
        EXPECT_EQ(m_WindowedMode, 1);
        EXPECT_EQ(m_ResolutionMode, c.expected) << c.inFile.width;
        EXPECT_TRUE(m_NativeAspectRatio == AspectRatio(16, 9));
        ComputeRenderSize();
        EXPECT_EQ(m_ResolutionWidth, c.expected.width);  // the whole window
        EXPECT_EQ(m_ResolutionHeight, c.expected.height);
    }
}

TEST_F(DisplayModesTest, FullscreenFileIsObeyedOnlyForListedModes)
{
    PutFile(Golden("3XFG", 0, kMonitorAdapterName, ModeOf(1024, 768), 32, 20, ModeOf(1920, 1080), ModeOf(1000, 700)));
    LoadSettings();
    EXPECT_EQ(m_WindowedMode, 0);
    EXPECT_EQ(m_ResolutionMode, ModeOf(1024, 768));
    EXPECT_EQ(m_NativeAspectRatio.numerator, 8u);  // kept reduced
    EXPECT_EQ(m_NativeAspectRatio.denominator, 5u);
    EXPECT_EQ(m_PreviousWorkingWindowedDisplayMode, ModeOf(999, 562));

    ResetDisplayState();
    PutFile(Golden("3XFG", 0, kMonitorAdapterName, ModeOf(1600, 1200), 4, 3, ModeOf(2560, 1440), ModeOf(1280, 720)));
    LoadSettings();
    EXPECT_EQ(m_ResolutionMode, ModeOf(1280, 720));  // unlisted: the start values stay
    EXPECT_TRUE(m_NativeAspectRatio == AspectRatio(16, 10));
    // Every listed mode is smaller than the saved one: the smallest is taken.
    EXPECT_EQ(m_PreviousWorkingFullscreenDisplayMode, ModeOf(800, 600));
}

class FallbackTest : public DisplayModesTest {
protected:
    // Records the modes tried; succeeds for the listed one.
    std::function<uint32_t()> Creator(DisplayModeT succeedsAt)
    {
        return [this, succeedsAt] {
            mTried.push_back(m_ResolutionMode);
            return m_ResolutionMode == succeedsAt ? 0u : kCreateDeviceFailed;
        };
    }
    std::vector<DisplayModeT> mTried;
};

TEST_F(FallbackTest, WindowedTriesTheModeThenTwoSmallerWindowsThenGivesUp)
{
    gfxtest::LogCapture log(db::CRSH_ID);
    m_WindowedMode = 1;
    m_ResolutionMode = ModeOf(1600, 900);
    EXPECT_FALSE(CreateDeviceWithFallback(Creator(ModeOf(1, 1))));
    EXPECT_EQ(mTried, (std::vector<DisplayModeT>{ModeOf(1600, 900), ModeOf(1024, 576), ModeOf(320, 180)}));
    EXPECT_TRUE(log.Contains("Failed to CreateDevice"));

    mTried.clear();
    m_ResolutionMode = ModeOf(1600, 900);
    EXPECT_TRUE(CreateDeviceWithFallback(Creator(ModeOf(1024, 576))));
    EXPECT_EQ(mTried, (std::vector<DisplayModeT>{ModeOf(1600, 900), ModeOf(1024, 576)}));  // stops at the first success
}

TEST_F(FallbackTest, FullscreenSkipsUnlistedModesAndEndsWindowed)
{
    m_WindowedMode = 0;
    m_ResolutionMode = ModeOf(1920, 1200);  // not listed
    mDisplay.mModes = {{800, 600}, {1280, 720}, {1024, 768}};
    EXPECT_TRUE(CreateDeviceWithFallback(Creator(ModeOf(320, 180))));
    EXPECT_EQ(mTried,
              (std::vector<DisplayModeT>{ModeOf(1280, 720), ModeOf(1024, 768), ModeOf(800, 600), ModeOf(320, 180)}));
    EXPECT_EQ(m_WindowedMode, 1);
    EXPECT_TRUE(m_NativeAspectRatio == AspectRatio(16, 9));

    // Neither the saved mode, 1280 x 720 nor 1024 x 768 is listed: straight to the first mode.
    mTried.clear();
    m_WindowedMode = 0;
    m_ResolutionMode = ModeOf(1920, 1200);
    mDisplay.mModes = {{1366, 768}, {800, 600}};
    EXPECT_TRUE(CreateDeviceWithFallback(Creator(ModeOf(1366, 768))));
    EXPECT_EQ(mTried, (std::vector<DisplayModeT>{ModeOf(1366, 768)}));
    EXPECT_EQ(m_WindowedMode, 0);
}

}  // namespace
