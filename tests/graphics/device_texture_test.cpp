// Device textures against a recording GL table.
#include <gtest/gtest.h>

#include "dds_fixtures.h"
#include "foundation/binary_stream.h"
#include "graphics/device_texture.h"
#include "log_capture.h"
#include "recording_gl.h"

namespace {

using gfxtest::GLCall;
using gfxtest::RecordingGL;

TEST(HWTexture, ReleaseToZeroFreesTheNameOnce)
{
    RecordingGL gl;
    HWTexture* t = QGraphics::CreateTexture(4, 4, 0, 0, PixelFormat::RGBA, 0, ALLOC_TYPE_MAX, "t", nullptr);
    const GLuint name = t->GetGLName();
    ASSERT_NE(name, 0u);
    gl.mCalls.clear();
    EXPECT_EQ(t->Release(), 0);
    EXPECT_EQ(t->GetGLName(), 0u);
    EXPECT_EQ(gl.mCalls, (std::vector<GLCall>{{"glBindTexture", {GL_TEXTURE_2D, 0}}, {"glDeleteTextures", {1, name}}}));
    gl.mCalls.clear();
    EXPECT_EQ(t->Release(), -1);
    EXPECT_TRUE(gl.mCalls.empty());
    delete t;  // nothing left to free
    EXPECT_TRUE(gl.mCalls.empty());

    // Owners that delete outright: ReleaseImmediately counts down, the destructor frees.
    HWTexture* u = QGraphics::CreateTexture(4, 4, 0, 0, PixelFormat::RGBA, 0, ALLOC_TYPE_MAX, "u", nullptr);
    gl.mCalls.clear();
    u->ReleaseImmediately();
    EXPECT_EQ(u->GetRefCount(), 0);
    EXPECT_TRUE(gl.mCalls.empty());
    delete u;
    EXPECT_EQ(gl.Names(), (std::vector<std::string>{"glBindTexture", "glDeleteTextures"}));

    // The shared form goes through Release.
    HWTexture* v = QGraphics::CreateTexture(4, 4, 0, 0, PixelFormat::RGBA, 0, ALLOC_TYPE_MAX, "v", nullptr);
    QGraphics::ReleaseTexture(v);
    EXPECT_EQ(v->GetGLName(), 0u);
    delete v;
}

TEST(HWTexture, CreateTextureByUsage)
{
    struct Case {
        unsigned usage;
        PixelFormat::Type format;
        std::vector<GLCall> after;  // calls after the name is generated and bound
    };
    const long long rgba = GL_RGBA, tex = GL_TEXTURE_2D;
    const std::vector<GLCall> storage = {{"glTexParameteri", {tex, GL_TEXTURE_BASE_LEVEL, 0}},
                                         {"glTexParameteri", {tex, GL_TEXTURE_MAX_LEVEL, 0}},
                                         {"glTexImage2D", {tex, 0, rgba, 16, 8, 0, rgba, GL_UNSIGNED_BYTE, 0}}};
    std::vector<GLCall> clamped = storage;
    clamped.push_back({"glTexParameteri", {tex, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE}});
    clamped.push_back({"glTexParameteri", {tex, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE}});
    const std::vector<GLCall> unknownFormat = {
        {"glTexParameteri", {tex, GL_TEXTURE_BASE_LEVEL, 0}},
        {"glTexParameteri", {tex, GL_TEXTURE_MAX_LEVEL, 0}},
        {"glTexImage2D", {tex, 0, 0, 16, 8, 0, 0, GL_UNSIGNED_BYTE, 0}}};
    const Case cases[] = {
        {0, PixelFormat::RGBA, {}},
        {1, PixelFormat::RGBA, storage},
        {2, PixelFormat::RGBA, clamped},
        {7, PixelFormat::RGBA, {}},
        {1, PixelFormat::Type(8), unknownFormat},
    };
    for (const Case& c : cases) {
        RecordingGL gl;
        void* out = &gl;
        HWTexture* t = QGraphics::CreateTexture(16, 8, 3, 4, c.format, c.usage, ALLOC_TYPE_MAX, "t", &out);
        EXPECT_EQ(out, nullptr);
        ASSERT_EQ(t->GetGLName(), 1u);
        EXPECT_EQ(t->GetWidth(), 16u);
        EXPECT_EQ(t->GetHeight(), 8u);
        EXPECT_EQ(t->GetRefCount(), 1);
        EXPECT_EQ(t->GetMipCount(), 0u);
        std::vector<GLCall> expected = {{"glGenTextures", {1}}, {"glBindTexture", {tex, 1}}};
        expected.insert(expected.end(), c.after.begin(), c.after.end());
        EXPECT_EQ(gl.mCalls, expected) << "usage " << c.usage;
        delete t;
    }
}

TEST(HWTexture, FormatTable)
{
    const unsigned expected[] = {33777, 33778, 33779, 6407, 6408, 32849, 32834, 6409, 0, 0};
    for (unsigned i = 0; i < 10; ++i) EXPECT_EQ(QGraphics::GLFormatOf(PixelFormat::Type(i)), expected[i]) << i;
}

TEST(HWTexture, DdsUploadCallsPerLevel)
{
    RecordingGL gl;
    std::vector<uint8_t> file = gfxtest::ReadFixture("dxt5_256.dds");
    unsigned name = 0;
    ASSERT_TRUE(QGraphics::create_texture_from_dds(file.data(), file.size(), &name));
    std::vector<long long> sizes;
    for (const GLCall& c : gl.mCalls)
        if (c.name == "glCompressedTexImage2D") sizes.push_back(c.args[6]);
    EXPECT_EQ(sizes, (std::vector<long long>{65536, 16384, 4096, 1024, 256, 64, 16, 16, 16}));
    EXPECT_EQ(gl.mCalls[3], (GLCall{"glTexParameteri", {GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 8}}));

    // An existing name is uploaded into, not replaced.
    gl.mCalls.clear();
    std::vector<uint8_t> bgr = gfxtest::ReadFixture("bgr_5x3.dds");
    ASSERT_TRUE(QGraphics::create_texture_from_dds(bgr.data(), bgr.size(), &name));
    EXPECT_EQ(name, 1u);
    EXPECT_EQ(gl.mCalls[0], (GLCall{"glBindTexture", {GL_TEXTURE_2D, 1}}));
    std::vector<GLCall> images;
    for (const GLCall& c : gl.mCalls)
        if (c.name == "glTexImage2D" || c.name == "glPixelStorei") images.push_back(c);
    EXPECT_EQ(images, (std::vector<GLCall>{
                          {"glPixelStorei", {GL_UNPACK_ALIGNMENT, 1}},
                          {"glTexImage2D", {GL_TEXTURE_2D, 0, GL_RGB, 5, 3, 0, GL_BGR, GL_UNSIGNED_BYTE, 1}},
                          {"glTexImage2D", {GL_TEXTURE_2D, 1, GL_RGB, 2, 1, 0, GL_BGR, GL_UNSIGNED_BYTE, 1}},
                          {"glTexImage2D", {GL_TEXTURE_2D, 2, GL_RGB, 1, 1, 0, GL_BGR, GL_UNSIGNED_BYTE, 1}},
                          {"glPixelStorei", {GL_UNPACK_ALIGNMENT, 4}},
                      }));

    // A refused file makes no GL call at all.
    gl.mCalls.clear();
    unsigned none = 0;
    gfxtest::LogCapture log(db::LOAD_ID);
    EXPECT_FALSE(QGraphics::create_texture_from_dds(bgr.data(), bgr.size() - 1, &none));
    EXPECT_EQ(none, 0u);
    EXPECT_TRUE(gl.mCalls.empty());
    EXPECT_EQ(log.Count("refused"), 1);
}

// A base texture with a recorded tail, so the subclass hooks can be seen.
class TestTexture : public BaseTexture {
public:
    using BaseTexture::BaseTexture;
    void ReleaseData() override {}
    void InternalSerialize(BinaryWriter& out) override { out.Write(uint32_t(0xABCD)); }
    void InternalDeserialize(BinaryReader& in, unsigned arg) override
    {
        mTail = in.ReadUInt32();
        mArg = arg;
    }
    uint32_t mTail = 0;
    unsigned mArg = 0;
};

TEST(BaseTexture, SerialisedFormRoundTrips)
{
    TestTexture t(3, 0x11223344, 7, nullptr);
    EXPECT_TRUE(t.SetMipDescription(0, 1, 2, 3, PixelFormat::DXT5, 4));
    EXPECT_TRUE(t.SetMipDescription(2, 5, 6, 7, PixelFormat::L8, 8));
    EXPECT_FALSE(t.SetMipDescription(3, 9, 9, 9, PixelFormat::RGB, 9));  // beyond the table
    BinaryWriter w;
    t.Serialize(w);
    ASSERT_EQ(w.GetDataSize(), 8u + 3 * 20 + 4);
    const std::vector<char> bytes(w.GetData(), w.GetData() + w.GetDataSize());
    const uint8_t head[] = {3, 0, 0, 0, 0x44, 0x33, 0x22, 0x11, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 2, 0, 0, 0};
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 24), std::vector<uint8_t>(head, head + 24));

    BinaryReaderChecked r(bytes);
    TestTexture back;
    ASSERT_TRUE(back.Deserialize(r, 99));
    EXPECT_EQ(back.GetMipCount(), 3u);
    EXPECT_EQ(back.GetHeaderWord(), 0x11223344u);
    EXPECT_EQ(back.GetMipDescription(2)->mFormat, PixelFormat::L8);
    EXPECT_EQ(back.GetMipDescription(2)->mWord4, 8u);
    EXPECT_EQ(back.mTail, 0xABCDu);
    EXPECT_EQ(back.mArg, 99u);
    // The raw data points at the bytes after the table, inside the reader's buffer.
    EXPECT_EQ(back.GetRawData(), static_cast<const void*>(bytes.data() + 68));
}

TEST(BaseTexture, CountsThatDoNotFitAreRefused)
{
    gfxtest::LogCapture log(db::LOAD_ID);
    struct Case {
        const char* what;
        std::vector<char> bytes;
    };
    std::vector<char> huge = {char(0xFF), char(0xFF), char(0xFF), char(0x7F), 0, 0, 0, 0};
    std::vector<char> two = {2, 0, 0, 0, 0, 0, 0, 0};
    two.resize(8 + 20 + 19);  // one byte short of the second entry
    const Case cases[] = {{"huge count", huge}, {"short table", two}, {"short header", {1, 0, 0}}};
    for (const Case& c : cases) {
        BinaryReaderChecked r(c.bytes);
        TestTexture t(2, 0, 0, nullptr);
        EXPECT_FALSE(t.Deserialize(r, 0)) << c.what;
        EXPECT_EQ(t.GetMipCount(), 0u) << c.what;
        EXPECT_EQ(t.GetMipDescription(0), nullptr) << c.what;
    }
}

}  // namespace
