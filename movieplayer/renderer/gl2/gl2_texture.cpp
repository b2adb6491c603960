#include "movieplayer/renderer/gl2/gl2_texture.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "foundation/log.h"
#include "movieplayer/renderer/gl2/gl2_renderer.h"

namespace {

// Block-compressed internal formats (DXT1, DXT3, DXT5).
constexpr GLenum kCompressedDxt1 = 0x83F0;
constexpr GLenum kCompressedDxt3 = 0x83F2;
constexpr GLenum kCompressedDxt5 = 0x83F3;

GLenum UploadFormat(GImageBase::ImageFormat format)
{
    switch (format) {
        case GImageBase::Image_RGBA_8888:
            return GL_RGBA;
        case GImageBase::Image_RGB_888:
            return GL_RGB;
        case GImageBase::Image_A_8:
            return GL_ALPHA;
        case GImageBase::Image_DXT1:
            return kCompressedDxt1;
        case GImageBase::Image_DXT3:
            return kCompressedDxt3;
        case GImageBase::Image_DXT5:
            return kCompressedDxt5;
        default:
            return 0;
    }
}

GLenum SizedFormat(GImageBase::ImageFormat format)
{
    switch (format) {
        case GImageBase::Image_RGBA_8888:
            return GL_RGBA;
        case GImageBase::Image_RGB_888:
            return GL_RGB;
        case GImageBase::Image_A_8:
            return GL_ALPHA;
        default:
            return 0;
    }
}

int BytesPerPixel(GLenum format)
{
    switch (format) {
        case GL_RGBA:
        case GL_BGRA:
            return 4;
        case GL_RGB:
            return 3;
        case GL_ALPHA:
        case GL_LUMINANCE:
            return 1;
        default:
            return 0;
    }
}

bool IsCompressed(GImageBase::ImageFormat f)
{
    return f == GImageBase::Image_DXT1 || f == GImageBase::Image_DXT3 || f == GImageBase::Image_DXT5;
}

// Sizes a caller may ask for: every side and level count that a texture can have.
bool ValidSize(int width, int height, int mipMaps)
{
    return width >= 1 && height >= 1 && unsigned(width) <= GImageBase::MaxSide &&
           unsigned(height) <= GImageBase::MaxSide && mipMaps >= 0 && mipMaps <= 15;
}

int LevelSide(int side, int level)
{
    return std::max(1, side >> level);
}

// The level's bytes lie inside the image's data.
bool LevelInside(const GImageBase& image, const uint8_t* data, unsigned width, unsigned height)
{
    const uint64_t offset = uint64_t(data - image.pData);
    const uint64_t size = GImageBase::GetMipMapLevelSize(image.Format, width, height);
    return offset + size <= image.DataSize;
}

}  // namespace

void GL2BuildAlphaMipLevel(const uint8_t* source, int width, int height, uint8_t* dest)
{
    const int w = std::max(1, width / 2), h = std::max(1, height / 2);
    for (int y = 0; y < h; ++y) {
        const int y0 = std::min(2 * y, height - 1), y1 = std::min(2 * y + 1, height - 1);
        for (int x = 0; x < w; ++x) {
            const int x0 = std::min(2 * x, width - 1), x1 = std::min(2 * x + 1, width - 1);
            const unsigned sum =
                source[y0 * width + x0] + source[y0 * width + x1] + source[y1 * width + x0] + source[y1 * width + x1];
            dest[y * w + x] = uint8_t(sum >> 2);
        }
    }
}

// ---------------------------------------------------------------------------

void GRendererNode::InsertAfter(GRendererNode* head)
{
    pPrev = head;
    pNext = head->pNext;
    head->pNext->pPrev = this;
    head->pNext = this;
}

void GRendererNode::Unlink()
{
    if (!pNext) return;
    pPrev->pNext = pNext;
    pNext->pPrev = pPrev;
    pPrev = pNext = nullptr;
}

GL2TextureShare::GL2TextureShare()
{
    Ring.pPrev = Ring.pNext = &Ring;
}

GTextureOGL2Impl* GL2TextureShare::First()
{
    return Ring.pNext == &Ring ? nullptr : static_cast<GTextureOGL2Impl*>(Ring.pNext);
}

bool GL2TextureShare::QueueDeletion(GLuint name)
{
    std::lock_guard<std::recursive_mutex> lock(Lock);
    if (!RendererAlive) return false;
    Pending.push_back(name);
    return true;
}

std::vector<GLuint> GL2TextureShare::TakePending()
{
    std::lock_guard<std::recursive_mutex> lock(Lock);
    std::vector<GLuint> names;
    names.swap(Pending);
    return names;
}

// ---------------------------------------------------------------------------

GTextureImplNode::~GTextureImplNode() {}

void GTextureImplNode::AddChangeHandler(ChangeHandler* handler)
{
    Handlers.push_back(handler);
}

void GTextureImplNode::RemoveChangeHandler(ChangeHandler* handler)
{
    auto it = std::find(Handlers.begin(), Handlers.end(), handler);
    if (it != Handlers.end()) Handlers.erase(it);
}

void GTextureImplNode::CallHandlers(ChangeEvent event)
{
    GRenderer* renderer = GetRenderer();
    // A copy: a handler may remove itself while it is told.
    const std::vector<ChangeHandler*> handlers = Handlers;
    for (ChangeHandler* h : handlers) h->OnChange(renderer, event);
}

// ---------------------------------------------------------------------------

GTextureOGL2Impl::GTextureOGL2Impl(GRendererOGL2Impl* renderer, std::shared_ptr<GL2TextureShare> share)
    : pRenderer(renderer), pShare(std::move(share))
{
}

GTextureOGL2Impl::~GTextureOGL2Impl()
{
    // May run on any thread: no OpenGL call here. A texture still in the ring
    // hands its name to the renderer's thread; one that left it has no name.
    std::lock_guard<std::recursive_mutex> lock(pShare->Lock);
    if (IsLinked()) {
        Unlink();
        TakeNames(&pShare->Pending);
    }
    TakeNames(nullptr);
}

GRenderer* GTextureOGL2Impl::GetRenderer() const
{
    return pRenderer;
}

void GTextureOGL2Impl::FreeLevelBuffers()
{
    LevelBuffers.clear();
    LevelBuffers.shrink_to_fit();
}

void GTextureOGL2Impl::ReleaseTextureId()
{
    if (TextureId && OwnsTexture) {
        if (pRenderer)
            pShare->QueueDeletion(TextureId);
        else
            glDeleteTextures(1, &TextureId);
    }
    TextureId = 0;
    FreeLevelBuffers();
}

void GTextureOGL2Impl::RemoveFromRenderer()
{
    pRenderer = nullptr;
    // On the renderer's thread with its context: the name goes at once.
    ReleaseTextureId();
    CallHandlers(Change_RendererReleased);
    std::lock_guard<std::recursive_mutex> lock(pShare->Lock);
    Unlink();
}

void GTextureOGL2Impl::TakeNames(std::vector<GLuint>* out)
{
    if (out && TextureId && OwnsTexture) out->push_back(TextureId);
    TextureId = 0;
    for (GLuint& id : PlaneIds) {
        if (out && id) out->push_back(id);
        id = 0;
    }
}

void GTextureOGL2Impl::ForgetGLData()
{
    TakeNames(nullptr);
    FreeLevelBuffers();
    CallHandlers(Change_DataLost);
}

void GTextureOGL2Impl::DetachDying(bool queueName)
{
    Unlink();
    TakeNames(queueName ? &pShare->Pending : nullptr);
}

bool GTextureOGL2Impl::InitTexture(GImageBase* image, unsigned)
{
    if (!pRenderer) {
        db::Log(db::_UI__ID, "Movie texture: its renderer is gone; nothing uploaded\n");
        return false;
    }
    ReleaseTextureId();
    if (!image) {
        CallHandlers(Change_DataChanged);
        return true;
    }
    if (image->Format == GImageBase::Image_A_8) return InitTextureAlpha(image);

    const GLenum format = UploadFormat(image->Format);
    glEnable(GL_TEXTURE_2D);
    glGenTextures(1, &TextureId);
    glBindTexture(GL_TEXTURE_2D, TextureId);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    OwnsTexture = true;
    PixelType = GL_UNSIGNED_BYTE;
    TextureFormat = format;
    // RGB rows are padded to 4 bytes, the others are tight.
    glPixelStorei(GL_UNPACK_ALIGNMENT, image->Format == GImageBase::Image_RGB_888 ? 4 : 1);

    const GL2EntryPoints& gl = pRenderer->GetEntryPoints();
    int levels = 0;
    for (unsigned i = 0; i < image->MipMapCount; ++i) {
        unsigned w = 0, h = 0, pitch = 0;
        const uint8_t* data = image->GetMipMapLevelData(i, &w, &h, &pitch);
        if (!data) break;
        if (!LevelInside(*image, data, w, h)) {
            db::Log(db::_UI__ID, "Movie texture: mip level %u of a %ux%u image lies outside its data\n", i,
                    image->Width, image->Height);
            break;
        }
        if (IsCompressed(image->Format)) {
            if (gl.glCompressedTexImage2D)
                gl.glCompressedTexImage2D(GL_TEXTURE_2D, GLint(i), format, GLsizei(w), GLsizei(h), 0,
                                          GLsizei(GImageBase::GetMipMapLevelSize(image->Format, w, h)), data);
        } else {
            glTexImage2D(GL_TEXTURE_2D, GLint(i), GLint(format), GLsizei(w), GLsizei(h), 0, format, GL_UNSIGNED_BYTE,
                         data);
        }
        ++levels;
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, std::max(0, levels - 1));
    CallHandlers(Change_DataChanged);
    return true;
}

bool GTextureOGL2Impl::InitTextureAlpha(GImageBase* image)
{
    ReleaseTextureId();
    if (!image->pData) {
        CallHandlers(Change_DataChanged);
        return true;
    }
    int w = int(image->Width), h = int(image->Height);
    if (w < 1 || h < 1 || unsigned(w) > GImageBase::MaxSide || unsigned(h) > GImageBase::MaxSide ||
        uint64_t(image->Pitch) < uint64_t(w) ||
        uint64_t(image->Pitch) * uint64_t(h - 1) + uint64_t(w) > image->DataSize) {
        db::Log(db::_UI__ID, "Movie texture: alpha image %dx%d (pitch %u) does not fit its %u bytes\n", w, h,
                image->Pitch, image->DataSize);
        CallHandlers(Change_DataChanged);
        return false;
    }
    glEnable(GL_TEXTURE_2D);
    glGenTextures(1, &TextureId);
    glBindTexture(GL_TEXTURE_2D, TextureId);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    OwnsTexture = true;
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);

    int last = 0;
    if (image->MipMapCount > 1) {
        glPixelStorei(GL_UNPACK_ROW_LENGTH, GLint(image->Pitch));
        glTexImage2D(GL_TEXTURE_2D, 0, GL_ALPHA, w, h, 0, GL_ALPHA, GL_UNSIGNED_BYTE, image->pData);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        for (unsigned level = 1; level < image->MipMapCount; ++level) {
            unsigned lw = 0, lh = 0;
            const uint8_t* data = image->GetMipMapLevelData(level, &lw, &lh, nullptr);
            if (!data) break;
            if (!LevelInside(*image, data, lw, lh)) {
                db::Log(db::_UI__ID, "Movie texture: alpha mip level %u lies outside its image data\n", level);
                break;
            }
            glTexImage2D(GL_TEXTURE_2D, GLint(level), GL_ALPHA, GLsizei(lw), GLsizei(lh), 0, GL_ALPHA, GL_UNSIGNED_BYTE,
                         data);
            last = int(level);
        }
    } else {
        // A tight copy of level 0; smaller levels are built from it in turn.
        const size_t size = size_t(w) * size_t(h);
        std::unique_ptr<uint8_t[]> current(new (std::nothrow) uint8_t[size]);
        std::unique_ptr<uint8_t[]> next(new (std::nothrow) uint8_t[std::max<size_t>(1, size / 4 + w + h)]);
        if (!current || !next) {
            ReleaseTextureId();
            CallHandlers(Change_DataChanged);
            return false;
        }
        for (int y = 0; y < h; ++y) std::memcpy(&current[size_t(y) * w], image->GetScanline(unsigned(y)), size_t(w));
        glTexImage2D(GL_TEXTURE_2D, 0, GL_ALPHA, w, h, 0, GL_ALPHA, GL_UNSIGNED_BYTE, current.get());
        while (w > 1 || h > 1) {
            const int nw = std::max(1, w / 2), nh = std::max(1, h / 2);
            GL2BuildAlphaMipLevel(current.get(), w, h, next.get());
            ++last;
            glTexImage2D(GL_TEXTURE_2D, last, GL_ALPHA, nw, nh, 0, GL_ALPHA, GL_UNSIGNED_BYTE, next.get());
            current.swap(next);
            w = nw;
            h = nh;
        }
    }
    TextureFormat = GL_ALPHA;
    PixelType = GL_UNSIGNED_BYTE;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, last);
    CallHandlers(Change_DataChanged);
    return true;
}

bool GTextureOGL2Impl::InitTexture(int width, int height, GImageBase::ImageFormat format, int mipMaps)
{
    if (!pRenderer || !ValidSize(width, height, mipMaps)) {
        db::Log(db::_UI__ID, "Movie texture: cannot make a %dx%d texture with %d mip levels\n", width, height, mipMaps);
        return false;
    }
    ReleaseTextureId();
    const GLenum f = SizedFormat(format);
    glGenTextures(1, &TextureId);
    glBindTexture(GL_TEXTURE_2D, TextureId);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    OwnsTexture = true;
    TextureFormat = f;
    PixelType = GL_UNSIGNED_BYTE;
    for (int level = 0; level <= mipMaps; ++level)
        glTexImage2D(GL_TEXTURE_2D, level, GLint(f), LevelSide(width, level), LevelSide(height, level), 0, f,
                     GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, mipMaps);
    CallHandlers(Change_DataChanged);
    return true;
}

bool GTextureOGL2Impl::InitMappableTexture(int width, int height, GImageBase::ImageFormat format, int mipMaps)
{
    if (!InitTexture(width, height, format, mipMaps)) return false;
    Width = width;
    Height = height;
    const int bpp = BytesPerPixel(TextureFormat);
    LevelBuffers.resize(size_t(mipMaps) + 1);
    for (int level = 0; level <= mipMaps; ++level)
        LevelBuffers[size_t(level)].assign(size_t(bpp) * LevelSide(width, level) * LevelSide(height, level), 0xFF);
    CallHandlers(Change_DataChanged);
    return true;
}

int GTextureOGL2Impl::Map(int level, int count, MapRect* rects, int)
{
    if (!rects || count < 1 || level < 0 || size_t(level) >= LevelBuffers.size()) return 0;
    rects[0].Width = LevelSide(Width, level);
    rects[0].Height = LevelSide(Height, level);
    rects[0].pData = LevelBuffers[size_t(level)].data();
    rects[0].Pitch = BytesPerPixel(TextureFormat) * rects[0].Width;
    return 1;
}

bool GTextureOGL2Impl::Unmap(int level, int count, MapRect* rects, int)
{
    if (!rects || count < 1 || level < 0 || size_t(level) >= LevelBuffers.size()) return false;
    const MapRect& r = rects[0];
    if (r.Width != LevelSide(Width, level) || r.Height != LevelSide(Height, level) ||
        r.pData != LevelBuffers[size_t(level)].data()) {
        db::Log(db::_UI__ID, "Movie texture: unmapped rectangle is not level %d's buffer\n", level);
        return false;
    }
    glBindTexture(GL_TEXTURE_2D, TextureId);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, level, GLint(TextureFormat), r.Width, r.Height, 0, TextureFormat, PixelType, r.pData);
    return true;
}

bool GTextureOGL2Impl::InitTexture(GLuint name, bool ownsName)
{
    ReleaseTextureId();
    if (name) {
        TextureId = name;
        OwnsTexture = ownsName;
    }
    CallHandlers(Change_DataChanged);
    return true;
}

void GTextureOGL2Impl::Update(int level, int rectCount, const UpdateRect* rects, const GImageBase* image)
{
    if (!image || !image->pData || !rects || rectCount < 0) return;
    GLenum format = SizedFormat(image->Format);
    if (!format) format = GL_RGBA;
    glBindTexture(GL_TEXTURE_2D, TextureId);
    const unsigned b = GImageBase::GetBytesPerPixel(image->Format) ? GImageBase::GetBytesPerPixel(image->Format) : 4;
    const uint64_t tight = uint64_t(image->Width) * b;
    const uint64_t pitch = image->Pitch;

    // Rectangles that leave the image are skipped.
    auto inside = [&](const UpdateRect& r) {
        const GRect<int>& s = r.Src;
        const bool ok =
            s.Left >= 0 && s.Top >= 0 && s.Left <= s.Right && s.Top <= s.Bottom && unsigned(s.Right) <= image->Width &&
            unsigned(s.Bottom) <= image->Height &&
            (s.Bottom == s.Top || uint64_t(s.Bottom - 1) * pitch + uint64_t(s.Right) * b <= image->DataSize);
        if (!ok)
            db::Log(db::_UI__ID, "Movie texture: update rectangle (%d,%d)-(%d,%d) leaves its %ux%u image\n", s.Left,
                    s.Top, s.Right, s.Bottom, image->Width, image->Height);
        return ok;
    };
    auto source = [&](const UpdateRect& r) {
        return image->pData + uint64_t(r.Src.Top) * pitch + uint64_t(r.Src.Left) * b;
    };

    if (pitch == tight || pitch == ((tight + 3) & ~uint64_t(3))) {
        const bool padded = pitch != tight;
        glPixelStorei(GL_UNPACK_ROW_LENGTH, GLint(image->Width));
        glPixelStorei(GL_UNPACK_ALIGNMENT, padded ? 4 : 1);
        for (int i = 0; i < rectCount; ++i) {
            if (!inside(rects[i])) continue;
            const GRect<int>& s = rects[i].Src;
            glTexSubImage2D(GL_TEXTURE_2D, level, rects[i].Dest.x, rects[i].Dest.y, s.Right - s.Left, s.Bottom - s.Top,
                            format, GL_UNSIGNED_BYTE, source(rects[i]));
        }
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    } else {
        size_t largest = 0;
        for (int i = 0; i < rectCount; ++i) {
            const GRect<int>& s = rects[i].Src;
            if (s.Right > s.Left && s.Bottom > s.Top)
                largest = std::max(largest, size_t(s.Right - s.Left) * size_t(s.Bottom - s.Top));
        }
        std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[std::max<size_t>(1, largest * b)]);
        if (!buffer) return;
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        for (int i = 0; i < rectCount; ++i) {
            if (!inside(rects[i])) continue;
            const GRect<int>& s = rects[i].Src;
            const size_t row = size_t(s.Right - s.Left) * b;
            const uint8_t* src = source(rects[i]);
            for (int y = 0; y < s.Bottom - s.Top; ++y) std::memcpy(&buffer[y * row], src + size_t(y) * pitch, row);
            glTexSubImage2D(GL_TEXTURE_2D, level, rects[i].Dest.x, rects[i].Dest.y, s.Right - s.Left, s.Bottom - s.Top,
                            format, GL_UNSIGNED_BYTE, buffer.get());
        }
    }
    CallHandlers(Change_DataChanged);
}

void GTextureOGL2Impl::Bind(int stage, GRenderer::BitmapWrapMode wrap, GRenderer::BitmapSampleMode sample,
                            bool useMipmaps) const
{
    if (!pRenderer) return;
    const GL2EntryPoints& gl = pRenderer->GetEntryPoints();
    gl.glActiveTexture(GLenum(GL_TEXTURE0 + stage));
    glBindTexture(GL_TEXTURE_2D, TextureId);
    const GLint sampler = pRenderer->GetProgram(pRenderer->GetCurrentProgram()).Samplers[stage & 3];
    if (sampler >= 0) gl.glUniform1i(sampler, stage);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, sample ? GL_LINEAR : GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                    sample ? (useMipmaps ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR) : GL_NEAREST);
    const GLint w = wrap == GRenderer::Wrap_Clamp ? GL_CLAMP_TO_EDGE : GL_REPEAT;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, w);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, w);
}

// ---------------------------------------------------------------------------
// Video planes

void GTextureOGL2ImplYUV::ReleaseTextureId()
{
    for (GLuint& id : PlaneIds) {
        if (id) {
            if (pRenderer)
                pShare->QueueDeletion(id);
            else
                glDeleteTextures(1, &id);
        }
        id = 0;
    }
    PlaneBuffers.clear();
    PlaneCount = 0;
    GTextureOGL2Impl::ReleaseTextureId();
}

void GTextureOGL2ImplYUV::ForgetGLData()
{
    PlaneBuffers.clear();
    PlaneCount = 0;
    GTextureOGL2Impl::ForgetGLData();
}

bool GTextureOGL2ImplYUV::InitMappableTexture(int width, int height, GImageBase::ImageFormat format, int mipMaps)
{
    if (!pRenderer || !ValidSize(width, height, mipMaps)) return false;
    ReleaseTextureId();
    Width = width;
    Height = height;
    MipCount = mipMaps + 1;
    PlaneCount = format == GImageBase::Image_RGBA_8888 ? 4 : 3;
    GLuint* ids[4] = {&TextureId, &PlaneIds[0], &PlaneIds[1], &PlaneIds[2]};
    PlaneBuffers.assign(size_t(PlaneCount) * size_t(MipCount), {});
    for (int plane = 0; plane < PlaneCount; ++plane) {
        const bool half = plane == 1 || plane == 2;
        const int pw = half ? std::max(1, width / 2) : width, ph = half ? std::max(1, height / 2) : height;
        glGenTextures(1, ids[plane]);
        glBindTexture(GL_TEXTURE_2D, *ids[plane]);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        for (int level = 0; level < MipCount; ++level) {
            const int lw = LevelSide(pw, level), lh = LevelSide(ph, level);
            glTexImage2D(GL_TEXTURE_2D, level, GL_LUMINANCE, lw, lh, 0, GL_LUMINANCE, GL_UNSIGNED_BYTE, nullptr);
            PlaneBuffers[size_t(plane) * MipCount + level].assign(size_t(lw) * size_t(lh), 0);
        }
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, mipMaps);
    }
    OwnsTexture = true;
    TextureFormat = GL_LUMINANCE;
    CallHandlers(Change_DataChanged);
    return true;
}

int GTextureOGL2ImplYUV::Map(int level, int count, MapRect* rects, int)
{
    if (!rects || count < PlaneCount || level < 0 || level >= MipCount || PlaneCount == 0) return 0;
    for (int plane = 0; plane < PlaneCount; ++plane) {
        const bool half = plane == 1 || plane == 2;
        const int pw = half ? std::max(1, Width / 2) : Width, ph = half ? std::max(1, Height / 2) : Height;
        MapRect& r = rects[plane];
        r.Width = LevelSide(pw, level);
        r.Height = LevelSide(ph, level);
        r.pData = PlaneBuffers[size_t(plane) * MipCount + level].data();
        r.Pitch = r.Width;
    }
    return PlaneCount;
}

bool GTextureOGL2ImplYUV::Unmap(int level, int count, MapRect* rects, int)
{
    if (!rects || count < PlaneCount || level < 0 || level >= MipCount || PlaneCount == 0) return false;
    const GLuint ids[4] = {TextureId, PlaneIds[0], PlaneIds[1], PlaneIds[2]};
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    for (int plane = 0; plane < PlaneCount; ++plane) {
        const std::vector<uint8_t>& buffer = PlaneBuffers[size_t(plane) * MipCount + level];
        if (rects[plane].pData != buffer.data()) return false;
        glBindTexture(GL_TEXTURE_2D, ids[plane]);
        glTexImage2D(GL_TEXTURE_2D, level, GL_LUMINANCE, rects[plane].Width, rects[plane].Height, 0, GL_LUMINANCE,
                     GL_UNSIGNED_BYTE, buffer.data());
    }
    return true;
}

void GTextureOGL2ImplYUV::Bind(int, GRenderer::BitmapWrapMode, GRenderer::BitmapSampleMode, bool) const
{
    if (!pRenderer) return;
    const GL2EntryPoints& gl = pRenderer->GetEntryPoints();
    const GRendererOGL2Impl::ProgramRecord& p = pRenderer->GetProgram(pRenderer->GetCurrentProgram());
    const GLuint ids[4] = {TextureId, PlaneIds[0], PlaneIds[1], PlaneIds[2]};
    for (int plane = 0; plane < PlaneCount; ++plane) {
        gl.glActiveTexture(GLenum(GL_TEXTURE0 + plane));
        glBindTexture(GL_TEXTURE_2D, ids[plane]);
        if (p.Samplers[plane] >= 0) gl.glUniform1i(p.Samplers[plane], plane);
    }
    gl.glActiveTexture(GL_TEXTURE0);
}
