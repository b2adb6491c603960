#include "render/detail_walk.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "detail_walk_reference.h"

namespace {

using namespace Rendering;

struct Element {
    std::string mTexturePath;
    uint32_t mTextureHash = 0;
    float mX = 0.0f;
    float mY = 0.0f;
    int32_t mColumn = 0;
    int32_t mRow = 0;
};
struct Row {
    float mY = 0.0f;
    std::vector<Element> mElements;
};
struct Grid {
    std::vector<Row> mRows;
    Vect2 mCellSize;
    int32_t mGridId = 0;
};

Grid ReferenceGrid()
{
    Grid grid;
    grid.mCellSize = Vect2(walk_reference::kCell[0], walk_reference::kCell[1]);
    grid.mGridId = walk_reference::kGridId;
    int index = 0;
    for (const auto& [y, xs] : walk_reference::kRows) {
        Row row;
        row.mY = y;
        for (size_t k = 0; k < xs.size(); ++k, ++index) {
            Element e;
            e.mTexturePath = "tiles/t" + std::to_string(index) + ".dds";
            e.mTextureHash = 1000u + unsigned(index);
            e.mX = xs[k];
            e.mY = y + (k % 2 ? 30.0f : -20.0f);
            e.mColumn = index;
            e.mRow = -index;
            row.mElements.push_back(e);
        }
        grid.mRows.push_back(row);
    }
    return grid;
}

int IndexOf(const Element* e)
{
    return e->mColumn;
}

TEST(DetailWalkTest, MatchesTheReferenceOverFactorsViewsAndOffsets)
{
    const Grid grid = ReferenceGrid();
    for (const auto& c : walk_reference::kCases) {
        SCOPED_TRACE(c.name);
        const Vect2 pos(c.viewPos[0], c.viewPos[1]);
        const Vect2 size(c.viewSize[0], c.viewSize[1]);
        const Vect2 offset(c.offset[0], c.offset[1]);
        Vect2 scale(1, 1);
        const Vect2 shift = CalculateParallaxShift(Vect2(c.layer[0], c.layer[1]), c.factor,
                                                   Vect2(c.level[0], c.level[1]), pos, size, scale);
        EXPECT_FLOAT_EQ(shift.x, c.shift[0]);
        EXPECT_FLOAT_EQ(shift.y, c.shift[1]);
        EXPECT_FLOAT_EQ(scale.x, c.scale[0]);
        EXPECT_FLOAT_EQ(scale.y, c.scale[1]);

        std::vector<RenderElementGroupT<Element>> groups;
        FindDetailElements<Grid, Element>(grid, pos, Vect2(pos.x + size.x, pos.y + size.y), offset, shift, scale,
                                          groups);
        ASSERT_EQ(groups.size(), 1u);
        EXPECT_FLOAT_EQ(groups[0].mTransform(0, 0), scale.x);
        EXPECT_FLOAT_EQ(groups[0].mTransform(0, 3), scale.x * offset.x + shift.x);
        EXPECT_FLOAT_EQ(groups[0].mTransform(1, 3), scale.y * offset.y + shift.y);
        const auto& found = groups[0].mElements;
        ASSERT_EQ(found.size(), c.found.size());
        for (size_t i = 0; i < found.size(); ++i) {
            EXPECT_EQ(IndexOf(found[i].mElement), c.found[i].index) << i;
            EXPECT_FLOAT_EQ(found[i].mX, c.found[i].x0) << i;
            EXPECT_FLOAT_EQ(found[i].mY, c.found[i].y0) << i;
            EXPECT_FLOAT_EQ(found[i].mX + found[i].mWidth, c.found[i].x1) << i;
            EXPECT_FLOAT_EQ(found[i].mHeight, scale.y * walk_reference::kCell[1]) << i;
            EXPECT_EQ(found[i].mTileParameter, 7u);
        }

        std::vector<QGraphics::PredictionData> predictions;
        groups.clear();
        PredictDetailElements<Grid, Element>(
            grid, Vect2(pos.x - size.x, pos.y - size.y), Vect2(pos.x + 2 * size.x, pos.y + 2 * size.y), pos,
            Vect2(pos.x + size.x, pos.y + size.y), offset, shift, scale, predictions, groups);
        ASSERT_EQ(groups.size(), 1u);
        ASSERT_EQ(groups[0].mElements.size(), c.visible.size());
        for (size_t i = 0; i < c.visible.size(); ++i) {
            EXPECT_EQ(IndexOf(groups[0].mElements[i].mElement), c.visible[i].index) << i;
            EXPECT_FLOAT_EQ(groups[0].mElements[i].mX, c.visible[i].x0) << i;
        }
        ASSERT_EQ(predictions.size(), c.predicted.size());
        for (size_t i = 0; i < predictions.size(); ++i) {
            EXPECT_EQ(predictions[i].x, c.predicted[i].index) << i;
            EXPECT_EQ(predictions[i].y, -c.predicted[i].index) << i;
            EXPECT_EQ(predictions[i].tileKey, 1000u + unsigned(c.predicted[i].index)) << i;
            EXPECT_EQ(*predictions[i].path, "tiles/t" + std::to_string(c.predicted[i].index) + ".dds");
            EXPECT_EQ(predictions[i].z, 7);
            EXPECT_FLOAT_EQ(predictions[i].key, c.predicted[i].distance) << i;
        }
    }
}

TEST(DetailWalkTest, EveryCaseOfTheReferenceIsExercised)
{
    // The table must show inclusive edges, row visibility and predictions at all.
    size_t visible = 0, predicted = 0, empty = 0;
    for (const auto& c : walk_reference::kCases) {
        visible += c.visible.size();
        predicted += c.predicted.size();
        empty += c.found.empty();
    }
    EXPECT_GT(visible, 10u);
    EXPECT_GT(predicted, 10u);
    EXPECT_GE(empty, 1u);
}

TEST(DetailWalkTest, PlayPlaneClassificationIsOneTest)
{
    struct Case {
        float factor;
        bool playPlane, background, foreground;
    };
    const Case cases[] = {{0.0f, true, false, false},   {-0.0f, true, false, false},  {5e-7f, true, false, false},
                          {-5e-7f, true, false, false}, {1e-6f, false, true, false},  {-1e-6f, false, false, true},
                          {300.0f, false, true, false}, {-150.0f, false, false, true}};
    for (const Case& c : cases) {
        // Exactly one kind per layer, so it takes exactly one depth value.
        EXPECT_EQ(IsPlayPlane(c.factor), c.playPlane) << c.factor;
        EXPECT_EQ(IsBackgroundLayer(c.factor), c.background) << c.factor;
        EXPECT_EQ(IsForegroundLayer(c.factor), c.foreground) << c.factor;
        EXPECT_EQ(int(IsPlayPlane(c.factor)) + IsBackgroundLayer(c.factor) + IsForegroundLayer(c.factor), 1);
    }
}

}  // namespace
