#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "graphics/gl_functions.h"
#include "movieplayer/renderer/gl2/gl2_texture.h"
#include "movieplayer/renderer/renderer.h"

// Looks an OpenGL entry point up by name; null when the context lacks it.
using GL2ProcLookup = std::function<void*(const char* name)>;

// The entry points newer than OpenGL 1.1, loaded from the current context.
struct GL2EntryPoints {
    // Not every GL header declares these two pointer types.
    using PFNGLMULTITEXCOORD4FVPROC = void(APIENTRY*)(GLenum target, const GLfloat* v);
    using PFNGLCLIENTACTIVETEXTUREPROC = void(APIENTRY*)(GLenum texture);

    static constexpr int Count = 34;

    PFNGLBLENDEQUATIONPROC glBlendEquation = nullptr;
    PFNGLBLENDFUNCSEPARATEPROC glBlendFuncSeparate = nullptr;
    PFNGLDRAWRANGEELEMENTSPROC glDrawRangeElements = nullptr;
    PFNGLMULTITEXCOORD4FVPROC glMultiTexCoord4fv = nullptr;
    PFNGLACTIVETEXTUREPROC glActiveTexture = nullptr;
    PFNGLCLIENTACTIVETEXTUREPROC glClientActiveTexture = nullptr;
    PFNGLENABLEVERTEXATTRIBARRAYPROC glEnableVertexAttribArray = nullptr;
    PFNGLDISABLEVERTEXATTRIBARRAYPROC glDisableVertexAttribArray = nullptr;
    PFNGLVERTEXATTRIBPOINTERPROC glVertexAttribPointer = nullptr;
    PFNGLVERTEXATTRIB4FPROC glVertexAttrib4f = nullptr;
    PFNGLDELETESHADERPROC glDeleteShader = nullptr;
    PFNGLDELETEPROGRAMPROC glDeleteProgram = nullptr;
    PFNGLCREATESHADERPROC glCreateShader = nullptr;
    PFNGLSHADERSOURCEPROC glShaderSource = nullptr;
    PFNGLCOMPILESHADERPROC glCompileShader = nullptr;
    PFNGLCREATEPROGRAMPROC glCreateProgram = nullptr;
    PFNGLATTACHSHADERPROC glAttachShader = nullptr;
    PFNGLLINKPROGRAMPROC glLinkProgram = nullptr;
    PFNGLUSEPROGRAMPROC glUseProgram = nullptr;
    PFNGLGETSHADERINFOLOGPROC glGetShaderInfoLog = nullptr;
    PFNGLGETPROGRAMINFOLOGPROC glGetProgramInfoLog = nullptr;
    PFNGLGETATTRIBLOCATIONPROC glGetAttribLocation = nullptr;
    PFNGLGETUNIFORMLOCATIONPROC glGetUniformLocation = nullptr;
    PFNGLBINDATTRIBLOCATIONPROC glBindAttribLocation = nullptr;
    PFNGLUNIFORM1IPROC glUniform1i = nullptr;
    PFNGLUNIFORM4FPROC glUniform4f = nullptr;
    PFNGLUNIFORM4FVPROC glUniform4fv = nullptr;
    PFNGLGETSHADERIVPROC glGetShaderiv = nullptr;
    PFNGLGETPROGRAMIVPROC glGetProgramiv = nullptr;
    PFNGLGENBUFFERSARBPROC glGenBuffersARB = nullptr;
    PFNGLDELETEBUFFERSARBPROC glDeleteBuffersARB = nullptr;
    PFNGLBINDBUFFERARBPROC glBindBufferARB = nullptr;
    PFNGLBUFFERDATAARBPROC glBufferDataARB = nullptr;
    PFNGLCOMPRESSEDTEXIMAGE2DPROC glCompressedTexImage2D = nullptr;

    // Loads every entry in order; false when one that is called unchecked is missing.
    bool Load(const GL2ProcLookup& lookup);
};

// The movie player's renderer over an OpenGL 2 context: 18 GLSL programs,
// solid, bitmap and blended fills, a blend-mode stack, indexed triangle
// lists, line strips, batched textured rectangles and stencil masks.
class GRendererOGL2Impl : public GRendererOGL {
public:
    enum FillMode : int32_t { Fill_Disabled = 0, Fill_Color = 1, Fill_Bitmap = 2, Fill_Gouraud = 3 };
    static constexpr int ProgramCount = 18;
    static constexpr int BitmapBatchVertices = 288;

    struct FillRecord {
        FillMode Mode = Fill_Disabled;
        GouraudFillType GouraudType = Fill_VertexColor;
        GColor Color;
        FillTexture Texture1;
        FillTexture Texture2;
        Cxform BitmapCxform;
    };

    struct ProgramRecord {
        GLuint Program = 0;
        GLint Mvp = -1, TexGen = -1, CxAdd = -1, CxMul = -1;
        GLint Samplers[4] = {-1, -1, -1, -1};
        GLint Pos = -1, Color = -1, Factor = -1, Tc0 = -1;
    };

    struct BitmapVertex {
        float x, y, z, w, u, v;
        uint32_t Color;
    };
    static_assert(sizeof(BitmapVertex) == 28, "the bitmap vertex stride is 28 bytes");

    // What the renderer is built with: where entry points come from and the
    // fragment sources (index = program type, 1..18; null: the standard ones).
    struct Options {
        GL2ProcLookup Lookup;
        const char* const* FragmentSources = nullptr;
    };

    GRendererOGL2Impl();
    explicit GRendererOGL2Impl(Options options);
    ~GRendererOGL2Impl() override;

    // GRendererOGL
    bool SetDependentVideoMode() override;
    bool ResetVideoMode() override;
    DisplayStatus CheckDisplayStatus() const override;

    // GRenderer
    bool GetRenderCaps(RenderCaps* caps) override;
    GTexture* CreateTexture() override;
    GTexture* CreateTextureYUV() override;
    void BeginDisplay(GColor background, const GViewport& viewport, float x0, float x1, float y0, float y1) override;
    void EndDisplay() override;
    void SetMatrix(const GMatrix2D& m) override { CurrentMatrix = m; }
    void SetUserMatrix(const GMatrix2D& m) override { UserMatrix = m; }
    void SetCxform(const Cxform& cx) override { CurrentCxform = cx; }
    void PushBlendMode(BlendType mode) override;
    void PopBlendMode() override;
    void SetVertexData(const void* vertices, int count, VertexFormat format, CacheProvider* cache) override;
    void SetIndexData(const void* indices, int count, IndexFormat format, CacheProvider* cache) override;
    void ReleaseCachedData(CachedData* data, CachedDataType type) override;
    void DrawIndexedTriList(int baseVertexIndex, int minVertexIndex, int numVertices, int startIndex,
                            int triangleCount) override;
    void DrawLineStrip(int baseVertexIndex, int lineCount) override;
    void LineStyleDisable() override;
    void LineStyleColor(GColor color) override;
    void FillStyleDisable() override;
    void FillStyleColor(GColor color) override;
    void FillStyleBitmap(const FillTexture* fill) override;
    void FillStyleGouraud(GouraudFillType type, const FillTexture* texture0, const FillTexture* texture1,
                          const FillTexture* texture2) override;
    void DrawBitmaps(BitmapDesc* bitmaps, int listSize, int startIndex, int count, const GTexture* texture,
                     const GMatrix2D& m, CacheProvider* cache) override;
    void BeginSubmitMask(SubmitMaskMode mode) override;
    void EndSubmitMask() override;
    void DisableMask() override;
    void GetRenderStats(Stats* stats, bool resetStats) override;
    void GetStats(GStatBag*, bool) override {}
    void ReleaseResources() override;

    // While the game plays its end-credits video no triangle list is drawn in
    // a display (the game's UI video player sets this; see ui/movie_player_widget.h).
    void SetEndCreditsRunning(bool running) { EndCreditsRunning = running; }
    bool IsEndCreditsRunning() const { return EndCreditsRunning; }

    // Read by the textures and by tests.
    const GL2EntryPoints& GetEntryPoints() const { return GL; }
    const ProgramRecord& GetProgram(int type) const { return Programs[type]; }
    int GetCurrentProgram() const { return CurrentProgram; }
    BlendType GetCurrentBlendType() const { return CurrentBlend; }
    const std::vector<BlendType>& GetBlendStack() const { return BlendStack; }
    const FillRecord& GetFillRecord() const { return Fill; }
    const FillRecord& GetLineRecord() const { return Line; }
    int GetStencilCounter() const { return StencilCounter; }
    // Names waiting for deletion at the next end of display.
    size_t GetPendingDeletionCount() const;

    static const char* const* StandardFragmentSources();

private:
    virtual void SetPixelShader(int type);
    virtual void ApplyPShaderCxform(const Cxform& cx) const;
    virtual GLuint InitShader(GLenum type, const char* source);
    virtual bool InitShaders();
    virtual void ReleaseShaders();
    virtual void ApplyFillTexture(const FillTexture& fill, int stage);

    void ApplyBlendMode(BlendType type);
    void SetupFillProgram(const FillRecord& record);
    void LoadMvp(const GMatrix2D& shapeMatrix);
    void DeletePendingTextures();
    void WithdrawTextures();
    bool BlendMultiplies() const { return CurrentBlend == Blend_Multiply || CurrentBlend == Blend_Darken; }

    Options Opts;
    bool SetupDone = false;
    bool AlphaComposite = false;
    float DisplayWidth = 0.0f, DisplayHeight = 0.0f;
    GMatrix2D ViewportMatrix, UserMatrix, CurrentMatrix;
    Cxform CurrentCxform;
    std::shared_ptr<GL2TextureShare> Share;
    Stats RenderStats;
    const void* pVertexData = nullptr;
    const void* pIndexData = nullptr;
    VertexFormat VertexFmt = Vertex_None;
    GLenum IndexType = GL_UNSIGNED_SHORT;
    int StencilCounter = 0;
    bool DrawingMask = false;
    BlendType CurrentBlend = Blend_None;
    std::vector<BlendType> BlendStack;
    BitmapVertex BitmapVertices[BitmapBatchVertices];
    ProgramRecord Programs[ProgramCount + 1];
    int CurrentProgram = 0;
    GL2EntryPoints GL;
    bool UseBuffers = false;
    FillRecord Fill;
    FillRecord Line;
    bool FirstDrawCall = true;
    bool EndCreditsRunning = false;
};
