#include "presentation/camera_view.h"

#include <gtest/gtest.h>

#include "fx/graphics_port.h"
#include "graphics/matrices.h"

namespace {

Vect3 Apply(const Mat4& m, Vect3 p)
{
    return Vect3(m(0, 0) * p.x + m(0, 1) * p.y + m(0, 2) * p.z + m(0, 3),
                 m(1, 0) * p.x + m(1, 1) * p.y + m(1, 2) * p.z + m(1, 3),
                 m(2, 0) * p.x + m(2, 1) * p.y + m(2, 2) * p.z + m(2, 3));
}

TEST(CameraViewTest, UploadTransformMapsTheCentreToTheOriginAndTheViewToTheTarget)
{
    QGraphics::ResetMatrixStacks();
    const CameraView view(Vect2(100, 200), Vect2(640, 360));
    view.UploadTransform(1280.0f, 720.0f);
    const Mat4& m = *QGraphics::GetMatrix(QGraphics::View);
    struct Case {
        Vect2 world;
        Vect3 screen;
    };
    const Case cases[] = {
        {{420, 380}, {0, 0, -1}},        // centre
        {{100, 200}, {-640, -360, -1}},  // lower-left corner
        {{740, 560}, {640, 360, -1}},    // upper-right corner
    };
    for (const Case& c : cases) {
        const Vect3 p = Apply(m, Vect3(c.world.x, c.world.y, 0.0f));
        EXPECT_FLOAT_EQ(p.x, c.screen.x) << c.world.x;
        EXPECT_FLOAT_EQ(p.y, c.screen.y) << c.world.y;
        EXPECT_FLOAT_EQ(p.z, c.screen.z);
    }
    QGraphics::ResetMatrixStacks();
}

TEST(CameraViewTest, TheRenderersPortUploadsTheSameViewTransform)
{
    const CameraView views[] = {CameraView(Vect2(100, 200), Vect2(640, 360)),
                                CameraView(Vect2(-3.5f, 1e4f), Vect2(1.25f, 7.0f)),
                                CameraView(Vect2(0, 0), Vect2(1280, 720))};
    for (const CameraView& view : views) {
        QGraphics::ResetMatrixStacks();
        view.UploadTransform(1280.0f, 720.0f);
        const Mat4 camera = *QGraphics::GetMatrix(QGraphics::View);
        QGraphics::ResetMatrixStacks();
        // The device port itself (the shared one is headless without a window).
        Rendering::MakeObservedGraphics(nullptr)->UploadViewTransform(view.m_position, view.m_size, 1280.0f, 720.0f);
        const Mat4& port = *QGraphics::GetMatrix(QGraphics::View);
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) EXPECT_EQ(port(r, c), camera(r, c)) << r << ", " << c;
    }
    QGraphics::ResetMatrixStacks();
}

TEST(CameraViewTest, EmptyMeansEveryFieldWithinAMillionthOfZero)
{
    struct Case {
        CameraView view;
        bool empty;
    };
    const Case cases[] = {
        {CameraView(), true},
        {CameraView(Vect2(5e-7f, -5e-7f), Vect2(0, 5e-7f)), true},
        {CameraView(Vect2(2e-6f, 0), Vect2(0, 0)), false},
        {CameraView(Vect2(0, 0), Vect2(0, -2e-6f)), false},
        {CameraView(Vect2(0, 0), Vect2(1280, 720)), false},
    };
    for (const Case& c : cases) EXPECT_EQ(c.view.IsEmpty(), c.empty) << c.view.m_position.x << " " << c.view.m_size.y;
}

}  // namespace
