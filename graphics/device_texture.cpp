#include "graphics/device_texture.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

#include "foundation/binary_stream.h"
#include "foundation/jobs.h"
#include "foundation/log.h"
#include "graphics/dds_reader.h"
#include "graphics/gl_functions.h"

int RefCount::Release()
{
    // Only the step that reaches 0 frees; further releases just count down.
    if (--mRefCount == 0) ReleaseData();
    return mRefCount;
}

void RefCount::ReleaseImmediately()
{
    --mRefCount;
}

BaseTexture::BaseTexture(unsigned mipCount, unsigned headerWord, unsigned secondWord, void* rawData)
    : mMipCount(mipCount),
      mHeaderWord(headerWord),
      mMips(mipCount ? new sMipDescription[mipCount] : nullptr),
      mSecondWord(secondWord),
      mRawData(rawData)
{
}

bool BaseTexture::SetMipDescription(unsigned index, unsigned a, unsigned b, unsigned c, PixelFormat::Type format,
                                    unsigned d)
{
    if (index >= mMipCount) return false;
    mMips[index] = sMipDescription{a, b, c, format, d};
    return true;
}

const BaseTexture::sMipDescription* BaseTexture::GetMipDescription(unsigned index) const
{
    return index < mMipCount ? &mMips[index] : nullptr;
}

void BaseTexture::sMipDescription::Serialize(BinaryWriter& out) const
{
    for (uint32_t w : {mWord0, mWord1, mWord2, uint32_t(mFormat), mWord4}) out.Write(w);
}

void BaseTexture::sMipDescription::Deserialize(BinaryReader& in)
{
    mWord0 = in.ReadUInt32();
    mWord1 = in.ReadUInt32();
    mWord2 = in.ReadUInt32();
    mFormat = PixelFormat::Type(in.ReadUInt32());
    mWord4 = in.ReadUInt32();
}

void BaseTexture::Serialize(BinaryWriter& out)
{
    out.Write(uint32_t(mMipCount));
    out.Write(uint32_t(mHeaderWord));
    for (unsigned i = 0; i < mMipCount; ++i) mMips[i].Serialize(out);
    InternalSerialize(out);
}

bool BaseTexture::Deserialize(BinaryReader& in, unsigned arg)
{
    mMips.reset();
    mMipCount = 0;
    mRawData = nullptr;
    const uint32_t count = in.ReadUInt32();
    const uint32_t header = in.ReadUInt32();
    if (in.mFailed || !in.CheckCount(count, kMipDescriptionBytes)) {
        db::Log(db::LOAD_ID, "Texture description refused: %u levels do not fit in the data", count);
        return false;
    }
    mHeaderWord = header;
    std::unique_ptr<sMipDescription[]> mips(count ? new sMipDescription[count] : nullptr);
    for (uint32_t i = 0; i < count; ++i) mips[i].Deserialize(in);
    if (in.mFailed) return false;
    mMips = std::move(mips);
    mMipCount = count;
    mRawData = const_cast<unsigned char*>(in.mCursor);
    InternalDeserialize(in, arg);
    return true;
}

HWTexture::~HWTexture()
{
    ReleaseData();
}

void HWTexture::ReleaseData()
{
    if (mGLName == 0) return;
    glBindTexture(GL_TEXTURE_2D, 0);
    glDeleteTextures(1, &mGLName);
    mGLName = 0;
}

namespace QGraphics {

uint32_t GLFormatOf(PixelFormat::Type format)
{
    static const uint32_t kFormats[] = {
        GL_COMPRESSED_RGBA_S3TC_DXT1_EXT,
        GL_COMPRESSED_RGBA_S3TC_DXT3_EXT,
        GL_COMPRESSED_RGBA_S3TC_DXT5_EXT,
        GL_RGB,
        GL_RGBA,
        GL_RGB8,
        GL_LUMINANCE16,
        GL_LUMINANCE,
    };
    return format < std::size(kFormats) ? kFormats[format] : 0;
}

HWTexture* CreateTexture(unsigned width, unsigned height, unsigned, unsigned, PixelFormat::Type format,
                         unsigned usage, eAllocationType, const char*, void** out)
{
    const GLenum glFormat = GLFormatOf(format);
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    if (usage == 1 || usage == 2) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        glTexImage2D(GL_TEXTURE_2D, 0, GLint(glFormat), GLsizei(width), GLsizei(height), 0, glFormat,
                     GL_UNSIGNED_BYTE, nullptr);
        if (usage == 2) {
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        }
    }
    if (out) *out = nullptr;
    return new HWTexture(name, width, height);
}

void ReleaseTexture(const HWTexture* texture)
{
    if (texture) const_cast<HWTexture*>(texture)->Release();
}

namespace {

// A loader thread may let go of a texture's last holder (the jobs it posted
// are freed there, and so are the animations and effects it drops).
std::mutex gHandedOverLock;
std::vector<HWTexture*> gHandedOver;
std::atomic<bool> gHaveHandedOver{false};

// Without a job system there is no other thread to hand the work to.
bool OnRenderThread()
{
    return !ThreadManager::i() || ThreadManager::IsMainThread();
}

void DeleteNow(HWTexture* texture)
{
    texture->ReleaseImmediately();
    delete texture;
}

}  // namespace

void DeleteOnRenderThread(HWTexture* texture)
{
    if (!texture) return;
    if (OnRenderThread()) {
        DeleteNow(texture);
        return;
    }
    std::lock_guard<std::mutex> hold(gHandedOverLock);
    gHandedOver.push_back(texture);
    gHaveHandedOver.store(true, std::memory_order_release);
}

void FreeHandedOverTextures()
{
    if (!gHaveHandedOver.load(std::memory_order_acquire) || !OnRenderThread()) return;
    std::vector<HWTexture*> doomed;
    {
        std::lock_guard<std::mutex> hold(gHandedOverLock);
        doomed.swap(gHandedOver);
        gHaveHandedOver.store(false, std::memory_order_relaxed);
    }
    for (HWTexture* texture : doomed) DeleteNow(texture);
}

bool create_texture_from_dds(const void* data, unsigned long size, unsigned* glName)
{
    Rendering::DdsImage image;
    if (!glName || !Rendering::ReadDds(data, size, image)) return false;
    if (*glName == 0) glGenTextures(1, glName);
    glBindTexture(GL_TEXTURE_2D, *glName);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, GLint(image.levels.size() - 1));
    // Rows of uncompressed levels are packed without padding.
    if (!image.compressed) glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < image.levels.size(); ++i) {
        const Rendering::DdsLevel& l = image.levels[i];
        if (image.compressed)
            glCompressedTexImage2D(GL_TEXTURE_2D, GLint(i), image.glFormat, GLsizei(l.width), GLsizei(l.height), 0,
                                   GLsizei(l.size), bytes + l.offset);
        else
            glTexImage2D(GL_TEXTURE_2D, GLint(i), GLint(image.internalFormat), GLsizei(l.width),
                         GLsizei(l.height), 0, image.glFormat, image.glType, bytes + l.offset);
    }
    if (!image.compressed) glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    return true;
}

}  // namespace QGraphics
