#include "movieplayer/renderer/renderer.h"

#include "movieplayer/kernel/num_format.h"
#include "movieplayer/kernel/resize_image.h"

const GRenderer::Cxform GRenderer::Cxform::Identity;

void GRenderer::Cxform::SetIdentity()
{
    for (auto& row : M) {
        row[0] = 1.0f;
        row[1] = 0.0f;
    }
}

void GRenderer::Cxform::Concatenate(const Cxform& other)
{
    // The addends use the multipliers from before the call.
    for (int i = 0; i < 4; ++i) {
        M[i][1] = M[i][0] * other.M[i][1] + M[i][1];
        M[i][0] = M[i][0] * other.M[i][0];
    }
}

namespace {

// Clamps to 0..255 (a NaN gives 255) and truncates toward zero.
unsigned TransformChannel(unsigned c, float mult, float add)
{
    float v = float(c) * mult + add;
    if (!(v < 255.0f))
        v = 255.0f;
    else if (v < 0.0f)
        v = 0.0f;
    return unsigned(v);
}

}  // namespace

GColor GRenderer::Cxform::Transform(GColor in) const
{
    return GColor(TransformChannel(in.GetRed(), M[R][0], M[R][1]), TransformChannel(in.GetGreen(), M[G][0], M[G][1]),
                  TransformChannel(in.GetBlue(), M[B][0], M[B][1]), TransformChannel(in.GetAlpha(), M[A][0], M[A][1]));
}

bool GRenderer::Cxform::IsIdentity() const
{
    for (const auto& row : M)
        if (!(row[0] == 1.0f && row[1] == 0.0f)) return false;
    return true;
}

bool GRenderer::Cxform::operator==(const Cxform& other) const
{
    for (int i = 0; i < 4; ++i)
        if (M[i][0] != other.M[i][0] || M[i][1] != other.M[i][1]) return false;
    return true;
}

unsigned GRenderer::Cxform::Format(char* buffer) const
{
    return G_Format(GMsgFormat::Sink(buffer, 512),
                    "    *         +\n| {0:4.4} {1:4.4}|\n| {2:4.4} {3:4.4}|\n| {4:4.4} {5:4.4}|\n| {6:4.4} {7:4.4}|\n",
                    double(M[0][0]), double(M[0][1]), double(M[1][0]), double(M[1][1]), double(M[2][0]),
                    double(M[2][1]), double(M[3][0]), double(M[3][1]));
}

void GRenderer::ResizeImage(uint8_t* dest, int destWidth, int destHeight, int destPitch, const uint8_t* source,
                            int sourceWidth, int sourceHeight, int sourcePitch, ResizeImageType type)
{
    if (destWidth < 1 || destHeight < 1 || sourceWidth < 1 || sourceHeight < 1) return;
    GResizeImageType layout = GResizeRgbToRgb;
    switch (type) {
        case ResizeRgbaToRgba:
            layout = GResizeRgbaToRgba;
            break;
        case ResizeRgbToRgba:
            layout = GResizeRgbToRgba;
            break;
        case ResizeGray:
            layout = GResizeGray;
            break;
        default:
            break;
    }
    GResizeImageBilinear(dest, destWidth, destHeight, destPitch, source, sourceWidth, sourceHeight, sourcePitch,
                         layout);
}
