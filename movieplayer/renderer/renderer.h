#pragma once

#include <atomic>
#include <cstdint>

#include "movieplayer/kernel/gcolor.h"
#include "movieplayer/kernel/gimage.h"
#include "movieplayer/kernel/matrix2d.h"
#include "movieplayer/kernel/refcount.h"

class GStatBag;
class GTexture;

// The visible area that the host gives a movie, in pixels, y from the top.
struct GViewport {
    enum ViewFlags : unsigned {
        View_RenderTextureAlpha = 0x1,  // not flipped vertically: rendering into a texture
        View_AlphaComposite = 0x2,      // colour and alpha blend factors chosen separately
        View_UseScissorRect = 0x4,
    };

    int SurfaceWidth = 0, SurfaceHeight = 0;
    int ViewLeft = 0, ViewTop = 0, ViewWidth = 0, ViewHeight = 0;
    int ClipLeft = 0, ClipTop = 0, ClipWidth = 0, ClipHeight = 0;
    float ViewScale = 1.0f;
    float PixelAspect = 1.0f;
    unsigned ViewFlags = 0;
};

// Everything a movie draws goes through a renderer: matrices, colour
// transforms, blend modes, styles and masks are set on it, then vertex and
// index data are drawn as triangle lists, line strips or textured rectangles.
class GRenderer : public GRefCountBase<GRenderer, 65> {
public:
    enum BlendType : int32_t {
        Blend_None = 0,
        Blend_Normal = 1,
        Blend_Layer = 2,
        Blend_Multiply = 3,
        Blend_Screen = 4,
        Blend_Lighten = 5,
        Blend_Darken = 6,
        Blend_Difference = 7,
        Blend_Add = 8,
        Blend_Subtract = 9,
        Blend_Invert = 10,
        Blend_Alpha = 11,
        Blend_Erase = 12,
        Blend_Overlay = 13,
        Blend_HardLight = 14,
    };
    enum VertexFormat : int32_t {
        Vertex_None = 0,
        Vertex_XY16i = 1,
        Vertex_XY32f = 2,
        Vertex_XY16iC32 = 3,
        Vertex_XY16iCF32 = 4,
    };
    enum IndexFormat : int32_t { Index_None = 0, Index_16 = 1, Index_32 = 2 };
    enum BitmapWrapMode : int32_t { Wrap_Repeat = 0, Wrap_Clamp = 1 };
    enum BitmapSampleMode : int32_t { Sample_Point = 0, Sample_Linear = 1 };
    // Chosen by the edge anti-aliasing mesh generator; read by the renderer.
    enum GouraudFillType : int32_t {
        Fill_VertexColor = 0,
        Fill_Texture = 1,
        Fill_TextureColor = 2,
        Fill_Textures = 3,
    };
    enum SubmitMaskMode : int32_t { Mask_Clear = 0, Mask_Increment = 1, Mask_Decrement = 2 };
    enum CachedDataType : int32_t { Cached_Vertex = 1, Cached_Index = 2 };
    enum ResizeImageType : int32_t {
        ResizeRgbToRgb = 0,
        ResizeRgbaToRgba = 1,
        ResizeRgbToRgba = 2,
        ResizeGray = 3,
    };

    // Four rows (red, green, blue, alpha) of multiplier and addend; addends
    // are in colour units of 0..255.
    class Cxform {
    public:
        enum { R = 0, G = 1, B = 2, A = 3 };
        float M[4][2];

        static const Cxform Identity;

        Cxform() { SetIdentity(); }
        void SetIdentity();
        // Applies other first, then this one.
        void Concatenate(const Cxform& other);
        GColor Transform(GColor in) const;
        bool IsIdentity() const;
        bool operator==(const Cxform& other) const;
        bool operator!=(const Cxform& other) const { return !(*this == other); }
        // Writes the rows; buffer holds at least 512 bytes.
        unsigned Format(char* buffer) const;
    };

    struct FillTexture {
        GTexture* pTexture = nullptr;  // not owned
        GMatrix2D TextureMatrix;       // vertex coordinates to texture coordinates in 0..1
        BitmapWrapMode WrapMode = Wrap_Repeat;
        BitmapSampleMode SampleMode = Sample_Point;
    };

    struct BitmapDesc {
        GRect<float> Coords;
        GRect<float> TextureCoords;
        GColor Color;
    };

    // Bits of RenderCaps::CapBits that the player reads.
    enum CapBit : uint32_t {
        // Gouraud-shaded fills without textures are drawn: edge anti-aliasing.
        Cap_FillGouraud = 0x100,
        // Gouraud-shaded fills with textures too: anti-aliased gradient and
        // bitmap fills.
        Cap_FillGouraudTex = 0x200,
        // A per-vertex alpha factor must be kept: where the factor vertex
        // format is missing, edge anti-aliasing gives way, not the factor.
        Cap_KeepAlphaFactor = 0x1000,
        // Either bit: the renderer may lose texture data, so caches listen
        // for its events.
        Cap_CanLoseData = 0x60000,
    };

    struct RenderCaps {
        uint32_t CapBits = 0;
        uint32_t VertexFormats = 0;  // bit n: VertexFormat n accepted
        uint32_t BlendModes = 0;     // bit n: BlendType n honoured
        uint32_t MaxTextureSize = 0;
    };

    struct Stats {
        uint32_t Triangles = 0;
        uint32_t Lines = 0;
        uint32_t Primitives = 0;
        uint32_t Masks = 0;
    };

    // A renderer's copy of data owned by a mesh set or mesh. The handle means
    // something only while pRenderer is set; the owner releases the copy
    // through that renderer when its data changes or goes.
    struct CachedData {
        GRenderer* pRenderer = nullptr;
        void* hData = nullptr;
    };

    struct CacheProvider {
        CachedData* pCache = nullptr;
        bool DataTaken = false;  // set by a renderer that kept its own copy
    };

    // Per-clip data pushed around the drawing of its children; the movie
    // player's renderer ignores it.
    struct UserData {
        enum DataFlags : uint8_t { Data_String = 0x1, Data_Float = 0x2 };
        const char* pString = nullptr;
        float* pFloat = nullptr;
        float* pMatrix = nullptr;
        unsigned MatrixSize = 0;
        uint8_t Flags = 0;
    };

    class EventHandler {
    public:
        virtual ~EventHandler() {}
        virtual void OnEvent(GRenderer*, int /*eventType*/) {}
    };

    ~GRenderer() override {}

    virtual bool GetRenderCaps(RenderCaps* caps) = 0;
    virtual GTexture* CreateTexture() = 0;
    virtual GTexture* CreateTextureYUV() = 0;

    virtual void BeginFrame() {}
    virtual void EndFrame() {}
    virtual void BeginDisplay(GColor background, const GViewport& viewport, float x0, float x1, float y0, float y1) = 0;
    virtual void EndDisplay() = 0;

    virtual void SetMatrix(const GMatrix2D& m) = 0;
    virtual void SetUserMatrix(const GMatrix2D& m) = 0;
    virtual void SetCxform(const Cxform& cx) = 0;
    virtual void PushBlendMode(BlendType mode) = 0;
    virtual void PopBlendMode() = 0;
    virtual void PushUserData(UserData*) {}
    virtual void PopUserData() {}

    virtual void SetVertexData(const void* vertices, int count, VertexFormat format, CacheProvider* cache) = 0;
    virtual void SetIndexData(const void* indices, int count, IndexFormat format, CacheProvider* cache) = 0;
    virtual void ReleaseCachedData(CachedData* data, CachedDataType type) = 0;

    virtual void DrawIndexedTriList(int baseVertexIndex, int minVertexIndex, int numVertices, int startIndex,
                                    int triangleCount) = 0;
    virtual void DrawLineStrip(int baseVertexIndex, int lineCount) = 0;

    virtual void LineStyleDisable() = 0;
    virtual void LineStyleColor(GColor color) = 0;
    virtual void FillStyleDisable() = 0;
    virtual void FillStyleColor(GColor color) = 0;
    virtual void FillStyleBitmap(const FillTexture* fill) = 0;
    virtual void FillStyleGouraud(GouraudFillType type, const FillTexture* texture0, const FillTexture* texture1,
                                  const FillTexture* texture2) = 0;

    virtual void DrawBitmaps(BitmapDesc* bitmaps, int listSize, int startIndex, int count, const GTexture* texture,
                             const GMatrix2D& m, CacheProvider* cache) = 0;

    virtual void BeginSubmitMask(SubmitMaskMode mode) = 0;
    virtual void EndSubmitMask() = 0;
    virtual void DisableMask() = 0;

    virtual void GetRenderStats(Stats* stats, bool resetStats) = 0;
    virtual void GetStats(GStatBag* bag, bool reset) = 0;
    virtual void ReleaseResources() = 0;

    // The base keeps no handlers: the movie player's renderer raises no events.
    virtual bool AddEventHandler(EventHandler*) { return false; }
    virtual void RemoveEventHandler(EventHandler*) {}

    // Bilinear resampling between the pixel layouts of the type (any other
    // value counts as RGB to RGB); nothing is written when a side is below 1.
    static void ResizeImage(uint8_t* dest, int destWidth, int destHeight, int destPitch, const uint8_t* source,
                            int sourceWidth, int sourceHeight, int sourcePitch, ResizeImageType type);
};

// The renderer over an OpenGL context, told when the context comes and goes.
class GRendererOGL : public GRenderer {
public:
    enum DisplayStatus : int32_t { DisplayStatus_Ok = 0, DisplayStatus_NoModeSet = 1 };

    // A new OpenGL 2 renderer with one reference, not yet bound to a context;
    // null when it cannot be allocated. Defined by the movieplayer_gl2 library.
    static GRendererOGL* CreateRenderer();

    // Binds to the current context: entry points, programs.
    virtual bool SetDependentVideoMode() = 0;
    // The context is going away or was lost.
    virtual bool ResetVideoMode() = 0;
    virtual DisplayStatus CheckDisplayStatus() const = 0;
};

// A texture made by a renderer. The count is atomic so that references may be
// dropped on any thread; at zero the texture deletes itself.
class GTexture : public GNewOverrideBase<65> {
public:
    // Texture change events.
    enum ChangeEvent : int32_t { Change_DataChanged = 0, Change_DataLost = 1, Change_RendererReleased = 2 };

    class ChangeHandler {
    public:
        virtual ~ChangeHandler() {}
        virtual void OnChange(GRenderer*, ChangeEvent) {}
        virtual bool Recreate(GRenderer*) { return false; }
    };

    struct UpdateRect {
        GPoint<int> Dest;
        GRect<int> Src;
    };

    struct MapRect {
        int Width = 0;
        int Height = 0;
        uint8_t* pData = nullptr;
        int Pitch = 0;
    };

    GTexture() = default;
    GTexture(const GTexture&) = delete;
    GTexture& operator=(const GTexture&) = delete;
    virtual ~GTexture() {}

    void AddRef() { RefCount.fetch_add(1, std::memory_order_relaxed); }
    void Release()
    {
        if (RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
    }
    int GetRefCount() const { return RefCount.load(std::memory_order_relaxed); }
    // Takes a reference only while the count is not zero: false for a texture
    // whose last reference is already gone (it is being destroyed).
    bool AddRefNotZero()
    {
        int32_t n = RefCount.load(std::memory_order_relaxed);
        while (n != 0)
            if (RefCount.compare_exchange_weak(n, n + 1, std::memory_order_acq_rel, std::memory_order_relaxed))
                return true;
        return false;
    }

    virtual bool InitTexture(GImageBase* image, unsigned usage) = 0;
    virtual bool InitTexture(int width, int height, GImageBase::ImageFormat format, int mipMaps) = 0;
    virtual void Update(int level, int rectCount, const UpdateRect* rects, const GImageBase* image) = 0;
    virtual bool InitMappableTexture(int width, int height, GImageBase::ImageFormat format, int mipMaps) = 0;
    virtual int Map(int level, int count, MapRect* rects, int flags) = 0;
    virtual bool Unmap(int level, int count, MapRect* rects, int flags) = 0;
    virtual GRenderer* GetRenderer() const = 0;
    virtual bool IsDataValid() const = 0;
    virtual void* GetUserData() const = 0;
    virtual void SetUserData(void* data) = 0;
    virtual void AddChangeHandler(ChangeHandler* handler) = 0;
    virtual void RemoveChangeHandler(ChangeHandler* handler) = 0;

private:
    std::atomic<int32_t> RefCount{1};
};
