// Arbitrary outlines into the FreeType outline conversion. The first byte
// gives the contour count, the second the hinted size; then each contour
// end is one byte (ends may fall or leave the points), and the rest is
// points of nine bytes: a tag byte and two 32-bit coordinates in 26.6.
// Whatever the outline, the conversion ends without leaving its arrays, and
// a shape it accepts holds only paths that walk to their end.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/mp_fuzz_log.h"
#include "fuzz/mp_fuzz_support.h"
#include "movieplayer/fonts/ft2_helper.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    mpfuzz::StartMemorySystem();
    if (size < 2) return 0;
    const unsigned contours = data[0] % 8;
    const uint8_t hinted = data[1];
    size_t pos = 2;
    if (size - pos < contours) return 0;
    std::vector<short> ends;
    for (unsigned i = 0; i < contours; ++i) ends.push_back(short(int8_t(data[pos++])));
    std::vector<FT_Vector> points;
    std::vector<unsigned char> tags;
    while (size - pos >= 9 && points.size() < 120) {
        int32_t x, y;
        std::memcpy(&x, data + pos + 1, 4);
        std::memcpy(&y, data + pos + 5, 4);
        tags.push_back(data[pos]);
        points.push_back({FT_Pos(x), FT_Pos(y)});
        pos += 9;
    }
    GMvFTOutline outline;
    outline.ContourCount = short(ends.size());
    outline.PointCount = short(points.size());
    outline.pPoints = points.data();
    outline.pTags = tags.data();
    outline.pContours = ends.data();

    GMvGlyphShapeFT2* shape = GMvFT2Helper::CreateShape(242, hinted);
    if (GMvFT2Helper::decomposeGlyphOutline(outline, shape, 1024)) {
        GMvShapeBase::PathsIterator* it = shape->GetPathsIterator();
        GMvShapeBase::PathsIterator::StateInfo info;
        unsigned starts = 0;
        while (it->GetNext(&info)) starts += info.St == GMvShapeBase::PathsIterator::State_PathStart;
        it->Release();
        if (starts == 0 || starts > contours) __builtin_trap();
    }
    GMvFT2Helper::ReleaseShape(shape);
    return 0;
}
