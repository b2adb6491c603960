// BitmapData: loadBitmap by export name (any letter case; only images) and
// by host image URL (the name reaches the host's loader as written; the
// placeholder and its warning when the loader has nothing), the read-only
// size and rectangle, the instance stub, construction, and the references
// the object holds.
#include <strings.h>

#include <string>
#include <vector>

#include "movieplayer/builtins/as_bitmap_data.h"
#include "movieplayer/script/character/sprite.h"
#include "tests/movieplayer/builtins/builtin_class_fixture.h"
#include "tests/movieplayer/script/fake_character_root.h"

namespace {

// An image of a given size with no pixels behind it.
GPtr<GMvResource> SizedImage(unsigned w, unsigned h)
{
    GPtr<GImageInfoBase> info = GPtr<GImageInfoBase>::Adopt(new GImageInfo(static_cast<GTexture*>(nullptr), w, h));
    return GPtr<GMvResource>::Adopt(new GMvImageResource(info.GetPtr(), GMvResourceKey(), 0));
}

// A resource of another kind (a clip's definition).
class ClipResource : public GMvResource {
public:
    unsigned GetResourceTypeCode() const override { return MakeTypeCode(RT_SpriteDef); }
};

// Stands for the movie that exports the resources.
class MovieResource : public GMvResource {
public:
    unsigned GetResourceTypeCode() const override { return MakeTypeCode(RT_MovieDef); }
};

class RecordingImageLoader : public GMvImageLoader {
public:
    GImageInfoBase* LoadImage(const char* url) override
    {
        Urls.push_back(url);
        if (std::string(url) != Known) return nullptr;
        return new GImageInfo(static_cast<GTexture*>(nullptr), 320, 200);
    }
    std::string Known = "img://ui/title";
    std::vector<std::string> Urls;
};

// The player's side: one movie's export table, searched without letter case
// as the player's is, and the host's image loader.
class FakeHostImages : public GASHostImages {
public:
    GMvResource* GetExportedResource(GMvMovieDefImpl* movieDef, const char* name, GMvResource** owner) const override
    {
        Asked.push_back(name);
        if (movieDef != Movie) return nullptr;
        for (const auto& e : Exports) {
            if (strcasecmp(e.first.c_str(), name) != 0) continue;
            e.second->AddRef();
            MovieOwner->AddRef();
            *owner = MovieOwner.GetPtr();
            return e.second.GetPtr();
        }
        return nullptr;
    }
    GMvState* GetImageLoader(GMvMovieRoot*) const override
    {
        if (Loader) Loader->AddRef();
        return Loader.GetPtr();
    }

    GMvMovieDefImpl* Movie = nullptr;
    GPtr<GMvResource> MovieOwner;
    std::vector<std::pair<std::string, GPtr<GMvResource>>> Exports;
    GPtr<RecordingImageLoader> Loader;
    mutable std::vector<std::string> Asked;
};

// A clip of the exporting movie, the target that loadBitmap runs on.
class MovieClip : public GMvSprite {
public:
    MovieClip(GMvCharacterRoot* root, GMvMovieDefImpl* movie) : GMvSprite(nullptr, movie, root, nullptr, 0x40001) {}
};

class BitmapDataTest : public BuiltinClassTest {
protected:
    void SetUp() override
    {
        BuiltinClassTest::SetUp();
        Table.Images = &Host;
        // Made once the heaps are up.
        Host.MovieOwner = GPtr<GMvResource>::Adopt(new MovieResource);
        Host.Loader = GPtr<RecordingImageLoader>::Adopt(new RecordingImageLoader);
        // The fake host only compares the movie pointer; it is never read.
        Host.Movie = reinterpret_cast<GMvMovieDefImpl*>(&MovieToken);
        Host.Exports = {{"Picture", SizedImage(64, 48)}, {"Clip", GPtr<GMvResource>::Adopt(new ClipResource)},
                        {"imgx://a", SizedImage(3, 4)},  {"i", SizedImage(5, 6)}};
        Root = std::make_unique<FakeCharacterRoot>(GC->GetStringManager());
        Clip = GPtr<MovieClip>::Adopt(new MovieClip(Root.get(), Host.Movie));
        TargetEnv = std::make_unique<GASEnvironment>(GC.get(), nullptr, Clip.GetPtr(), Log.GetPtr(), 8);
        Class = ClassCtor();
        ASSERT_NE(Class, nullptr);
        LoadBitmapFn = Member(Class, "loadBitmap");
        ASSERT_NE(LoadBitmapFn, nullptr);
    }
    void TearDown() override
    {
        TargetEnv.reset();
        Clip = nullptr;
        Root.reset();
        Host.Exports.clear();
        Host.MovieOwner = nullptr;
        Host.Loader = nullptr;
        BuiltinClassTest::TearDown();
        Table.Images = nullptr;
    }
    GASFunctionObject* ClassCtor()
    {
        GASObject* display = GC->GetPackageObject(GASScriptClassTable::Pkg_Display);
        GASValue v;
        if (display) display->GetMember(Env(), N("BitmapData"), &v);
        return v.ToFunction(Env()).Function;
    }
    // BitmapData.loadBitmap(name) as the movie's clip runs it.
    GASValue Load(const GASValue& name) { return CallIn(TargetEnv.get(), LoadBitmapFn, Class, {name}); }
    GASValue Load(const char* name) { return Load(GASValue(N(name))); }
    double Num(GASObject* obj, const char* name)
    {
        GASValue v;
        obj->GetMember(TargetEnv.get(), N(name), &v);
        return v.ToNumber(TargetEnv.get());
    }
    GASObject* Rect(GASObject* bitmap)
    {
        GASValue v;
        bitmap->GetMember(TargetEnv.get(), N("rectangle"), &v);
        return v.ToObject(TargetEnv.get());
    }
    void ExpectSize(const GASValue& made, double w, double h, const std::string& what)
    {
        SCOPED_TRACE(what);
        GASObject* bitmap = made.ToObject(TargetEnv.get());
        ASSERT_NE(bitmap, nullptr);
        EXPECT_EQ(bitmap->GetObjectType(), GASObjectInterface::Object_BitmapData);
        EXPECT_EQ(bitmap->Get__proto__(), GC->GetPrototype(GASBuiltin_BitmapData));
        EXPECT_EQ(Num(bitmap, "width"), w);
        EXPECT_EQ(Num(bitmap, "height"), h);
        GASObject* rect = Rect(bitmap);
        ASSERT_NE(rect, nullptr);
        EXPECT_EQ(rect->GetObjectType(), GASObjectInterface::Object_Rectangle);
        EXPECT_EQ(Num(rect, "x"), 0);
        EXPECT_EQ(Num(rect, "y"), 0);
        EXPECT_EQ(Num(rect, "width"), w);
        EXPECT_EQ(Num(rect, "height"), h);
    }

    int MovieToken = 0;
    FakeHostImages Host;
    std::unique_ptr<FakeCharacterRoot> Root;
    GPtr<MovieClip> Clip;
    std::unique_ptr<GASEnvironment> TargetEnv;
    GASFunctionObject* Class = nullptr;
    GASFunctionObject* LoadBitmapFn = nullptr;
};

TEST_F(BitmapDataTest, ExportNames)
{
    const struct {
        const char* Name;
        double W, H;  // 0: null result
    } cases[] = {
        {"Picture", 64, 48}, {"PICTURE", 64, 48}, {"picture", 64, 48}, {"Clip", 0, 0},
        {"missing", 0, 0},   {"imgx://a", 3, 4},  {"i", 5, 6},         {"img:/", 0, 0},
        {"imgps:/", 0, 0},   {"", 0, 0},
    };
    for (const auto& c : cases) {
        Host.Asked.clear();
        Log->Lines.clear();
        GASValue made = Load(c.Name);
        // Export names go to the movie as written; none reaches the loader.
        ASSERT_EQ(Host.Asked.size(), 1u) << c.Name;
        EXPECT_EQ(Host.Asked[0], c.Name);
        if (c.W == 0) {
            EXPECT_TRUE(made.IsNull()) << c.Name;
        } else {
            ExpectSize(made, c.W, c.H, c.Name);
        }
        EXPECT_TRUE(Log->Lines.empty()) << c.Name;
    }
    EXPECT_TRUE(Host.Loader->Urls.empty());

    // An image resource without an image answers a size of 0 by 0.
    Host.Exports.emplace_back("Blank", GPtr<GMvResource>::Adopt(new GMvImageResource(nullptr, GMvResourceKey(), 0)));
    ExpectSize(Load("blank"), 0, 0, "no image info");
}

TEST_F(BitmapDataTest, HostImageUrls)
{
    const std::string placeholderWarning = " - GMvImageLoader failed or not specified\n";
    const struct {
        const char* Url;
        double W, H;
        bool Warned;  // the placeholder stood in
    } cases[] = {
        {"img://ui/title", 320, 200, false}, {"IMG://x", 57, 36, true},   {"Img://ui/title", 57, 36, true},
        {"imgps://ui/title", 57, 36, true},  {"ImgPs://Q", 57, 36, true}, {"img://", 57, 36, true},
    };
    for (const auto& c : cases) {
        Host.Asked.clear();
        Host.Loader->Urls.clear();
        Log->Lines.clear();
        GASValue made = Load(c.Url);
        ExpectSize(made, c.W, c.H, c.Url);
        // The loader alone sees the URL, letters as written.
        EXPECT_TRUE(Host.Asked.empty());
        ASSERT_EQ(Host.Loader->Urls.size(), 1u);
        EXPECT_EQ(Host.Loader->Urls[0], c.Url);
        if (c.Warned) {
            ASSERT_EQ(Log->Lines.size(), 1u) << c.Url;
            EXPECT_EQ(Log->Lines[0].Text, "Could not load user image \"" + std::string(c.Url) + "\"" + placeholderWarning);
        } else {
            EXPECT_TRUE(Log->Lines.empty()) << c.Url;
        }
    }

    // Without a host loader every URL gets the placeholder.
    Host.Loader = nullptr;
    Log->Lines.clear();
    ExpectSize(Load("img://ui/title"), 57, 36, "no loader");
    ASSERT_EQ(Log->Lines.size(), 1u);
    Table.Images = nullptr;
    ExpectSize(Load("img://ui/title"), 57, 36, "no host");
    EXPECT_TRUE(Load("Picture").IsNull());  // and no exports
}

TEST_F(BitmapDataTest, NothingToLoad)
{
    // No argument, or a target without a movie: null, nothing asked or logged.
    EXPECT_TRUE(CallIn(TargetEnv.get(), LoadBitmapFn, Class, {}).IsNull());
    GPtr<MovieClip> orphan = GPtr<MovieClip>::Adopt(new MovieClip(Root.get(), nullptr));
    GASEnvironment orphanEnv(GC.get(), nullptr, orphan.GetPtr(), Log.GetPtr(), 8);
    EXPECT_TRUE(CallIn(&orphanEnv, LoadBitmapFn, Class, {GASValue(N("Picture"))}).IsNull());
    EXPECT_TRUE(CallIn(&orphanEnv, LoadBitmapFn, Class, {GASValue(N("img://ui/title"))}).IsNull());
    EXPECT_TRUE(CallIn(Env(), LoadBitmapFn, Class, {GASValue(N("Picture"))}).IsNull());  // no target at all
    EXPECT_TRUE(Host.Asked.empty());
    EXPECT_TRUE(Host.Loader->Urls.empty());
    EXPECT_TRUE(Log->Lines.empty());
    // A number names nothing exported: converted to its text first.
    EXPECT_TRUE(Load(GASValue(12.0)).IsNull());
    ASSERT_EQ(Host.Asked.size(), 1u);
    EXPECT_EQ(Host.Asked[0], "12");
}

TEST_F(BitmapDataTest, SizeAndRectangleAreReadOnly)
{
    GASValue made = Load("Picture");
    GASObject* bitmap = made.ToObject(TargetEnv.get());
    ASSERT_NE(bitmap, nullptr);
    GASObject* rect = Rect(bitmap);
    EXPECT_TRUE(bitmap->SetMember(TargetEnv.get(), N("width"), GASValue(1.0)));
    bitmap->SetMember(TargetEnv.get(), N("height"), GASValue(1.0));
    bitmap->SetMember(TargetEnv.get(), N("rectangle"), GASValue(1.0));
    EXPECT_EQ(Num(bitmap, "width"), 64);
    EXPECT_EQ(Num(bitmap, "height"), 48);
    EXPECT_EQ(Rect(bitmap), rect);
    // Other names are ordinary members.
    bitmap->SetMember(TargetEnv.get(), N("Width"), GASValue(7.0));
    EXPECT_EQ(Num(bitmap, "Width"), 7);

    // loadBitmap on an instance is a stub.
    GASFunctionObject* stub = Member(GC->GetPrototype(GASBuiltin_BitmapData), "loadBitmap");
    ASSERT_NE(stub, nullptr);
    EXPECT_TRUE(CallIn(TargetEnv.get(), stub, bitmap, {GASValue(N("Picture"))}).IsUndefined());
    EXPECT_EQ(Shown(GC->GetPrototype(GASBuiltin_BitmapData)), std::vector<std::string>{});
}

TEST_F(BitmapDataTest, ConstructionAndReferences)
{
    // new makes nothing; a plain call makes a BitmapData without an image,
    // whose size members hold no value.
    EXPECT_EQ(Class->CreateNewObject(TargetEnv.get()), nullptr);
    GASValue plain = CallIn(TargetEnv.get(), Class, nullptr, {});
    GASObject* empty = plain.ToObject(TargetEnv.get());
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->GetObjectType(), GASObjectInterface::Object_BitmapData);
    GASMember member;
    ASSERT_TRUE(empty->FindMember(TargetEnv.get()->GetSC(), N("width"), &member));
    EXPECT_EQ(member.Value.GetType(), GASValue::UNSET);
    EXPECT_TRUE(member.Flags.IsReadOnly());
    EXPECT_FALSE(empty->FindMember(TargetEnv.get()->GetSC(), N("rectangle"), &member));

    // The text fields' form: one reference for the caller; the image and its
    // movie are held while the object lives.
    GMvResource* image = Host.Exports[0].second.GetPtr();
    const int imageRefs = image->GetRefCount();
    const int movieRefs = Host.MovieOwner->GetRefCount();
    GASBitmapData* bitmap = GASBitmapData::LoadBitmap(TargetEnv.get(), GString("PICTURE"));
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(static_cast<GMvResource*>(bitmap->GetImage()), image);
    EXPECT_EQ(image->GetRefCount(), imageRefs + 1);
    EXPECT_EQ(Host.MovieOwner->GetRefCount(), movieRefs + 1);
    bitmap->Release();
    Collector->ForceCollect();
    EXPECT_EQ(image->GetRefCount(), imageRefs);
    EXPECT_EQ(Host.MovieOwner->GetRefCount(), movieRefs);
    EXPECT_EQ(GASBitmapData::LoadBitmap(TargetEnv.get(), GString("Clip")), nullptr);
}

}  // namespace
