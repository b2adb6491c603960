#include "level/level_data.h"

#include <cstdio>

#include "animation/animation_manager.h"
#include "foundation/binary_stream.h"
#include "foundation/file_util.h"
#include "foundation/hash.h"
#include "foundation/jobs.h"
#include "foundation/log.h"
#include "foundation/lua/lua_object.h"
#include "foundation/timer.h"
#include "graphics/device.h"
#include "graphics/level_vertex_buffers.h"
#include "level/map_collision.h"
#include "presentation/cinematic.h"

namespace Sim {

namespace {

// The allocation type of the platform animations the level queues.
constexpr eAllocationType kPlatformAnimAllocType = eAllocationType(2);

// A segment record at least: two points, the one-sided byte and a tag count.
constexpr size_t kMinSegmentBytes = 8 + 8 + 1 + 4;
// A platform record at least: five empty strings, two sizes, a bool and a point count.
constexpr size_t kMinPlatformBytes = 5 + 4 + 4 + 1 + 4;
// A path point at least: an empty type string and five floats.
constexpr size_t kMinPathPointBytes = 1 + 5 * 4;
// A tutorial name at least: its empty length.
constexpr size_t kMinTutorialBytes = 1;

// A "levels/%s/%s.ext" path in a 256-byte buffer, cut at 255 characters.
std::string LevelFilePath(const char* format, const std::string& name)
{
    char path[256];
    std::snprintf(path, sizeof(path), format, name.c_str(), name.c_str());
    return path;
}

// A file name from level data that stays below its folder: relative, no
// backslashes, no "..", not over-long.
bool IsSafeDataPath(const std::string& name)
{
    return name.size() < 200 && name.find("..") == std::string::npos && name.find('\\') == std::string::npos &&
           (name.empty() || name[0] != '/');
}

// A render-thread job of the level code.
class LevelRenderJob : public ForceToRenderThreadJob {
public:
    LevelRenderJob(std::function<void()> work, const char* description)
        : mWork(std::move(work)), mDescription(description)
    {
    }
    void ExecuteInRenderThread() override { mWork(); }
    std::string GetDescription() override { return mDescription; }

private:
    std::function<void()> mWork;
    std::string mDescription;
};

}  // namespace

// ---------------------------------------------------------------------------

void LevelLoadServices::LoadVBs(const std::string& path)
{
    QGraphics::LoadVBs(path);
}

void LevelLoadServices::ClearCaches()
{
    QGraphics::ClearCaches();
}

void LevelLoadServices::QueueAnimation(const std::string& name, const std::string& path)
{
    // The loader job keeps itself alive in the queue; the handle is not needed.
    if (auto* animations = Animation::cAnimationManager::s_instance)
        animations->LoadAnimDefsThreaded(name.c_str(), path.c_str(), kPlatformAnimAllocType);
}

bool LevelLoadServices::LoadActions(LuaObject&, LevelData& level)
{
    db::Log(db::GAME_ID, "LevelData: no reader for the level script's actions of %s; they are skipped",
            level.mName.c_str());
    return true;
}

bool LevelLoadServices::LoadCheckpoints(LuaObject&, LevelData& level)
{
    db::Log(db::GAME_ID, "LevelData: no reader for the level script's checkpoints of %s; they are skipped",
            level.mName.c_str());
    return true;
}

LevelLoadServices& LevelLoadServices::Default()
{
    static LevelLoadServices services;
    return services;
}

LevelSettings::LevelSettings() : mCinematic(CinematicDefinition::Create()) {}

LevelSettings::~LevelSettings() = default;

// ---------------------------------------------------------------------------

LevelData::LevelData(LevelLoadServices* services)
    : mCollision(std::make_unique<MapCollision>()),
      mMapCollision(mCollision.get()),
      mPresentation(services ? services->GetPresentationActions() : nullptr),
      mServices(services ? services : &LevelLoadServices::Default())
{
}

LevelData::~LevelData()
{
    mMapCollision = nullptr;
    mCollision.reset();
    LevelLoadServices* services = mServices;
    RunOnRenderThread([services] { services->ClearCaches(); }, "ClearGraphicsCaches");
}

void LevelData::RunOnRenderThread(std::function<void()> work, const char* description)
{
    // Without a job system there is no render thread to hand the work to.
    if (!ThreadManager::i() || ThreadManager::IsMainThread()) {
        work();
        return;
    }
    ForceToRenderThreadJob::Run(ThreadManager::MakeJob<LevelRenderJob>(std::move(work), description));
}

std::string LevelData::GetFullPathname(const std::string& file) const
{
    return "levels/" + mName + "/" + file;
}

const LevelLayer* LevelData::FindLayerByDepth(int depth) const
{
    for (const LevelLayer& layer : mLayers)
        if (layer.mDepth == depth) return &layer;
    return nullptr;
}

void LevelData::DebugRender(cDebugRender&, cStringBuilder&) const {}

bool LevelData::LoadLevel(const char* name)
{
    db::Log(db::GAME_ID, "Loading Level: %s", name ? name : "");
    mName = name ? name : "";

    std::vector<char> slev;
    const std::string slevPath = LevelFilePath("levels/%s/%s.slev", mName);
    if (!Util::LoadFile(slevPath.c_str(), slev)) {
        db::Log(db::GAME_ID, "LevelData::LoadLevel -- %s could not be read", slevPath.c_str());
        return false;
    }
    BinaryReaderChecked simReader(slev);
    if (!LoadSimData(simReader)) return false;

    std::vector<char> tlev;
    if (Util::LoadFile(LevelFilePath("levels/%s/%s.tlev", mName).c_str(), tlev) && !tlev.empty()) {
        BinaryReaderChecked tutorialReader(tlev);
        LoadTutorials(tutorialReader);
    }

    const std::string vbPath = LevelFilePath("levels/%s/vertex_buffers", mName);
    LevelLoadServices* services = mServices;
    RunOnRenderThread(
        [services, vbPath] {
            services->ClearCaches();
            cTimer timer;
            services->LoadVBs(vbPath);
            db::Log(db::GAME_ID, "Preload VBs took %f seconds", double(timer.GetElapsedSeconds()));
        },
        "PreloadVBs");

    std::vector<char> vlev;
    const std::string vlevPath = LevelFilePath("levels/%s/%s.vlev", mName);
    if (!Util::LoadFile(vlevPath.c_str(), vlev)) {
        db::Log(db::GAME_ID, "LevelData::LoadLevel -- %s could not be read", vlevPath.c_str());
        return false;
    }
    BinaryReaderChecked vizReader(vlev);
    return LoadVizData(vizReader);
}

void LevelData::LoadTutorials(BinaryReader& reader)
{
    const int32_t count = reader.ReadInt32();
    if (count <= 0) return;
    if (!reader.CheckCount(uint32_t(count), kMinTutorialBytes)) {
        db::Log(db::GAME_ID, "LevelData::LoadLevel -- %d tutorial names do not fit in the .tlev", count);
        return;
    }
    std::vector<std::string> names;
    for (int32_t i = 0; i < count; ++i) names.push_back(reader.ReadString());
    if (reader.mFailed) {
        db::Log(db::GAME_ID, "LevelData::LoadLevel -- the .tlev ends inside its tutorial names");
        return;
    }
    mTutorials.insert(mTutorials.end(), names.begin(), names.end());
}

bool LevelData::LoadSimData(BinaryReader& reader)
{
    if (reader.ReadUInt32() != kMagic) {
        db::Log(db::GAME_ID, "LevelData::LoadSimData -- Unexpected level header.");
        return false;
    }
    const uint32_t version = reader.ReadUInt32();
    if (version > kMaxSimVersion) {
        db::Log(db::GAME_ID, "LevelData::LoadSimData -- Wrong level version '%u'", version);
        return false;
    }
    mWidth = reader.ReadInt32();
    mHeight = reader.ReadInt32();

    const uint32_t segments = reader.ReadUInt32();
    if (!reader.CheckCount(segments, kMinSegmentBytes)) {
        db::Log(db::GAME_ID, "LevelData::LoadSimData -- %u segments do not fit in the .slev", segments);
        return false;
    }
    for (uint32_t i = 0; i < segments && !reader.mFailed; ++i) {
        const Vect2 start = reader.ReadVector2<Vect2>();
        const Vect2 end = reader.ReadVector2<Vect2>();
        const bool oneSided = reader.ReadBoolean();
        TagSet tags;
        if (!tags.Load(reader)) break;
        mCollision->AddSegment(Segment2d(start, end), oneSided, tags);
    }
    if (reader.mFailed) {
        db::Log(db::GAME_ID, "LevelData::LoadSimData -- the .slev ends inside its collision segments");
        return false;
    }
    mCollision->FinalizeCollision();

    if (!LoadSettings(reader) || !LoadRegions(reader) || !LoadPlatforms(reader, version)) return false;
    if (reader.mFailed) {
        db::Log(db::GAME_ID, "LevelData::LoadSimData -- the .slev is truncated");
        return false;
    }

    LuaObject lua;
    lua.NewState(nullptr);
    const std::string script = GetFullPathname(mName + ".lua");
    // A level without a script is fine; one whose script does not load (a
    // syntax error, a run cut by the instruction budget) is no level: it
    // would start without its actions and checkpoints and end at once.
    if (!Util::FileExists(script.c_str())) return true;
    if (!lua.DoFile(script.c_str())) {
        db::Log(db::GAME_ID, "LevelData::LoadSimData -- the level's script %s did not load", script.c_str());
        return false;
    }
    return LoadLuaActions(lua);
}

bool LevelData::LoadLuaActions(LuaObject& lua)
{
    if (lua.PushTable("Actions")) {
        if (!Services().LoadActions(lua, *this)) {
            db::Log(db::GAME_ID, "LevelData::LoadActions -- failed loading actions table.");
            lua.PopTable();
            return false;
        }
        lua.PopTable();
    }
    if (lua.PushTable("Checkpoints")) {
        if (!Services().LoadCheckpoints(lua, *this)) {
            db::Log(db::GAME_ID, "LevelData::LoadActions -- failed loading checkpoints table.");
            lua.PopTable();
            return false;
        }
        lua.PopTable();
    }
    return true;
}

bool LevelData::LoadSettings(BinaryReader& reader)
{
    const std::string cinematic = reader.ReadString();
    if (reader.mFailed) {
        db::Log(db::GAME_ID, "LevelData::LoadSettings -- the .slev ends inside its settings");
        return false;
    }
    if (!IsSafeDataPath(cinematic)) {
        db::Log(db::GAME_ID, "LevelData::LoadSettings -- refused cinematic name '%.80s'", cinematic.c_str());
    } else if (!cinematic.empty()) {
        LuaObject lua;
        lua.NewState(nullptr);
        // A missing cinematic file leaves the intro empty.
        if (lua.DoFile(("movies/" + cinematic).c_str())) mSettings.mCinematic->LoadLua(lua);
    }
    mSettings.mHDRMultiplier = reader.ReadSingle();
    mSettings.mHDRStdDev = reader.ReadSingle();
    mMinZoom = reader.ReadSingle();
    mMaxZoom = reader.ReadSingle();
    if (reader.mFailed) {
        db::Log(db::GAME_ID, "LevelData::LoadSettings -- the .slev ends inside its settings");
        return false;
    }
    return true;
}

bool LevelData::LoadRegions(BinaryReader& reader)
{
    const uint32_t swingPoints = reader.ReadUInt32();
    if (!reader.CheckCount(swingPoints, 8)) {
        db::Log(db::GAME_ID, "LevelData::LoadRegions -- %u swing points do not fit in the .slev", swingPoints);
        return false;
    }
    for (uint32_t i = 0; i < swingPoints; ++i) mCollision->AddSwingPoint(reader.ReadVector2<Vect2>());
    const uint32_t wallRuns = reader.ReadUInt32();
    if (!reader.CheckCount(wallRuns, 16)) {
        db::Log(db::GAME_ID, "LevelData::LoadRegions -- %u wall-run boxes do not fit in the .slev", wallRuns);
        return false;
    }
    for (uint32_t i = 0; i < wallRuns; ++i) {
        const Vect2 a = reader.ReadVector2<Vect2>();
        const Vect2 b = reader.ReadVector2<Vect2>();
        mCollision->AddWallRunRegion(a, b);
    }
    if (!mCollision->LoadShimmyTracks(reader)) return false;
    // A set that cannot be read would leave the platforms misaligned.
    if (!mHDRRegions.SerializeIn(reader) || !mHSLRegions.SerializeIn(reader)) return false;
    return !reader.mFailed;
}

bool LevelData::LoadPlatforms(BinaryReader& reader, unsigned /*version*/)
{
    const uint32_t count = reader.ReadUInt32();
    if (!reader.CheckCount(count, kMinPlatformBytes)) {
        db::Log(db::GAME_ID, "LevelData::LoadPlatforms -- %u platforms do not fit in the .slev", count);
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        mMovingPlatforms.emplace_back();
        cMovingPlatform& platform = mMovingPlatforms.back();
        const std::string name = reader.ReadString();
        const std::string animation = reader.ReadString();
        platform.SetVisualizerHash(Util::HashI(animation.c_str()));
        const std::string kind = reader.ReadString();
        const std::string playMode = reader.ReadString();
        const uint32_t width = reader.ReadUInt32();
        const uint32_t height = reader.ReadUInt32();
        if (reader.mFailed) break;
        if (!animation.empty()) Services().QueueAnimation(animation, "animations/" + animation + ".canim");
        if (kind == "Bar")
            platform.GenerateBar(width, height);
        else if (kind == "One Way")
            platform.GenerateOneWay(width);

        cMovingPlatformPath path;
        path.mName = name;
        path.mPlayMode = cMovingPlatformPath::PlayModeFromName(playMode);
        platform.mStartEnabled = reader.ReadBoolean();
        platform.mTags.Clear();
        platform.mTags.LoadFromString(reader.ReadString());

        const uint32_t points = reader.ReadUInt32();
        if (!reader.CheckCount(points, kMinPathPointBytes)) break;
        for (uint32_t p = 0; p < points; ++p) {
            const std::string type = reader.ReadString();
            const float x = reader.ReadSingle();
            const float y = reader.ReadSingle();
            const float easeIn = reader.ReadSingle();
            const float easeOut = reader.ReadSingle();
            const float duration = reader.ReadSingle();
            if (reader.mFailed) break;
            if (p == 0) {
                platform.mBasePosition = Vect2(x, y);
            } else if (type == "Linear") {
                cMovingPlatformPathSegment segment =
                    cMovingPlatformPathSegment::CreateLinearPath(Vect2(x, y), duration);
                segment.mEaseIn = easeIn;
                segment.mEaseOut = easeOut;
                path.AddPathSeg(segment);
            }
        }
        if (reader.mFailed) break;
        platform.SetPath(path);
    }
    if (reader.mFailed) {
        db::Log(db::GAME_ID, "LevelData::LoadPlatforms -- the .slev ends inside its platforms");
        return false;
    }
    return true;
}

bool LevelData::LoadVizData(BinaryReader& reader)
{
    if (reader.ReadUInt32() != kMagic) {
        db::Log(db::GAME_ID, "LevelData::LoadVizData -- Unexpected level header.");
        return false;
    }
    const uint32_t version = reader.ReadUInt32();
    if (version > kMaxVizVersion) {
        db::Log(db::GAME_ID, "LevelData::LoadVizData -- Wrong level version '%u'", version);
        return false;
    }
    if (version < kMinVizVersion) {
        db::Log(db::GAME_ID, "LevelData::LoadVizData -- Unsupported level version '%u'", version);
        return false;
    }
    const int32_t layers = reader.ReadInt32();
    // A layer record takes at least its header and an element count.
    if (layers > 0 && !reader.CheckCount(uint32_t(layers), 4 * 3 + 4 + 1 + 4)) {
        db::Log(db::GAME_ID, "LevelData::LoadVizData -- %d layers do not fit in the .vlev", layers);
        return false;
    }
    for (int32_t i = 0; i < layers; ++i) {
        if (!LoadLayer(version, reader, int(i))) {
            db::Log(db::GAME_ID, "LevelData::LoadVizData -- the .vlev ends inside layer %d", int(i));
            return false;
        }
    }
    if (reader.mFailed) {
        db::Log(db::GAME_ID, "LevelData::LoadVizData -- the .vlev is truncated");
        return false;
    }
    if (!LoadPresentation()) {
        db::Log(db::GAME_ID, "Error loading presentation file");
        return false;
    }
    return true;
}

bool LevelData::LoadLayer(unsigned version, BinaryReader& reader, int index)
{
    LevelLayer layer;
    layer.mSize.x = float(reader.ReadInt32());
    layer.mSize.y = float(reader.ReadInt32());
    layer.mDepth = reader.ReadInt32();
    layer.mDistance = reader.ReadSingle();
    if (!layer.mLoopTiles.LoadLoopTiles(version, reader, mName.c_str(), index))
        layer.mDetails.LoadGrid(version, reader, mName.c_str(), index, -1);
    if (reader.mFailed) return false;
    if (!layer.mDetails.IsEmpty() || !layer.mLoopTiles.IsEmpty()) mLayers.push_back(std::move(layer));
    return true;
}

bool LevelData::LoadPresentation()
{
    return mPresentation.LoadFromLua("defaultpresentation.lua", mName.c_str());
}

bool LevelData::Reload()
{
    return LoadPresentation();
}

}  // namespace Sim
