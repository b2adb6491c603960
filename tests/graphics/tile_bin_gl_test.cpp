// The tile-bin pool on the device's own manager: loads on the loader threads,
// uploads at Update by this (the render) thread under Xvfb and Mesa.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "foundation/jobs.h"
#include "foundation/threads.h"
#include "graphics/device.h"
#include "graphics/device_texture.h"
#include "graphics/draw_state.h"
#include "graphics/gl_device_fixture.h"
#include "graphics/log_capture.h"
#include "graphics/texture_fixtures.h"
#include "graphics/tile_bin.h"

namespace {

using QGraphics::PredictionData;
using QGraphics::TileBinManager;
using TileBinGlGetTexLevelParameteriv = void(APIENTRY*)(GLenum, GLint, GLenum, GLint*);
using TileBinGlGetTexImage = void(APIENTRY*)(GLenum, GLint, GLenum, GLenum, void*);

const uint8_t kBlue[4] = {255, 0, 0, 255};
const std::string kTile = "tiles/t.dds";

class TileBinTest : public gfxtest::GLDeviceTest {
protected:
    void SetUp() override
    {
        GLDeviceTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(mFolder.Mount());
        mFolder.Write(kTile, gfxtest::SolidDds(4, kBlue));
        ASSERT_TRUE(ThreadManager::Initialize());
        mBins = QGraphics::m_TileBinManager;
        ASSERT_NE(mBins, nullptr);
        ASSERT_EQ(mBins->GetPoolSize(), TileBinManager::kPoolSize);
    }
    void TearDown() override
    {
        ThreadManager::Finalize();
        GLDeviceTest::TearDown();
    }
    // Waits for the loads in flight, then starts the next frame.
    void FinishLoads()
    {
        for (int i = 0; i < 10000 && !mBins->PendingLoadsFinished(); ++i) cThread::Sleep(1);
        ASSERT_TRUE(mBins->PendingLoadsFinished());
        mBins->Update();
    }
    const HWTexture* Bound() const { return QGraphics::m_TextureState[0].mTexture; }
    size_t ElementsInBins() const
    {
        size_t n = 0;
        for (int x = 0; x < 20; ++x)
            for (int y = 0; y < 20; ++y)
                for (int z = 0; z < 20; ++z) n += mBins->GetBin(x, y, z).key != 0;
        return n;
    }
    // Tiles 0 … count-1 drawn once to load them, then again to put them in their bins.
    void FillBins(int count, unsigned firstKey)
    {
        for (int i = 0; i < count; ++i) mBins->SetTexture(kTile, firstKey + unsigned(i), i % 20, i / 20, 0);
        FinishLoads();
        for (int i = 0; i < count; ++i) mBins->SetTexture(kTile, firstKey + unsigned(i), i % 20, i / 20, 0);
    }

    // The pan below: a strip of ground three cells deep, its columns 21 to 23 dark.
    static constexpr int kFirstColumn = -1, kLastColumn = 28, kView = 7;
    static bool Dark(int column) { return column >= 21 && column <= 23; }
    static unsigned Key(int column, int row) { return 0x7100u + unsigned(column - kFirstColumn) * 4u + unsigned(-row); }
    static const std::string& Path(int column) { return Dark(column) ? kDarkTile : kTile; }
    // One frame with the view's left edge at `left`: the view's tiles drawn, the
    // tiles a view to either side predicted nearest first.
    void Frame(int left)
    {
        mBins->Update();
        std::vector<PredictionData> predictions;
        for (int c = std::max(kFirstColumn, left - kView); c <= std::min(kLastColumn, left + 2 * kView); ++c)
            for (int row = 0; row >= -2; --row) {
                if (c >= left && c < left + kView) {
                    mBins->SetTexture(Path(c), Key(c, row), c, row, 1);
                    continue;
                }
                const float distance = float(c < left ? left - c : c - left - kView + 1);
                predictions.push_back(PredictionData{distance, &Path(c), Key(c, row), c, row, 1});
            }
        mBins->LoadPredictedTextures(predictions);
    }
    void Settle(int left)
    {
        for (int i = 0; i < 3; ++i) {
            for (int k = 0; k < 10000 && !mBins->PendingLoadsFinished(); ++k) cThread::Sleep(1);
            Frame(left);
        }
    }
    // The blue byte of the bound texture's first texel (the tiles are 4 x 4).
    int BoundBlue() const
    {
        const HWTexture* t = Bound();
        if (!t) return -1;
        glBindTexture(GL_TEXTURE_2D, t->GetGLName());
        std::vector<uint8_t> texels(4 * 4 * 4);
        Proc<TileBinGlGetTexImage>("glGetTexImage")(GL_TEXTURE_2D, 0, GL_BGRA, GL_UNSIGNED_BYTE, texels.data());
        return texels[0];
    }
    static inline const std::string kDarkTile = "tiles/dark.dds";

    gfxtest::LogCapture mGame{db::GAME_ID};
    gfxtest::MountedFolder mFolder;
    TileBinManager* mBins = nullptr;
};

TEST_F(TileBinTest, MinusOneAndNineteenShareABin)
{
    mBins->SetTexture(kTile, 11, -1, 0, 0);
    EXPECT_EQ(Bound(), QGraphics::m_pDefaultTexture);
    mBins->SetTexture(kTile, 12, 19, 0, 0);
    FinishLoads();
    mBins->SetTexture(kTile, 11, -1, 0, 0);
    const TileBinManager::PoolElement& bin = mBins->GetBin(19, 0, 0);
    EXPECT_EQ(bin.key, 11u);
    EXPECT_EQ(bin.x, -1);
    EXPECT_EQ(Bound(), bin.texture);
    // The uploaded image, not the 256 x 256 the element was made for.
    glBindTexture(GL_TEXTURE_2D, bin.texture->GetGLName());
    GLint width = 0;
    Proc<TileBinGlGetTexLevelParameteriv>("glGetTexLevelParameteriv")(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    EXPECT_EQ(width, 4);

    mBins->SetTexture(kTile, 12, 19, 0, 0);
    EXPECT_EQ(Bound(), QGraphics::m_pDefaultTexture);
    EXPECT_TRUE(mGame.Contains("TileBinManager::SetTexture: Bin Collision cell [19][0][0] between {19,0,0} and {-1,0,0}"));
    EXPECT_EQ(mBins->GetBin(19, 0, 0).key, 11u);
}

TEST_F(TileBinTest, AnUnusedTileReturnsToThePoolAfterAWholeFrameAndComesBackWithoutALoad)
{
    mBins->SetTexture(kTile, 21, 0, 0, 0);
    FinishLoads();
    mBins->SetTexture(kTile, 21, 0, 0, 0);  // frame N
    mBins->Update();                       // start of N + 1: used in N, kept
    EXPECT_EQ(mBins->GetBin(0, 0, 0).key, 21u);
    mBins->Update();  // start of N + 2: unused in N + 1
    EXPECT_EQ(mBins->GetBin(0, 0, 0).key, 0u);
    EXPECT_TRUE(mBins->PoolHasKey(21));
    mBins->SetTexture(kTile, 21, 0, 0, 0);
    EXPECT_FALSE(mBins->IsLoading());
    EXPECT_EQ(mBins->GetBin(0, 0, 0).key, 21u);
    EXPECT_EQ(Bound(), mBins->GetBin(0, 0, 0).texture);
    // A prefetch keeps a tile in its bin just as drawing does.
    mBins->Update();
    mBins->CacheTexture(kTile, 21, 0, 0, 0);
    mBins->Update();
    EXPECT_EQ(mBins->GetBin(0, 0, 0).key, 21u);
}

TEST_F(TileBinTest, TheFourHundredAndFirstTileFindsThePoolEmpty)
{
    FillBins(400, 1000);
    EXPECT_EQ(ElementsInBins(), 400u);
    EXPECT_EQ(mBins->GetPoolSize(), 0u);
    mBins->SetTexture(kTile, 5000, 0, 0, 1);
    EXPECT_TRUE(mGame.Contains("TileBinManager::CacheTexture: Ran out of pool elements trying to load tiles/t.dds"));
    EXPECT_EQ(Bound(), QGraphics::m_pDefaultTexture);
    EXPECT_FALSE(mBins->IsLoading());
}

TEST_F(TileBinTest, PredictionsBeyondThePoolAreIgnoredNearestFirst)
{
    FillBins(300, 1000);
    ASSERT_EQ(mBins->GetPoolSize(), 100u);
    std::vector<PredictionData> predictions(500);
    for (int i = 0; i < 500; ++i)
        predictions[size_t(i)] = PredictionData{float(499 - i), &kTile, 9000u + unsigned(i), i % 20, (i / 20) % 20, 1 + i / 400};
    QGraphics::LoadPredictedTextures(predictions);
    EXPECT_TRUE(mGame.Contains("TileBinManager::Update: Ignoring 400 of 500 predictions since the pool is empty. Tick 1."));
    EXPECT_EQ(mBins->GetPoolSize(), 0u);
    FinishLoads();
    EXPECT_TRUE(mBins->PoolHasKey(9499));  // the nearest
    EXPECT_TRUE(mBins->PoolHasKey(9400));
    EXPECT_FALSE(mBins->PoolHasKey(9399));
}

TEST_F(TileBinTest, ClearCacheForgetsEveryTile)
{
    FillBins(30, 1000);
    mBins->SetTexture(kTile, 77, 5, 5, 5);  // still loading when cleared
    mBins->ClearCache();
    EXPECT_FALSE(mBins->IsLoading());
    EXPECT_EQ(ElementsInBins(), 0u);
    EXPECT_EQ(mBins->GetPoolSize(), TileBinManager::kPoolSize);
    for (unsigned key : {1000u, 1029u, 77u}) EXPECT_FALSE(mBins->PoolHasKey(key));
    mBins->SetTexture(kTile, 1000, 0, 0, 0);
    EXPECT_TRUE(mBins->IsLoading());
}

TEST_F(TileBinTest, IsLoadingHoldsUntilTheUpdateAfterTheLastLoad)
{
    EXPECT_FALSE(QGraphics::IsLoading());
    mBins->CacheTexture(kTile, 31, 1, 2, 3);
    EXPECT_TRUE(QGraphics::IsLoading());
    for (int i = 0; i < 10000 && !mBins->PendingLoadsFinished(); ++i) cThread::Sleep(1);
    EXPECT_TRUE(QGraphics::IsLoading());
    mBins->Update();
    EXPECT_FALSE(QGraphics::IsLoading());
    EXPECT_TRUE(mBins->PoolHasKey(31));
}

TEST_F(TileBinTest, AFailedLoadGivesItsElementBackEmptyAndTheTileDrawsWithTheDefault)
{
    mFolder.Write("tiles/bad.dds", std::string("not an image"));
    // Element that held tile 41's image is the next one a load takes.
    for (const char* path : {"tiles/missing.dds", "tiles/bad.dds"}) {
        SCOPED_TRACE(path);
        mBins->SetTexture(path, 41, 2, 0, 0);
        FinishLoads();
        EXPECT_FALSE(mBins->PoolHasKey(41));
        EXPECT_EQ(mBins->GetPoolSize(), TileBinManager::kPoolSize);
        mBins->SetTexture(path, 41, 2, 0, 0);
        EXPECT_EQ(Bound(), QGraphics::m_pDefaultTexture);
        EXPECT_TRUE(mBins->IsLoading());  // tried again
        FinishLoads();
    }
}

// A damaged tile in view is drawn every frame; its failures must not write
// to the logs for as long as it stays there.
TEST_F(TileBinTest, AFailingTileInViewLogsABoundedNumberOfLinesAndLoadsAgainAfterAClear)
{
    std::vector<char> cut = gfxtest::SolidDds(4, kBlue);
    cut.resize(cut.size() - 8);  // a DDS whose levels run past its end
    mFolder.Write("tiles/cut.dds", cut);
    mFolder.Write("tiles/bad.dds", std::string("not an image"));
    const char* paths[] = {"tiles/missing.dds", "tiles/bad.dds", "tiles/cut.dds"};
    // Each tile drawn in every frame, as when it stays in view.
    auto drawFrames = [&](int frames) {
        for (int frame = 0; frame < frames; ++frame) {
            for (unsigned i = 0; i < 3; ++i) {
                mBins->SetTexture(paths[i], 51 + i, int(i), 3, 0);
                EXPECT_EQ(Bound(), QGraphics::m_pDefaultTexture);
            }
            FinishLoads();
        }
    };
    gfxtest::LogCapture load{db::LOAD_ID};
    const size_t gameBefore = mGame.Count();
    drawFrames(20);
    const size_t gameLines = mGame.Count();
    const size_t loadLines = load.Count();
    EXPECT_EQ(load.Count("levels run past the end of the file"), int(TileBinManager::kMaxLoadAttempts));
    for (const char* path : paths) {
        SCOPED_TRACE(path);
        EXPECT_EQ(mGame.Count(std::string("TileBinManager: tile ") + path), 1);
    }
    // At most a few lines per try (reader, job, image check) and the last word.
    EXPECT_LE(gameLines - gameBefore + loadLines, size_t(3 * (3 * TileBinManager::kMaxLoadAttempts + 1)));

    drawFrames(300);
    // The lines themselves on a failure: a stray one says where it came from.
    auto since = [](const std::vector<std::string>& lines, size_t from) {
        std::string out;
        for (size_t i = std::min(from, lines.size()); i < lines.size(); ++i) out += lines[i] + "\n";
        return out;
    };
    EXPECT_EQ(mGame.Count(), gameLines) << since(mGame.Lines(), gameLines);
    EXPECT_EQ(load.Count(), loadLines) << since(load.Lines(), loadLines);
    EXPECT_FALSE(mBins->IsLoading());
    EXPECT_EQ(mBins->GetPoolSize(), TileBinManager::kPoolSize);

    // Cleared tiles are read again: a file put right since then loads.
    mFolder.Write("tiles/cut.dds", gfxtest::SolidDds(4, kBlue));
    mBins->ClearCache();
    mBins->SetTexture("tiles/cut.dds", 53, 2, 3, 0);
    EXPECT_TRUE(mBins->IsLoading());
    FinishLoads();
    mBins->SetTexture("tiles/cut.dds", 53, 2, 3, 0);
    EXPECT_EQ(mBins->GetBin(2, 3, 0).key, 53u);
    EXPECT_EQ(Bound(), mBins->GetBin(2, 3, 0).texture);
}

TEST_F(TileBinTest, EveryElementIsInExactlyOnePlaceAcrossAFrame)
{
    FillBins(50, 1000);
    for (int i = 0; i < 20; ++i) mBins->SetTexture(kTile, 2000 + unsigned(i), i, 7, 7);
    EXPECT_EQ(ElementsInBins() + mBins->GetPoolSize() + 20, TileBinManager::kPoolSize);
    FinishLoads();
    mBins->Update();
    EXPECT_EQ(ElementsInBins(), 0u);
    EXPECT_EQ(mBins->GetPoolSize(), TileBinManager::kPoolSize);
}

// Panned right over the dark stretch and back, with bins of far columns
// shared: every tile in view shows its own picture however its bins and
// elements were used before.
TEST_F(TileBinTest, EveryTileInViewShowsItsOwnPictureAfterAPanOverTheStrip)
{
    const uint8_t dark[4] = {32, 24, 112, 255};
    mFolder.Write(kDarkTile, gfxtest::SolidDds(4, dark));
    for (int left = 0; left <= kLastColumn - kView + 1; ++left) Settle(left);
    for (int left = kLastColumn - kView + 1; left >= 12; --left) Settle(left);
    std::vector<std::string> wrong;
    for (int c = 12; c < 12 + kView; ++c)
        for (int row = 0; row >= -2; --row) {
            mBins->SetTexture(Path(c), Key(c, row), c, row, 1);
            const int want = Dark(c) ? dark[0] : kBlue[0];
            if (BoundBlue() != want)
                wrong.push_back(std::to_string(c) + "," + std::to_string(row) + ": " + std::to_string(BoundBlue()));
        }
    EXPECT_TRUE(wrong.empty()) << ::testing::PrintToString(wrong);
    EXPECT_FALSE(mGame.Contains("Bin Collision"));
}

}  // namespace
