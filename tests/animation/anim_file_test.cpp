// Animation files: the layouts of versions 0 to 3 (and later versions read as
// 3), the record-level variants, and damaged files.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "animation/anim_file.h"
#include "animation/anim_test_support.h"
#include "foundation/binary_stream.h"
#include "foundation/hash.h"
#include "support/log_capture.h"
#include "tools/content/anim_writer.h"

using namespace Animation;
using anim_test::Ref;
using anim_test::Sprite;

namespace {

struct ReadResult {
    bool ok = false;
    unsigned version = 0;
    std::unique_ptr<RefCountedAnimationFile> file = std::make_unique<RefCountedAnimationFile>("test.canim");
};

ReadResult ReadBytes(const std::vector<unsigned char>& bytes)
{
    ReadResult r;
    BinaryReaderChecked reader(reinterpret_cast<const char*>(bytes.data()), int(bytes.size()));
    r.ok = ReadAnimFile(reader, 0xF11E, "test.canim", *r.file, r.version);
    return r;
}

ReadResult Read(const animwriter::AnimFile& file) { return ReadBytes(animwriter::Write(file)); }

template <class T>
const T* Get(const RefCountedAnimationFile& file, const char* name)
{
    auto it = file.mAnimations.find(Util::HashI(name));
    return it == file.mAnimations.end() ? nullptr : dynamic_cast<const T*>(it->second.get());
}

// One sprite animation and one reference animation with every field set.
animwriter::AnimFile Sample(bool magic, uint32_t version)
{
    animwriter::AnimFile f;
    f.magic = magic;
    f.version = version;
    f.transform = {1.5f, 0.25f, 10.0f, -0.25f, 2.0f, 20.0f};
    animwriter::SpriteAnim hand = Sprite("hand", 12.0f, 2, "heroTex", "hand01");
    hand.frames[1].hidden = 1;
    hand.frames[1].transform = {0, 1, 3, -1, 0, 4};
    f.sprites = {hand};
    animwriter::RefAnim body;
    body.name = "body";
    body.rate = 24.0f;
    body.frames.resize(1);
    animwriter::Reference r = Ref("hand", 3, 6, 77);
    r.transform = {2, 0, 5, 0, 2, 6};
    r.percents[0] = 50;
    r.amounts[3] = -10;
    body.frames[0].references = {r, Ref("foot", 1, 2, 5)};
    f.refs = {body};
    return f;
}

TEST(AnimFileLayouts, EachVersionReadsItsOwnFields)
{
    struct Case {
        const char* what;
        bool magic;
        uint32_t version;
        unsigned expectVersion;
        bool hasGroupAndDepth;
        bool hasColour;
    };
    const Case cases[] = {
        {"no magic: version 0", false, 0, 0, false, false},
        {"magic, version 0", true, 0, 0, false, false},
        {"version 1: hashed symbols, old matrices", true, 1, 1, true, false},
        {"version 2: short matrices", true, 2, 2, true, false},
        {"version 3: colour bytes", true, 3, 3, true, true},
        {"version 7 reads as 3", true, 7, 7, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ReadResult r = Read(Sample(c.magic, c.version));
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(r.version, c.expectVersion);
        const Mat3x2& x = r.file->mFileXform;
        EXPECT_EQ(x.a, 1.5f);
        EXPECT_EQ(x.b, 0.25f);
        EXPECT_EQ(x.tx, 10.0f);
        EXPECT_EQ(x.c, -0.25f);
        EXPECT_EQ(x.d, 2.0f);
        EXPECT_EQ(x.ty, 20.0f);

        const cSpriteAnim* hand = Get<cSpriteAnim>(*r.file, "hand");
        ASSERT_TRUE(hand);
        EXPECT_EQ(hand->GetFileHash(), 0xF11Eu);
        EXPECT_EQ(hand->GetFrameRate(), 12.0f);
        ASSERT_EQ(hand->GetNumFrames(), 2u);
        EXPECT_FALSE(hand->GetFrame(0)->IsHidden());
        EXPECT_TRUE(hand->GetFrame(1)->IsHidden());
        EXPECT_EQ(hand->GetFrame(0)->GetTextureHash(), Util::HashI("heroTex"));
        EXPECT_EQ(hand->GetFrame(0)->GetElementHash(), Util::HashI("hand01"));
        EXPECT_EQ(hand->GetFrame(1)->GetTransform().tx, 3.0f);
        EXPECT_EQ(hand->GetFrame(1)->GetTransform().c, -1.0f);

        const cRefAnim* body = Get<cRefAnim>(*r.file, "body");
        ASSERT_TRUE(body);
        ASSERT_EQ(body->GetNumFrames(), 1u);
        const auto& refs = body->GetFrame(0)->GetReferences();
        ASSERT_EQ(refs.size(), 2u);
        EXPECT_EQ(refs[0]->GetHash(), Util::HashI("hand"));
        EXPECT_EQ(refs[0]->mFrame, 3);
        EXPECT_EQ(refs[0]->mTransform.tx, 5.0f);
        EXPECT_EQ(refs[0]->mTransform.d, 2.0f);
        EXPECT_EQ(refs[1]->GetHash(), Util::HashI("foot"));
        EXPECT_EQ(refs[0]->mGroup, c.hasGroupAndDepth ? 77u : 0u);
        EXPECT_EQ(refs[0]->mDepth, c.hasGroupAndDepth ? 6 : 0);
        EXPECT_EQ(body->GetRefDepthCount(), c.hasGroupAndDepth ? 7u : 1u);
        const MAdd colour = refs[0]->GetColourMAdd();
        EXPECT_FLOAT_EQ(colour.mul.x, c.hasColour ? 0.5f : 1.0f);
        EXPECT_FLOAT_EQ(colour.add.w, c.hasColour ? -10 / 127.0f : 0.0f);
        EXPECT_EQ(r.file->mNumColourRefs, c.hasColour ? 1u : 0u);
        EXPECT_EQ(r.file->mNumPlainRefs, c.hasColour ? 1u : 2u);
    }
}

// The magic is matched byte by byte; at the first difference the file is read from its start as version 0.
TEST(AnimFileLayouts, APartialMagicRewinds)
{
    animwriter::AnimFile f = Sample(false, 0);
    for (const char* start : {"ANxy", "AxIM", "ANIx"}) {
        SCOPED_TRACE(start);
        std::memcpy(&f.transform.a, start, 4);
        ReadResult r = Read(f);
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(r.version, 0u);
        EXPECT_EQ(std::memcmp(&r.file->mFileXform.a, start, 4), 0);
        EXPECT_TRUE(Get<cRefAnim>(*r.file, "body"));
    }
}

TEST(AnimFileRecords, VariantsOfTheRecords)
{
    animwriter::AnimFile f;
    // Kinds 1, 0, 1: the kind-0 record is its kind alone and adds no frame.
    animwriter::SpriteAnim kinds = Sprite("kinds", 10.0f, 3);
    kinds.frames[1].kind = 0;
    kinds.frames[2].element = "third";
    // A later animation of the same name replaces the earlier one.
    f.sprites = {kinds, Sprite("twice", 10.0f, 1), Sprite("twice", 10.0f, 5)};
    // A reference to itself is dropped but its depth counts; an empty-named
    // reference animation is its name and rate only.
    animwriter::RefAnim self;
    self.name = "self";
    self.frames.resize(1);
    self.frames[0].references = {Ref("hand", 0, 1), Ref("SELF", 0, 9)};
    animwriter::RefAnim placeholder;
    animwriter::RefAnim after;
    after.name = "after";
    after.frames.resize(2);
    // Percents 100 and amounts 0 make a plain reference even in version 3.
    after.frames[1].references = {Ref("hand")};
    f.refs = {self, placeholder, after};

    ReadResult r = Read(f);
    ASSERT_TRUE(r.ok);
    const cSpriteAnim* k = Get<cSpriteAnim>(*r.file, "kinds");
    ASSERT_TRUE(k);
    ASSERT_EQ(k->GetNumFrames(), 2u);
    EXPECT_EQ(k->GetFrame(1)->GetElementHash(), Util::HashI("third"));
    ASSERT_TRUE(Get<cSpriteAnim>(*r.file, "twice"));
    EXPECT_EQ(Get<cSpriteAnim>(*r.file, "twice")->GetNumFrames(), 5u);

    const cRefAnim* s = Get<cRefAnim>(*r.file, "self");
    ASSERT_TRUE(s);
    ASSERT_EQ(s->GetFrame(0)->GetReferences().size(), 1u);
    EXPECT_EQ(s->GetRefDepthCount(), 10u);
    const cRefAnim* a = Get<cRefAnim>(*r.file, "after");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->GetNumFrames(), 2u);
    EXPECT_EQ(r.file->mAnimations.size(), 4u);  // kinds, twice, self, after
    EXPECT_EQ(r.file->mNumPlainRefs, 2u);
    EXPECT_EQ(r.file->mNumColourRefs, 0u);
}

TEST(AnimFileRecords, ReferencesComeFromPoolsOfThirtyTwo)
{
    animwriter::AnimFile f;
    animwriter::RefAnim big;
    big.name = "big";
    big.frames.resize(3);
    for (auto& frame : big.frames)
        for (int i = 0; i < 25; ++i) frame.references.push_back(Ref("leaf", i));
    big.frames[2].references[0].amounts[0] = 1;
    f.refs = {big};
    ReadResult r = Read(f);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.file->mNumPlainRefs, 74u);
    EXPECT_EQ(r.file->mNumColourRefs, 1u);
    EXPECT_EQ(r.file->mPlainRefPool.BlockCount(), 3u);
    EXPECT_EQ(r.file->mColourRefPool.BlockCount(), 1u);
}

// Every cut of a file is refused, and so are counts the bytes left cannot hold.
TEST(AnimFileDamage, ShortFilesAndImpossibleCountsFail)
{
    for (uint32_t version : {0u, 1u, 2u, 3u}) {
        const std::vector<unsigned char> whole = animwriter::Write(Sample(version != 0, version));
        ASSERT_TRUE(ReadBytes(whole).ok);
        for (size_t cut = 0; cut < whole.size(); ++cut) {
            std::vector<unsigned char> part(whole.begin(), whole.begin() + long(cut));
            EXPECT_FALSE(ReadBytes(part).ok) << "version " << version << " cut at " << cut;
        }
    }

    struct Case {
        const char* what;
        size_t offset;  // where a count of the version-3 sample sits
    };
    // magic 4, version 4, matrix 24; sprite count at 32, ref count at 36; "hand" record: name 5, rate 4, count at 49.
    const Case cases[] = {{"sprite animations", 32}, {"reference animations", 36}, {"sprite frames", 49}};
    for (const Case& c : cases) {
        for (uint32_t count : {0x7FFFFFFFu, 0x10000000u, 1000u}) {
            std::vector<unsigned char> bytes = animwriter::Write(Sample(true, 3));
            std::memcpy(&bytes[c.offset], &count, 4);
            test_support::LogCapture load(db::LOAD_ID);
            EXPECT_FALSE(ReadBytes(bytes).ok) << c.what << " " << count;
            EXPECT_TRUE(load.Contains("test.canim")) << c.what;
        }
    }
}

TEST(AnimFileDamage, ReferenceCountsBeyondTheBytesLeftFail)
{
    animwriter::AnimFile f;
    animwriter::RefAnim one;
    one.name = "one";
    one.frames.resize(1);
    one.frames[0].references = {Ref("x")};
    f.refs = {one};
    std::vector<unsigned char> bytes = animwriter::Write(f);
    // The reference count sits right after the frame count; the only record is 48 bytes.
    const size_t frameCountAt = 4 + 4 + 24 + 8 + 4 + 4;
    const size_t refCountAt = frameCountAt + 4;
    int32_t two = 2, frames = 1000000;
    std::vector<unsigned char> moreRefs = bytes, moreFrames = bytes;
    std::memcpy(&moreRefs[refCountAt], &two, 4);
    std::memcpy(&moreFrames[frameCountAt], &frames, 4);
    ASSERT_TRUE(ReadBytes(bytes).ok);
    EXPECT_FALSE(ReadBytes(moreRefs).ok);
    EXPECT_FALSE(ReadBytes(moreFrames).ok);
}

TEST(AnimFilePaths, TextureDefinitionsBesideTheFileName)
{
    const std::pair<const char*, const char*> cases[] = {
        {"anims/hero.canim", "textures/hero/hero.xml"},
        {"Animations/fx/spark.canim", "textures/spark/spark.xml"},
        {"plain", "textures/plain/plain.xml"},
        {"dir\\win.canim", "textures/win/win.xml"},
        {"a.b/c.d.canim", "textures/c.d/c.d.xml"},
    };
    for (const auto& [path, expected] : cases) EXPECT_EQ(TextureDefsPathFor(path), expected) << path;
}

TEST(AnimWriterText, DescriptionsParseOrNameTheBadLine)
{
    animwriter::AnimFile f;
    std::string error;
    ASSERT_TRUE(animwriter::Parse("version 2\n"
                                  "transform 1 0 5 0 1 6  # placed\n"
                                  "sprite arm 12\n"
                                  "  frame hero arm01 xform 1 0 0 0 1 -20 hidden\n"
                                  "  kind 0\n"
                                  "ref body 24\n"
                                  "  refframe\n"
                                  "    use arm 0 group grip depth 3 percents 50 100 100 100 amounts 127 0 0 0\n",
                                  f, error))
        << error;
    EXPECT_EQ(f.version, 2u);
    EXPECT_EQ(f.transform.tx, 5.0f);
    ASSERT_EQ(f.sprites.size(), 1u);
    ASSERT_EQ(f.sprites[0].frames.size(), 2u);
    EXPECT_EQ(f.sprites[0].frames[0].hidden, 1u);
    EXPECT_EQ(f.sprites[0].frames[0].transform.ty, -20.0f);
    EXPECT_EQ(f.sprites[0].frames[1].kind, 0);
    const animwriter::Reference& r = f.refs.at(0).frames.at(0).references.at(0);
    EXPECT_EQ(r.group, Util::HashI("grip"));
    EXPECT_EQ(r.depth, 3u);
    EXPECT_EQ(r.percents[0], 50);
    EXPECT_EQ(r.amounts[0], 127);

    const std::pair<const char*, const char*> bad[] = {
        {"frame a b\n", "line 1"},
        {"sprite a 1\nframe a\n", "line 2"},
        {"ref a 1\nrefframe\nuse b 0 percents 200 0 0 0\n", "line 3"},
        {"bogus\n", "line 1"},
    };
    for (const auto& [text, where] : bad) {
        EXPECT_FALSE(animwriter::Parse(text, f, error)) << text;
        EXPECT_NE(error.find(where), std::string::npos) << error;
    }
}

}  // namespace
