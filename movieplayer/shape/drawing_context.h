#pragma once

// Vector drawing by script: the calls of a clip's drawing methods become a
// shape with styles and packed paths, displayed, bounded and hit-tested like
// any other shape. Coordinates and widths arrive in twips and are truncated
// to whole twips so that the packer keeps compact integer edges. Text
// highlights and underlines draw through the same context.

#include <cstdint>

#include "movieplayer/display/display_context.h"
#include "movieplayer/kernel/matrix2d.h"
#include "movieplayer/kernel/refcount.h"
#include "movieplayer/renderer/renderer.h"
#include "movieplayer/shape/shape.h"
#include "movieplayer/style/fill_style.h"
#include "movieplayer/vector/path_data.h"

class GMvCharacter;
class GMvImageResource;

class GMvDrawingContext : public GRefCountBaseNTS<GMvDrawingContext, 322> {
public:
    // Line style values as lineStyle's texts map them.
    enum LineScaling : unsigned { Scaling_Normal = 0, Scaling_Horizontal = 2, Scaling_Vertical = 4, Scaling_None = 6 };
    enum LineCaps : unsigned { Caps_Round = 0, Caps_None = 0x40, Caps_Square = 0x80 };
    enum LineJoints : unsigned { Joints_Round = 0, Joints_Bevel = 0x10, Joints_Miter = 0x20 };
    // Bitmap fill types.
    enum : uint8_t {
        Fill_RepeatSmoothed = 0x40,
        Fill_ClippedSmoothed = 0x41,
        Fill_Repeat = 0x42,
        Fill_Clipped = 0x43,
    };
    // Widths are kept in 16 bits of twips; wider lines clamp.
    static constexpr float MaxLineWidthTwips = 65535.0f;

    GMvDrawingContext();
    virtual ~GMvDrawingContext();
    GMvDrawingContext(const GMvDrawingContext&) = delete;
    GMvDrawingContext& operator=(const GMvDrawingContext&) = delete;

    // Twips, truncated toward zero (NaN as 0, far values clamped so that
    // edge deltas stay in 32 bits).
    void MoveTo(float x, float y);
    void LineTo(float x, float y);
    void CurveTo(float cx, float cy, float ax, float ay);

    // Closes a filled path and files it into the shape; newShape makes the
    // next filed path start a new layer. False when there was nothing to file.
    bool AcquirePath(bool newShape);
    // Files the edges drawn so far as they are (text drawing).
    void AddPath();

    // Fills: solid (1-based index of the appended style), a fresh style for
    // the caller to turn into a gradient, a bitmap fill, none.
    unsigned SetFill(uint32_t rgba);
    GMvFillStyle* SetNewFill();
    GMvFillStyle* SetBitmapFill(uint8_t fillType, GMvImageResource* image, const GMatrix2D& matrix);
    void ResetFill();
    void SetNoFill() { ResetFill(); }
    bool IsSolidFill(uint32_t rgba) const;

    // Lines: width in twips; scaling, caps and joints as the enums above.
    void SetLineStyle(float widthTwips, uint32_t rgba, bool pixelHinting, unsigned scaling, unsigned caps,
                      unsigned joints, float miterLimit);
    bool SameLineStyle(float widthTwips, uint32_t rgba, bool pixelHinting, unsigned scaling, unsigned caps,
                       unsigned joints, float miterLimit) const;
    void SetNoLine();
    bool NoLine() const;
    // The current line's own fill for gradient strokes.
    GMvFillStyle* CreateLineComplexFill();

    void SetNonZeroFill(bool nonZero);
    // A new empty shape; the current styles stay.
    void Clear();

    // Drawing, bounds and hit tests file the current path first (bounds and
    // hit tests with a new layer after it).
    void Display(GMvDisplayContext& context, const GMatrix2D& matrix, const GRenderer::Cxform& cxform,
                 GRenderer::BlendType blend, bool isMask);
    // Empty (all zero) when nothing is drawn.
    GRect<float> GetBounds() const;
    bool DefPointTestLocal(const GPoint<float>& p, bool testShape, const GMvCharacter* owner) const;

    GMvShapeWithStyles* GetShape() const { return pShape; }
    const GMvPathPacker& GetPacker() const { return Packer; }
    const GMvLineStyle& GetCurrentLineStyle() const { return CurrentLine; }
    bool IsNewShapeRequested() const { return NewShapeRequest; }

    // Whole twips from a float the way the packer needs them.
    static int32_t ToTwipsInt(float v);

private:
    void NewShape();
    void PackInto(GMvPathPacker& packer);

    GMvShapeWithStyles* pShape = nullptr;  // one reference
    GMvPathPacker Packer;
    GMvFillStyle CurrentFill;
    GMvLineStyle CurrentLine;
    bool NewShapeRequest = false;
    bool FreshLineStyle = false;
};
