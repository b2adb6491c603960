#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "graphics/gl_functions.h"
#include "movieplayer/renderer/renderer.h"

class GRendererOGL2Impl;
class GTextureOGL2Impl;

// A texture's place in its renderer's texture ring.
struct GRendererNode {
    GRendererNode* pPrev = nullptr;
    GRendererNode* pNext = nullptr;

    bool IsLinked() const { return pNext != nullptr; }
    void InsertAfter(GRendererNode* head);
    void Unlink();
};

// What a renderer shares with its textures and outlives it while a texture
// holds it: the ring of live textures and the OpenGL names waiting for the
// renderer's thread to delete them. One recursive mutex guards both, so a
// texture released on another thread never reads a renderer that is going.
class GL2TextureShare {
public:
    GL2TextureShare();
    GL2TextureShare(const GL2TextureShare&) = delete;
    GL2TextureShare& operator=(const GL2TextureShare&) = delete;

    std::recursive_mutex Lock;
    GRendererNode Ring;           // head; Ring.pNext is the first texture
    std::vector<GLuint> Pending;  // names to delete on the renderer's thread
    bool RendererAlive = true;    // cleared when the renderer is destroyed

    GTextureOGL2Impl* First();
    // Appends under the lock; false (nothing kept) once the renderer is gone.
    bool QueueDeletion(GLuint name);
    // Moves the pending names out under the lock.
    std::vector<GLuint> TakePending();
};

class GTextureImplNode : public GTexture, public GRendererNode {
public:
    ~GTextureImplNode() override;

    void* GetUserData() const override { return pUserData; }
    void SetUserData(void* data) override { pUserData = data; }
    void AddChangeHandler(ChangeHandler* handler) override;
    void RemoveChangeHandler(ChangeHandler* handler) override;

    void CallHandlers(ChangeEvent event);

protected:
    void* pUserData = nullptr;
    std::vector<ChangeHandler*> Handlers;
};

class GTextureOGL : public GTextureImplNode {
public:
    using GTextureImplNode::InitTexture;
    // Adopts an OpenGL name; the texture deletes it only when it owns it.
    virtual bool InitTexture(GLuint name, bool ownsName) = 0;
    virtual GLuint GetGLTexture() const = 0;
};

class GTextureOGL2Impl : public GTextureOGL {
public:
    GTextureOGL2Impl(GRendererOGL2Impl* renderer, std::shared_ptr<GL2TextureShare> share);
    ~GTextureOGL2Impl() override;

    bool InitTexture(GImageBase* image, unsigned usage) override;
    bool InitTexture(int width, int height, GImageBase::ImageFormat format, int mipMaps) override;
    bool InitTexture(GLuint name, bool ownsName) override;
    void Update(int level, int rectCount, const UpdateRect* rects, const GImageBase* image) override;
    bool InitMappableTexture(int width, int height, GImageBase::ImageFormat format, int mipMaps) override;
    int Map(int level, int count, MapRect* rects, int flags) override;
    bool Unmap(int level, int count, MapRect* rects, int flags) override;
    GRenderer* GetRenderer() const override;
    bool IsDataValid() const override { return TextureId != 0; }
    GLuint GetGLTexture() const override { return TextureId; }

    virtual void ReleaseTextureId();
    // 0 for a plain texture; 1 video planes, 2 with an alpha plane.
    virtual int IsYUVTexture() const { return 0; }
    virtual void Bind(int stage, GRenderer::BitmapWrapMode wrap, GRenderer::BitmapSampleMode sample,
                      bool useMipmaps) const;

    GLenum GetTextureFormat() const { return TextureFormat; }

    // Called by the renderer on its thread: the texture loses its name and
    // renderer, its handlers hear event 2. The caller holds a reference.
    void RemoveFromRenderer();
    // Called by the renderer when its context was lost: the name is dead and
    // forgotten without an OpenGL call; the handlers hear event 1.
    virtual void ForgetGLData();
    // Moves every OpenGL name the texture owns into out (null: forgets them).
    // Not virtual: it is also called on a texture being destroyed elsewhere.
    void TakeNames(std::vector<GLuint>* out);
    // Called by the renderer under the share's lock for a texture whose last
    // reference is gone while it is still in the ring: it leaves the ring and
    // its name is queued for deletion (or, after a lost context, forgotten).
    void DetachDying(bool queueName);

protected:
    bool InitTextureAlpha(GImageBase* image);
    void FreeLevelBuffers();

    GRendererOGL2Impl* pRenderer;
    std::shared_ptr<GL2TextureShare> pShare;
    GLuint TextureId = 0;
    GLenum TextureFormat = 0;
    GLenum PixelType = GL_UNSIGNED_BYTE;
    bool OwnsTexture = false;
    int Width = 0, Height = 0;
    std::vector<std::vector<uint8_t>> LevelBuffers;
    // Video textures only: U, V and alpha planes (the Y plane is TextureId).
    GLuint PlaneIds[3] = {0, 0, 0};
};

// Video planes; nothing in the game creates one, programs 5 to 8 draw it.
class GTextureOGL2ImplYUV : public GTextureOGL2Impl {
public:
    using GTextureOGL2Impl::GTextureOGL2Impl;

    bool InitTexture(GImageBase*, unsigned) override { return false; }
    bool InitTexture(int, int, GImageBase::ImageFormat, int) override { return false; }
    bool InitTexture(GLuint, bool) override { return false; }
    void Update(int, int, const UpdateRect*, const GImageBase*) override {}
    bool InitMappableTexture(int width, int height, GImageBase::ImageFormat format, int mipMaps) override;
    int Map(int level, int count, MapRect* rects, int flags) override;
    bool Unmap(int level, int count, MapRect* rects, int flags) override;
    bool IsDataValid() const override { return TextureId != 0; }
    void ReleaseTextureId() override;
    int IsYUVTexture() const override { return PlaneIds[2] ? 2 : 1; }
    void Bind(int stage, GRenderer::BitmapWrapMode wrap, GRenderer::BitmapSampleMode sample,
              bool useMipmaps) const override;
    virtual bool InitTextureFromFile(const char*, int, int) { return false; }

    void ForgetGLData() override;

private:
    int PlaneCount = 0;
    int MipCount = 0;
    std::vector<std::vector<uint8_t>> PlaneBuffers;  // plane-major, then level
};

// One level of an alpha mip chain: each texel is the mean (rounded down) of
// the 2 x 2 block below it, with coordinates past an odd edge clamped to it.
// The destination holds max(1, w / 2) x max(1, h / 2) bytes.
void GL2BuildAlphaMipLevel(const uint8_t* source, int width, int height, uint8_t* dest);
