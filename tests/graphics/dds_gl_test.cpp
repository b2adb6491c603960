// DDS uploads read back from the driver, and a fixture effect drawing a quad.
#include <gtest/gtest.h>

#include <mojoshader.h>
#include <physfs.h>

#include <cstring>
#include <filesystem>

#include "dds_fixtures.h"
#include "effect_fixtures.h"
#include "gl_device_fixture.h"
#include "graphics/device_texture.h"
#include "graphics/effect.h"
#include "graphics/frame.h"
#include "graphics/mesh.h"
#include "log_capture.h"

namespace {

using GetCompressedTexImage = void(APIENTRY*)(GLenum, GLint, void*);
using GetTexImage = void(APIENTRY*)(GLenum, GLint, GLenum, GLenum, void*);
using GetTexLevelParameteriv = void(APIENTRY*)(GLenum, GLint, GLenum, GLint*);
using GetTexParameteriv = void(APIENTRY*)(GLenum, GLenum, GLint*);
using DdsGlReadPixels = void(APIENTRY*)(GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, void*);
using GetError = GLenum(APIENTRY*)();

class DdsReadBack : public gfxtest::GLDeviceTest {
protected:
    // Uploads the fixture and compares every level the driver holds with the file's.
    void Check(const char* stem)
    {
        SCOPED_TRACE(stem);
        auto getCompressed = Proc<GetCompressedTexImage>("glGetCompressedTexImage");
        auto getImage = Proc<GetTexImage>("glGetTexImage");
        auto levelParam = Proc<GetTexLevelParameteriv>("glGetTexLevelParameteriv");
        auto texParam = Proc<GetTexParameteriv>("glGetTexParameteriv");
        auto getError = Proc<GetError>("glGetError");
        ASSERT_TRUE(getCompressed && getImage && levelParam && texParam && getError);

        std::vector<uint8_t> file = gfxtest::ReadFixture(std::string(stem) + ".dds");
        auto levels = gfxtest::ReferenceLevels(stem);
        ASSERT_FALSE(file.empty());
        ASSERT_FALSE(levels.empty());
        Rendering::DdsImage image;
        ASSERT_TRUE(Rendering::ReadDds(file.data(), file.size(), image));

        unsigned name = 0;
        ASSERT_TRUE(QGraphics::create_texture_from_dds(file.data(), file.size(), &name));
        ASSERT_NE(name, 0u);
        EXPECT_EQ(getError(), GLenum(GL_NO_ERROR));
        glBindTexture(GL_TEXTURE_2D, name);
        GLint maxLevel = -1;
        texParam(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, &maxLevel);
        EXPECT_EQ(maxLevel, GLint(levels.size()) - 1);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        for (size_t i = 0; i < levels.size(); ++i) {
            const auto& l = levels[i];
            GLint w = 0, h = 0;
            levelParam(GL_TEXTURE_2D, GLint(i), GL_TEXTURE_WIDTH, &w);
            levelParam(GL_TEXTURE_2D, GLint(i), GL_TEXTURE_HEIGHT, &h);
            EXPECT_EQ(w, GLint(l.width)) << "level " << i;
            EXPECT_EQ(h, GLint(l.height)) << "level " << i;
            std::vector<uint8_t> expected(file.begin() + std::ptrdiff_t(l.offset),
                                          file.begin() + std::ptrdiff_t(l.offset + l.size));
            std::vector<uint8_t> got(l.size + 64, 0xCD);
            if (image.compressed) {
                GLint size = 0;
                levelParam(GL_TEXTURE_2D, GLint(i), GL_TEXTURE_COMPRESSED_IMAGE_SIZE, &size);
                EXPECT_EQ(size, GLint(l.size)) << "level " << i;
                getCompressed(GL_TEXTURE_2D, GLint(i), got.data());
            } else {
                getImage(GL_TEXTURE_2D, GLint(i), image.glFormat, GL_UNSIGNED_BYTE, got.data());
                // The padding byte of BGRX is not alpha: it reads back opaque.
                if (image.internalFormat == GL_RGB && image.bytesPerPixel == 4)
                    for (size_t p = 3; p < expected.size(); p += 4) expected[p] = 0xFF;
            }
            EXPECT_EQ(std::vector<uint8_t>(got.begin(), got.begin() + std::ptrdiff_t(l.size)), expected)
                << "level " << i;
            EXPECT_EQ(got[l.size], 0xCD) << "level " << i << " wrote past its size";
        }
        EXPECT_EQ(getError(), GLenum(GL_NO_ERROR));
        glDeleteTextures(1, &name);
    }
};

TEST_F(DdsReadBack, Dxt1)
{
    Check("dxt1_64x32");
    Check("dxt1_nomips");
}
TEST_F(DdsReadBack, Dxt3)
{
    Check("dxt3_16x16");
}
TEST_F(DdsReadBack, Dxt5)
{
    Check("dxt5_256");
}
TEST_F(DdsReadBack, Bgra)
{
    Check("bgra_8x4");
    Check("bgra_one_level");
}
TEST_F(DdsReadBack, BgrxAndBgr)
{
    Check("bgrx_4x4");
    Check("bgr_5x3");
}

TEST_F(DdsReadBack, RefusedFilesMakeNoName)
{
    gfxtest::LogCapture log(db::LOAD_ID);
    std::vector<uint8_t> file = gfxtest::ReadFixture("dxt5_256.dds");
    file.pop_back();
    unsigned name = 0;
    EXPECT_FALSE(QGraphics::create_texture_from_dds(file.data(), file.size(), &name));
    EXPECT_EQ(name, 0u);
    EXPECT_EQ(log.Count("refused"), 1);
    // The next name the driver hands out is the first one: none was taken.
    GLuint a = 0;
    glGenTextures(1, &a);
    unsigned b = 0;
    std::vector<uint8_t> good = gfxtest::ReadFixture("bgra_8x4.dds");
    ASSERT_TRUE(QGraphics::create_texture_from_dds(good.data(), good.size(), &b));
    EXPECT_NE(a, b);
    glDeleteTextures(1, &a);
    glDeleteTextures(1, &b);
}

class EffectGL : public gfxtest::GLDeviceTest {};

TEST_F(EffectGL, AFixturePassDrawsAQuadOfTheExpectedColour)
{
    std::vector<uint8_t> bytes = gfxtest::WriteEffect(gfxtest::ColourEffectDescription());
    ASSERT_FALSE(bytes.empty());
    gfxtest::LogCapture log(db::GAME_ID);
    Rendering::Effect effect(Rendering::GLEffectShaderBackend(), "colour.fxc");
    effect.Init(unsigned(bytes.size()), bytes.data());
    effect.OnCreateDevice();
    for (const std::string& line : log.Lines()) ADD_FAILURE() << line;
    ASSERT_EQ(effect.GetPassPrograms().size(), 1u);
    ASSERT_NE(effect.GetPassPrograms()[0].program, nullptr);

    Mat4 identity;
    effect.Set("PROJECTION_VIEW_WORLD", identity);
    const float tint[4] = {1.0f, 0.5f, 1.0f, 1.0f};
    effect.Set("TINT", 4, tint);

    struct Vertex {
        float x, y, z;
        uint8_t bgra[4];
    };
    // Colour stored blue, green, red, alpha as the batch stores it.
    const Vertex quad[4] = {{-0.5f, -0.5f, 0, {0x20, 0x80, 0xE0, 0xFF}},
                            {0.5f, -0.5f, 0, {0x20, 0x80, 0xE0, 0xFF}},
                            {-0.5f, 0.5f, 0, {0x20, 0x80, 0xE0, 0xFF}},
                            {0.5f, 0.5f, 0, {0x20, 0x80, 0xE0, 0xFF}}};
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    ASSERT_EQ(effect.Begin(), 1u);
    ASSERT_TRUE(effect.BeginPass(0));
    EXPECT_EQ(QGraphics::CurrentShaderProgram, effect.GetPassPrograms()[0].program);
    MOJOSHADER_glSetVertexAttribute(MOJOSHADER_USAGE_POSITION, 0, 3, MOJOSHADER_ATTRIBUTE_FLOAT, 0, sizeof(Vertex),
                                    &quad[0].x);
    MOJOSHADER_glSetVertexAttribute(MOJOSHADER_USAGE_COLOR, 0, 4, MOJOSHADER_ATTRIBUTE_UBYTE, 1, sizeof(Vertex),
                                    quad[0].bgra);
    MOJOSHADER_glProgramReady();
    MOJOSHADER_glProgramViewportInfo(int(kWidth), int(kHeight), int(kWidth), int(kHeight), 0);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    effect.EndPass();
    effect.End();
    EXPECT_EQ(QGraphics::CurrentShaderProgram, nullptr);

    auto readPixels = Proc<DdsGlReadPixels>("glReadPixels");
    uint8_t centre[4] = {}, corner[4] = {};
    readPixels(GLint(kWidth / 2), GLint(kHeight / 2), 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, centre);
    readPixels(2, 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, corner);
    auto near = [](int a, int b) { return a - b <= 1 && b - a <= 1; };
    EXPECT_TRUE(near(centre[0], 0xE0) && near(centre[1], 0x40) && near(centre[2], 0x20))
        << int(centre[0]) << "," << int(centre[1]) << "," << int(centre[2]);
    EXPECT_EQ(corner[0] + corner[1] + corner[2], 0);
    effect.OnDestroyDevice();
}

}  // namespace

namespace {

TEST_F(EffectGL, EachPresentEndsTheFrameForTheResourceManagers)
{
    Rendering::EffectManager* effects = Rendering::EffectManager::s_instance;
    Rendering::MeshManager* meshes = Rendering::MeshManager::s_instance;
    ASSERT_NE(effects, nullptr);
    ASSERT_NE(meshes, nullptr);
    // An effect file the device itself does not hold, so unloading it retires it.
    const std::filesystem::path spare = std::filesystem::temp_directory_path() / "drask_spare_effect";
    std::filesystem::create_directories(spare / "shaders");
    std::filesystem::copy_file(std::string(DRASK_FIXTURES_DIR) + "/../../data/bootstrap/shaders/bloom/bloom.fxc",
                               spare / "shaders" / "spare.fxc", std::filesystem::copy_options::overwrite_existing);
    ASSERT_NE(PHYSFS_mount(spare.c_str(), nullptr, 1), 0);
    uint32_t key = effects->Load("shaders/spare.fxc", false);
    ASSERT_NE(effects->GetEffect(key), nullptr);
    effects->GetEffect(key)->OnCreateDevice();
    effects->Unload(key);
    meshes->Unload(meshes->Load("meshes/none.msh", false));
    Manager<VertexDescription>* descriptions = QGraphics::GetVertexDescriptionManager();
    ASSERT_NE(descriptions, nullptr);
    int slot = descriptions->Add(new VertexDescription());
    ASSERT_GE(slot, 0);
    descriptions->Release(unsigned(slot));
    EXPECT_EQ(descriptions->GetDeferredCount(), 1u);
    EXPECT_EQ(effects->GetRetiredCount(), 1u);
    QGraphics::PresentBackbuffer();
    EXPECT_EQ(effects->GetRetiredCount(), 1u);  // survives the frame it was let go in
    QGraphics::PresentBackbuffer();
    EXPECT_EQ(effects->GetRetiredCount(), 0u);
    EXPECT_EQ(meshes->GetDeletionCount(0) + meshes->GetDeletionCount(1), 0u);
    EXPECT_EQ(descriptions->GetDeferredCount(), 0u);
}

}  // namespace
