#include "fx/fx_manager.h"

#include <vector>

#include "foundation/binary_stream.h"
#include "foundation/file_util.h"
#include "foundation/hash.h"
#include "foundation/log.h"
#include "foundation/memory_manager.h"
#include "fx/fx_node.h"

namespace FX {

namespace {

// Labels the memory of a load with the path it came from.
class AllocIdScope {
public:
    explicit AllocIdScope(unsigned id) { MemoryManager::PushAllocID(id); }
    ~AllocIdScope() { MemoryManager::PopAllocID(); }
    AllocIdScope(const AllocIdScope&) = delete;
    AllocIdScope& operator=(const AllocIdScope&) = delete;
};

std::unique_ptr<FXObjectData> ReadFile(const char* path, bool reload, FXTextureBanks* banks,
                                       FXAnimationLibrary* animations)
{
    std::vector<char> bytes;
    if (!Util::LoadFile(path, bytes) || bytes.empty()) {
        db::Log(db::GAME_ID, "Failed to load %s", path);
        return nullptr;
    }
    BinaryReaderChecked in(bytes);
    return FXObjectData::Load(in, reload, banks, animations);
}

}  // namespace

FXManager::FXManager(FXTextureBanks* banks, FXAnimationLibrary* animations) : mBanks(banks), mAnimations(animations) {}

FXManager::~FXManager()
{
    std::lock_guard<std::recursive_mutex> lock(mLock);
    mTable.clear();
}

uint32_t FXManager::GetFXID(const char* path)
{
    const std::string name = FileUtil::RemoveExtension(FileUtil::ExtractFilename(path ? path : "").c_str());
    return Util::HashI(name.c_str());
}

uint32_t FXManager::LoadFX(const char* path, bool reload)
{
    if (!path) path = "";
    const uint32_t id = GetFXID(path);
    db::Log(db::LOAD_ID, "FXManager::LoadFX( %s = 0x%x )", path, id);
    bool ok = false;
    {
        std::lock_guard<std::recursive_mutex> lock(mLock);
        AllocIdScope label(Util::HashI(path));
        auto it = mTable.find(id);
        if (it != mTable.end() && !reload) {
            ++it->second.mRefCount;
            ok = true;
        } else if (std::unique_ptr<FXObjectData> data = ReadFile(path, reload, mBanks, mAnimations)) {
            if (it != mTable.end()) {
                // A reload: the count and the path the entry was made with stay.
                it->second.mData = std::move(data);
            } else {
                FXEntry& entry = mTable[id];
                entry.mPath = path;
                entry.mData = std::move(data);
                entry.mRefCount = 1;
            }
            ok = true;
        }
    }
    if (ok) return id;
    db::Log(db::LOAD_ID, "Failed to load FX file '%s'", path);
    db::Log(db::GAME_ID, "Failed to load FX file '%s'", path);
    return 0;
}

void FXManager::UnloadFX(uint32_t id)
{
    db::Log(db::LOAD_ID, "FXManager::UnloadFX( 0x%x )", id);
    std::lock_guard<std::recursive_mutex> lock(mLock);
    auto it = mTable.find(id);
    if (it == mTable.end()) return;
    // An added entry holds no reference: its first unload ends it.
    if (--it->second.mRefCount <= 0) mTable.erase(it);
}

void FXManager::UnloadFX(const char* path)
{
    UnloadFX(GetFXID(path));
}

void FXManager::AddFX(uint32_t id, std::unique_ptr<FXObjectData> data)
{
    std::lock_guard<std::recursive_mutex> lock(mLock);
    FXEntry& entry = mTable[id];
    entry.mPath.clear();
    entry.mData = std::move(data);
}

const FXObjectData* FXManager::GetObjectDataPtr(uint32_t id) const
{
    std::lock_guard<std::recursive_mutex> lock(mLock);
    auto it = mTable.find(id);
    return it == mTable.end() ? nullptr : it->second.mData.get();
}

FXObject FXManager::SpawnFX(uint32_t id, const FXSpawnParams& params) const
{
    const FXObjectData* data = GetObjectDataPtr(id);
    return data ? FXObject(id, data, params) : FXObject();
}

int FXManager::GetRefCount(uint32_t id) const
{
    std::lock_guard<std::recursive_mutex> lock(mLock);
    auto it = mTable.find(id);
    return it == mTable.end() ? -1 : it->second.mRefCount;
}

size_t FXManager::GetEntryCount() const
{
    std::lock_guard<std::recursive_mutex> lock(mLock);
    return mTable.size();
}

// --- effect objects ------------------------------------------------------------

FXObject::FXObject(uint32_t id, const FXObjectData*, const FXSpawnParams& params) : m_spawnParams(params), m_FXID(id) {}

const FXObjectData* FXObject::GetData() const
{
    const FXManager* manager = FXManager::GetInstance();
    return manager ? manager->GetObjectDataPtr(m_FXID) : nullptr;
}

bool FXObject::IsAlive() const
{
    const FXObjectData* data = GetData();
    if (!data || !data->GetRoot()) return false;
    return data->GetRoot()->IsAlive(m_dynamicParams, GetEffectTime());
}

void FXObject::Render(RenderBatch& batch, const Vect3& offset, float scale, const Vect2&, const Vect2&) const
{
    const FXObjectData* data = GetData();
    if (!data || !data->GetRoot()) return;
    RenderContext ctx(batch, m_spawnParams, m_dynamicParams, offset, scale, m_debugRender);
    data->GetRoot()->RenderNode(ctx, GetEffectTime());
}

bool FXObject::ShouldCull(const Vect3& offset, float scale, const Vect2& viewMin, const Vect2& viewMax) const
{
    // The path at the age, not the effect time.
    Mat4 x = m_spawnParams.m_xform;
    m_dynamicParams.GetXform(m_deltaTime, x);
    Mat4 s;
    s(0, 0) = scale;
    s(1, 1) = scale;
    s(2, 2) = scale;
    s(0, 3) = offset.x;
    s(1, 3) = offset.y;
    s(2, 3) = offset.z;
    const Mat4 p = s * x;
    const float px = p(0, 3), py = p(1, 3);
    const float w = viewMax.x - viewMin.x;
    const float h = viewMax.y - viewMin.y;
    return px < viewMin.x - w || px > viewMax.x + w || py < viewMin.y - h || py > viewMax.y + h;
}

void FXObject::Serialize(Serializer& s)
{
    const FXObjectData* data = GetData();
    // Only a label in the metadata: reading ignores it.
    const std::string group = data ? data->GetName() : std::string("FXObject");
    s.PushMeta(group.c_str());
    s.Serialize(m_FXID, "m_FXID");
    s.Serialize(m_spawnParams, "m_spawnParams");
    s.Serialize(m_dynamicParams, "m_dynamicParams");
    s.Serialize(m_deltaTime, "m_deltaTime");
    s.Serialize(m_debugRender, "m_debugRender");
    s.PopMeta();
}

}  // namespace FX
