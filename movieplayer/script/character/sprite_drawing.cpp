// Script drawing into a clip: the sprite's drawing operations and the
// MovieClip methods behind them. Script numbers are pixels; the context gets
// twips.
#include "movieplayer/script/character/sprite_drawing.h"

#include <cmath>
#include <cstring>

#include "movieplayer/script/as_array_object.h"
#include "movieplayer/script/as_class_table.h"
#include "movieplayer/script/as_global_context.h"
#include "movieplayer/script/character/sprite.h"
#include "movieplayer/style/gradient.h"

// ---- sprite operations ----

GMvDrawingContext* GMvSprite::MakeDrawingContext()
{
    if (!pDrawingContext) {
        // On the clip's heap, the movie's, with the paths drawn into it, so
        // that the movie's memory limit counts what scripts draw.
        GMemoryHeap* heap = GMemoryHeap::GetAllocHeap(this);
        pDrawingContext = GPtr<GMvDrawingContext>::Adopt(new (heap ? heap : GMemory::pGlobalHeap) GMvDrawingContext());
    }
    return pDrawingContext.GetPtr();
}

bool GMvSprite::AcquirePath(bool newShape)
{
    SetDirtyFlag();
    InvalidateHitResult();
    GMvDrawingContext* drawing = MakeDrawingContext();
    return drawing && drawing->AcquirePath(newShape);
}

void GMvSprite::MoveTo(float x, float y)
{
    AcquirePath(false);
    if (GMvDrawingContext* drawing = GetDrawingContext()) drawing->MoveTo(x * 20.0f, y * 20.0f);
}

void GMvSprite::LineTo(float x, float y)
{
    GMvDrawingContext* drawing = MakeDrawingContext();
    if (!drawing) return;
    InvalidateHitResult();
    drawing->LineTo(x * 20.0f, y * 20.0f);
}

void GMvSprite::CurveTo(float cx, float cy, float ax, float ay)
{
    GMvDrawingContext* drawing = MakeDrawingContext();
    if (!drawing) return;
    InvalidateHitResult();
    drawing->CurveTo(cx * 20.0f, cy * 20.0f, ax * 20.0f, ay * 20.0f);
}

void GMvSprite::BeginFill(uint32_t rgba)
{
    AcquirePath(true);
    if (GMvDrawingContext* drawing = GetDrawingContext()) drawing->SetFill(rgba);
}

GMvFillStyle* GMvSprite::BeginFill()
{
    AcquirePath(true);
    GMvDrawingContext* drawing = GetDrawingContext();
    return drawing ? drawing->SetNewFill() : nullptr;
}

void GMvSprite::BeginBitmapFill(uint8_t fillType, GMvImageResource* image, const GMatrix2D& matrix)
{
    AcquirePath(true);
    if (GMvDrawingContext* drawing = GetDrawingContext()) drawing->SetBitmapFill(fillType, image, matrix);
}

GMvFillStyle* GMvSprite::CreateLineComplexFill()
{
    AcquirePath(true);
    GMvDrawingContext* drawing = GetDrawingContext();
    return drawing ? drawing->CreateLineComplexFill() : nullptr;
}

void GMvSprite::SetNoFill()
{
    AcquirePath(true);
    if (GMvDrawingContext* drawing = GetDrawingContext()) drawing->SetNoFill();
}

void GMvSprite::EndFill()
{
    AcquirePath(true);
    if (GMvDrawingContext* drawing = GetDrawingContext()) drawing->ResetFill();
}

void GMvSprite::SetLineStyle(float thicknessPixels, uint32_t rgba, bool pixelHinting, unsigned scaling,
                             unsigned caps, unsigned joints, float miterLimit)
{
    GMvDrawingContext* drawing = MakeDrawingContext();
    if (!drawing) return;
    if ((rgba >> 24) == 0) {
        if (drawing->NoLine()) return;
        AcquirePath(false);
        drawing->SetNoLine();
        return;
    }
    const float twips = thicknessPixels > 0 ? thicknessPixels * 20.0f : 1.0f;
    if (drawing->SameLineStyle(twips, rgba, pixelHinting, scaling, caps, joints, miterLimit)) return;
    AcquirePath(false);
    drawing->SetLineStyle(twips, rgba, pixelHinting, scaling, caps, joints, miterLimit);
}

void GMvSprite::SetNoLine()
{
    GMvDrawingContext* drawing = MakeDrawingContext();
    if (!drawing || drawing->NoLine()) return;
    AcquirePath(false);
    drawing->SetNoLine();
}

void GMvSprite::Clear()
{
    if (pDrawingContext) pDrawingContext->Clear();
    InvalidateHitResult();
    SetDirtyFlag();
}

// ---- the MovieClip methods ----

namespace {

// A script number as a float without the undefined conversion of values
// beyond the float range.
float DrawingFloat(double v)
{
    if (std::isnan(v)) return std::nanf("");
    if (v > 3.0e38) return INFINITY;
    if (v < -3.0e38) return -INFINITY;
    return float(v);
}

bool ArgEquals(const GASFnCall& fn, int i, const char* text)
{
    if (i >= fn.NArgs) return false;
    const GASString s = GMv_MovieClipArg(fn, i).ToString(fn.Env);
    return std::strcmp(s.ToCStr(), text) == 0;
}

GASArrayObject* ArrayArg(const GASFnCall& fn, int i)
{
    GASObject* o = GMv_MovieClipArg(fn, i).ToObject(fn.Env);
    return o && o->GetObjectType() == GASObjectInterface::Object_Array ? static_cast<GASArrayObject*>(o) : nullptr;
}

GASValue ElementOrUndefined(const GASArrayObject* a, int i)
{
    const GASValue* v = a->ElementAt(i);
    return v ? *v : GASValue();
}

// An object's member as a number, or the default when it has none.
double MemberNumber(const GASFnCall& fn, GASObject* o, const char* name, double def, bool raw)
{
    GASValue v;
    const GASString key = fn.Env->CreateString(name);
    const bool found = raw ? o->GetMemberRaw(fn.Env->GetSC(), key, &v) : o->GetMember(fn.Env, key, &v);
    return found ? v.ToNumber(fn.Env) : def;
}

// The matrix argument of gradients and bitmap fills: a Matrix object's six
// members (translation in pixels), a box description, or raw a/b/d/e/g/h.
GMatrix2D MatrixArg(const GASFnCall& fn, int i, bool allowBox)
{
    GMatrix2D m;
    if (i >= fn.NArgs || !fn.Env) return m;
    const GASValue& arg = GMv_MovieClipArg(fn, i);
    if (!arg.IsObject()) return m;
    GASObject* o = arg.ToObject(fn.Env);
    if (!o) return m;
    if (o->GetObjectType() == GASObjectInterface::Object_Matrix) {
        m.M[0][0] = DrawingFloat(MemberNumber(fn, o, "a", 1, false));
        m.M[1][0] = DrawingFloat(MemberNumber(fn, o, "b", 0, false));
        m.M[0][1] = DrawingFloat(MemberNumber(fn, o, "c", 0, false));
        m.M[1][1] = DrawingFloat(MemberNumber(fn, o, "d", 1, false));
        m.M[0][2] = DrawingFloat(MemberNumber(fn, o, "tx", 0, false));
        m.M[1][2] = DrawingFloat(MemberNumber(fn, o, "ty", 0, false));
        return m;
    }
    if (!allowBox) return m;
    constexpr double k = 0.0006103515625;  // 1 / 1638.4: the gradient square is 32768 twips wide
    GASValue type;
    if (o->GetMemberRaw(fn.Env->GetSC(), fn.Env->CreateString("matrixType"), &type) &&
        std::strcmp(type.ToString(fn.Env).ToCStr(), "box") == 0) {
        const double x = MemberNumber(fn, o, "x", 0, true), y = MemberNumber(fn, o, "y", 0, true);
        const double w = MemberNumber(fn, o, "w", 100, true), h = MemberNumber(fn, o, "h", 100, true);
        const double r = MemberNumber(fn, o, "r", 0, true);
        m.M[0][0] = DrawingFloat(w * k * std::cos(r));
        m.M[0][1] = DrawingFloat(-w * k * std::sin(r));
        m.M[0][2] = DrawingFloat(x + w / 2);
        m.M[1][0] = DrawingFloat(h * k * std::sin(r));
        m.M[1][1] = DrawingFloat(h * k * std::cos(r));
        m.M[1][2] = DrawingFloat(y + h / 2);
        return m;
    }
    struct Entry {
        const char* Name;
        int Row, Col;
        bool Scaled;
    };
    static const Entry entries[] = {{"a", 0, 0, true}, {"b", 1, 0, true}, {"d", 0, 1, true},
                                    {"e", 1, 1, true}, {"g", 0, 2, false}, {"h", 1, 2, false}};
    for (const Entry& e : entries) {
        GASValue v;
        if (!o->GetMemberRaw(fn.Env->GetSC(), fn.Env->CreateString(e.Name), &v)) continue;
        const double n = v.ToNumber(fn.Env);
        m.M[e.Row][e.Col] = DrawingFloat(e.Scaled ? n * k : n);
    }
    return m;
}

}  // namespace

uint8_t GMv_DrawingByte(float v)
{
    if (std::isnan(v)) return 255;
    if (v <= 0) return 0;
    if (v >= 255) return 255;
    return uint8_t(v);
}

uint8_t GMv_DrawingAlpha(double percent)
{
    return GMv_DrawingByte(DrawingFloat(percent) * 255.0f / 100.0f);
}

void GMv_SpriteMoveTo(const GASFnCall& fn)
{
    GMvSprite* clip = GMv_MovieClipMethodTarget(fn);
    if (!clip || fn.NArgs < 2) return;
    clip->MoveTo(DrawingFloat(GMv_MovieClipArg(fn, 0).ToNumber(fn.Env)), DrawingFloat(GMv_MovieClipArg(fn, 1).ToNumber(fn.Env)));
}

void GMv_SpriteLineTo(const GASFnCall& fn)
{
    GMvSprite* clip = GMv_MovieClipMethodTarget(fn);
    if (!clip || fn.NArgs < 2) return;
    clip->LineTo(DrawingFloat(GMv_MovieClipArg(fn, 0).ToNumber(fn.Env)), DrawingFloat(GMv_MovieClipArg(fn, 1).ToNumber(fn.Env)));
}

void GMv_SpriteCurveTo(const GASFnCall& fn)
{
    GMvSprite* clip = GMv_MovieClipMethodTarget(fn);
    if (!clip || fn.NArgs < 4) return;
    float v[4];
    for (int i = 0; i < 4; ++i) v[i] = DrawingFloat(GMv_MovieClipArg(fn, i).ToNumber(fn.Env));
    clip->CurveTo(v[0], v[1], v[2], v[3]);
}

void GMv_SpriteBeginFill(const GASFnCall& fn)
{
    GMvSprite* clip = GMv_MovieClipMethodTarget(fn);
    if (!clip) return;
    if (fn.NArgs < 1) {
        clip->SetNoFill();
        return;
    }
    uint32_t rgba = GMv_MovieClipArg(fn, 0).ToUInt32(fn.Env) & 0xFFFFFFu;
    const uint32_t alpha = fn.NArgs >= 2 ? GMv_DrawingAlpha(GMv_MovieClipArg(fn, 1).ToNumber(fn.Env)) : 0xFFu;
    rgba |= alpha << 24;
    clip->BeginFill(rgba);
}

void GMv_SpriteEndFill(const GASFnCall& fn)
{
    if (GMvSprite* clip = GMv_MovieClipMethodTarget(fn)) clip->EndFill();
}

void GMv_SpriteClear(const GASFnCall& fn)
{
    if (GMvSprite* clip = GMv_MovieClipMethodTarget(fn)) clip->Clear();
}

void GMv_SpriteLineStyle(const GASFnCall& fn)
{
    GMvSprite* clip = GMv_MovieClipMethodTarget(fn);
    if (!clip) return;
    if (fn.NArgs < 1) {
        clip->SetNoLine();
        return;
    }
    const float thickness = DrawingFloat(GMv_MovieClipArg(fn, 0).ToNumber(fn.Env));
    uint32_t rgba = fn.NArgs >= 2 ? (GMv_MovieClipArg(fn, 1).ToUInt32(fn.Env) | 0xFF000000u) : 0xFF000000u;
    if (fn.NArgs >= 3) rgba = (rgba & 0xFFFFFFu) | (uint32_t(GMv_DrawingAlpha(GMv_MovieClipArg(fn, 2).ToNumber(fn.Env))) << 24);
    const bool hinting = fn.NArgs >= 4 && GMv_MovieClipArg(fn, 3).ToBool(fn.Env);
    unsigned scaling = GMvDrawingContext::Scaling_Normal;
    if (ArgEquals(fn, 4, "none"))
        scaling = GMvDrawingContext::Scaling_None;
    else if (ArgEquals(fn, 4, "vertical"))
        scaling = GMvDrawingContext::Scaling_Vertical;
    else if (ArgEquals(fn, 4, "horizontal"))
        scaling = GMvDrawingContext::Scaling_Horizontal;
    unsigned caps = GMvDrawingContext::Caps_Round;
    if (ArgEquals(fn, 5, "none"))
        caps = GMvDrawingContext::Caps_None;
    else if (ArgEquals(fn, 5, "square"))
        caps = GMvDrawingContext::Caps_Square;
    unsigned joints = GMvDrawingContext::Joints_Round;
    if (ArgEquals(fn, 6, "miter"))
        joints = GMvDrawingContext::Joints_Miter;
    else if (ArgEquals(fn, 6, "bevel"))
        joints = GMvDrawingContext::Joints_Bevel;
    float miter = 3.0f;
    if (fn.NArgs >= 8) {
        const float m = DrawingFloat(GMv_MovieClipArg(fn, 7).ToNumber(fn.Env));
        // NaN keeps the default so that repeated calls stay one style.
        if (!std::isnan(m)) miter = m < 1.0f ? 1.0f : (m > 255.0f ? 255.0f : m);
    }
    clip->SetLineStyle(thickness, rgba, hinting, scaling, caps, joints, miter);
}

void GMv_SpriteCreateGradient(const GASFnCall& fn, GMvFillStyle* fill)
{
    if (!fill || fn.NArgs < 5 || !fn.Env) return;
    GASArrayObject* colors = ArrayArg(fn, 1);
    GASArrayObject* alphas = ArrayArg(fn, 2);
    GASArrayObject* ratios = ArrayArg(fn, 3);
    if (!colors || !alphas || !ratios) return;
    const int count = colors->GetElementCount();
    if (count == 0 || alphas->GetElementCount() != count || ratios->GetElementCount() != count) return;
    // The record count is stored in 16 bits and records are filled for every
    // element: cap before allocating.
    const uint16_t n = uint16_t(count > int(GMv_MaxGradientRecords) ? GMv_MaxGradientRecords : unsigned(count));

    const GMatrix2D matrix = MatrixArg(fn, 4, true);
    if (fn.NArgs >= 6) (void)GMv_MovieClipArg(fn, 5).ToString(fn.Env);  // the spread method is read, not used
    const bool linearRGB = ArgEquals(fn, 6, "linearRGB");
    float focal = 0.0f;
    if (fn.NArgs >= 8) {
        const float f = DrawingFloat(GMv_MovieClipArg(fn, 7).ToNumber(fn.Env));
        focal = std::isnan(f) ? 0.0f : (f < -1.0f ? -1.0f : (f > 1.0f ? 1.0f : f));
    }
    uint8_t type = 0x10;
    if (ArgEquals(fn, 0, "radial")) type = focal != 0.0f ? 0x13 : 0x12;

    // Where the fill is, so that the movie's memory limit counts it.
    GMemoryHeap* heap = GMemoryHeap::GetAllocHeap(fill);
    GMvGradientData* data = new (heap ? heap : GMemory::pGlobalHeap) GMvGradientData(type, n, linearRGB);
    if (!data) return;
    if (!data->HasRecords()) {
        data->Release();
        return;
    }
    data->SetFocalRatio(focal);
    for (int i = 0; i < int(n); ++i) {
        const uint32_t rgb = ElementOrUndefined(colors, i).ToUInt32(fn.Env) & 0xFFFFFFu;
        const uint32_t alpha = GMv_DrawingAlpha(ElementOrUndefined(alphas, i).ToNumber(fn.Env));
        GMvGradientRecord& rec = (*data)[unsigned(i)];
        rec.Color = GColor(rgb | (alpha << 24));
        rec.Ratio = GMv_DrawingByte(DrawingFloat(ElementOrUndefined(ratios, i).ToNumber(fn.Env)));
    }
    fill->SetGradientFill(type, data, matrix);
    data->Release();
}

void GMv_SpriteBeginGradientFill(const GASFnCall& fn)
{
    GMvSprite* clip = GMv_MovieClipMethodTarget(fn);
    if (!clip) return;
    GMv_SpriteCreateGradient(fn, clip->BeginFill());
}

void GMv_SpriteLineGradientStyle(const GASFnCall& fn)
{
    GMvSprite* clip = GMv_MovieClipMethodTarget(fn);
    if (!clip) return;
    GMv_SpriteCreateGradient(fn, clip->CreateLineComplexFill());
}

GMvImageResource* GMv_BitmapDataImage(GASEnvironment* env, GASObject* bitmap)
{
    if (!env || !bitmap || bitmap->GetObjectType() != GASObjectInterface::Object_BitmapData) return nullptr;
    const GASScriptClassTable* classes = env->GetGC() ? env->GetGC()->GetClassTable() : nullptr;
    return classes && classes->GetBitmapImage ? classes->GetBitmapImage(bitmap) : nullptr;
}

void GMv_SpriteBeginBitmapFill(const GASFnCall& fn)
{
    GMvSprite* clip = GMv_MovieClipMethodTarget(fn);
    if (!clip || fn.NArgs < 1 || !fn.Env) return;
    GMvImageResource* image = GMv_BitmapDataImage(fn.Env, GMv_MovieClipArg(fn, 0).ToObject(fn.Env));
    if (!image) return;
    const GMatrix2D matrix = MatrixArg(fn, 1, false);
    const bool repeat = fn.NArgs < 3 || GMv_MovieClipArg(fn, 2).ToBool(fn.Env);
    const bool smoothing = fn.NArgs >= 4 && GMv_MovieClipArg(fn, 3).ToBool(fn.Env);
    const uint8_t type = uint8_t((smoothing ? 0x40 : 0x42) + (repeat ? 0 : 1));
    clip->BeginBitmapFill(type, image, matrix);
}
