#include "presentation/replay_packet.h"

#include <algorithm>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define PACKET_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define PACKET_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define PACKET_POISON(p, n) ((void)(p), (void)(n))
#define PACKET_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace Replay {

static_assert(sGameItemReplayPacket::kTypeID == 0x4E598405u);
static_assert(sBasicItemReplayPacket::kTypeID == 0x7A449801u);
static_assert(sSplatReplayPacket::kTypeID == 0x13B9A3C2u);
static_assert(sFXReplayPacket::kTypeID == 0x00661992u);
static_assert(sSplatReplayPacket::kSplatBank == 0x7E714D31u);

namespace {

void CloneInto(cRenderableObjectPacket::Children& out, const cRenderableObjectPacket::Children& source)
{
    out.reserve(out.size() + source.size());
    for (const auto& child : source) out.push_back(child->clone());
}

// Storage of deleted packets, kept per thread by size for the next packets
// of that size. A block may be freed on another thread than the one that
// made it; it then joins that thread's store. Blocks wait poisoned for the
// address sanitizer, so a packet used after deletion is still caught.
class PacketStorage {
public:
    static constexpr std::size_t kGranule = 16;  // at least alignof(std::max_align_t)
    static constexpr std::size_t kLargest = 1024;
    static constexpr std::size_t kKeptBytes = std::size_t(8) << 20;  // per thread

    static std::size_t Rounded(std::size_t size) { return (size + kGranule - 1) / kGranule * kGranule; }

    void* Take(std::size_t rounded)
    {
        Block*& head = mFree[rounded / kGranule - 1];
        Block* block = head;
        if (!block) return ::operator new(rounded);
        PACKET_UNPOISON(block, rounded);
        head = block->mNext;
        mKeptBytes -= rounded;
        return block;
    }
    // False when the store is full; the caller frees the block.
    bool Keep(void* p, std::size_t rounded)
    {
        if (mKeptBytes + rounded > kKeptBytes) return false;
        Block*& head = mFree[rounded / kGranule - 1];
        Block* block = static_cast<Block*>(p);
        block->mNext = head;
        head = block;
        mKeptBytes += rounded;
        PACKET_POISON(block, rounded);
        return true;
    }
    ~PacketStorage()
    {
        for (std::size_t i = 0; i < kLargest / kGranule; ++i) {
            const std::size_t rounded = (i + 1) * kGranule;
            while (Block* block = mFree[i]) {
                PACKET_UNPOISON(block, rounded);
                mFree[i] = block->mNext;
                ::operator delete(block, rounded);
            }
        }
        tStorageGone = true;
    }

    // Set once this thread's store is destroyed: later packets use the heap directly.
    static thread_local bool tStorageGone;

private:
    struct Block {
        Block* mNext;
    };
    Block* mFree[kLargest / kGranule] = {};
    std::size_t mKeptBytes = 0;
};

thread_local bool PacketStorage::tStorageGone = false;
thread_local PacketStorage tPacketStorage;

}  // namespace

void* cRenderableObjectPacket::operator new(std::size_t size)
{
    if (size > PacketStorage::kLargest) return ::operator new(size);
    const std::size_t rounded = PacketStorage::Rounded(size);
    if (PacketStorage::tStorageGone) return ::operator new(rounded);
    return tPacketStorage.Take(rounded);
}

void cRenderableObjectPacket::operator delete(void* block, std::size_t size) noexcept
{
    if (!block) return;
    if (size > PacketStorage::kLargest) {
        ::operator delete(block, size);
        return;
    }
    const std::size_t rounded = PacketStorage::Rounded(size);
    if (PacketStorage::tStorageGone || !tPacketStorage.Keep(block, rounded)) ::operator delete(block, rounded);
}

cRenderableObjectPacket::cRenderableObjectPacket(const cRenderableObjectPacket& other)
    : mLayer(other.mLayer), mDepth(other.mDepth), mSortBias(other.mSortBias)
{
    // Most packets have no children; a deep packet copy makes thousands of them.
    if (!other.mFrontChildren.empty()) CloneInto(mFrontChildren, other.mFrontChildren);
    if (!other.mBehindChildren.empty()) CloneInto(mBehindChildren, other.mBehindChildren);
}

cRenderableObjectPacket& cRenderableObjectPacket::operator=(const cRenderableObjectPacket& other)
{
    if (this == &other) return *this;
    mLayer = other.mLayer;
    mDepth = other.mDepth;
    // Clone before dropping our own, in case the source is one of our children.
    Children front, behind;
    CloneInto(front, other.mFrontChildren);
    CloneInto(behind, other.mBehindChildren);
    mFrontChildren = std::move(front);
    mBehindChildren = std::move(behind);
    return *this;
}

// --- Effects ------------------------------------------------------------------

sFXReplayPacket& sFXReplayPacket::operator=(const sFXReplayPacket& other)
{
    if (this == &other) return *this;
    cRenderableObjectPacket::operator=(other);
    mSortBias = other.mSortBias;
    mFXID = other.mFXID;
    mFXObject = other.mFXObject;
    return *this;
}

std::unique_ptr<cRenderableObjectPacket> sFXReplayPacket::clone() const
{
    // Copy-constructed in one pass: packet copies are the bulk of a deep packet copy.
    auto copy = std::make_unique<sFXReplayPacket>(*this);
    copy->mSortBias = 0.0f;
    return copy;
}

// --- Basic items and splats -----------------------------------------------------

std::unique_ptr<cRenderableObjectPacket> sBasicItemReplayPacket::clone() const
{
    auto copy = std::make_unique<sBasicItemReplayPacket>();
    copy->cRenderableObjectPacket::operator=(*this);
    copy->mBankHash = mBankHash;
    copy->mAnimHash = mAnimHash;
    copy->mTime = mTime;
    copy->mPlayMode = mPlayMode;
    copy->mPosition = mPosition;
    copy->mRotation = mRotation;
    copy->mName = mName;
    return copy;
}

std::unique_ptr<cRenderableObjectPacket> sSplatReplayPacket::clone() const
{
    auto copy = std::make_unique<sSplatReplayPacket>();
    copy->cRenderableObjectPacket::operator=(*this);
    copy->mSplats = mSplats;
    return copy;
}

// --- Game items -------------------------------------------------------------------

sGameItemReplayPacket::sGameItemReplayPacket(const sGameItemReplayPacket& other) : cRenderableObjectPacket()
{
    *this = other;
}

sGameItemReplayPacket& sGameItemReplayPacket::operator=(const sGameItemReplayPacket& other)
{
    if (this == &other) return *this;
    cRenderableObjectPacket::operator=(other);
    CopyFields(other);
    return *this;
}

void sGameItemReplayPacket::CopyFields(const sGameItemReplayPacket& other)
{
    mGrappled = other.mGrappled;
    mGrapplerGUID = other.mGrapplerGUID;
    mGrapplerSlot = other.mGrapplerSlot;
    for (int i = 0; i < 2; ++i) {
        const sGrapplee& from = other.mGrapplees[i];
        sGrapplee& to = mGrapplees[i];
        to.mGUID = from.mGUID;
        to.mMyBone = from.mMyBone;
        to.mPacket = from.mPacket ? std::make_unique<sGameItemReplayPacket>(*from.mPacket) : nullptr;
    }
    mAttributesAlias = other.mAttributesAlias;
    mGUID = other.mGUID;
    mAttributesHash = other.mAttributesHash;
    mAnimHash = other.mAnimHash;
    mSkillAnimBank = other.mSkillAnimBank;
    mSkinIndex = other.mSkinIndex;
    mTimeInState = other.mTimeInState;
    mPlayMode = other.mPlayMode;
    mPosition = other.mPosition;
    mFacingRight = other.mFacingRight;
    mPositioning = other.mPositioning;
    mRotation = other.mRotation;
    mDebugText = other.mDebugText;
    mSymbolOverrides = other.mSymbolOverrides;
    mColourOverrides = other.mColourOverrides;
    mSkinColour = other.mSkinColour;
    mShadowKind = other.mShadowKind;
    mShadowPosition = other.mShadowPosition;
    mHidden = other.mHidden;
    mSelectableInventory = other.mSelectableInventory;
    mSelectedItems = other.mSelectedItems;
    mPounceTargetPosition = other.mPounceTargetPosition;
    mHasPounceTarget = other.mHasPounceTarget;
    mPounceTargetGUID = other.mPounceTargetGUID;
    mLastFlashTick = other.mLastFlashTick;
    mLastFlashSubTickTime = other.mLastFlashSubTickTime;
    mLastFlashID = other.mLastFlashID;
    mInvisibleSymbols = other.mInvisibleSymbols;
}

std::unique_ptr<cRenderableObjectPacket> sGameItemReplayPacket::clone() const
{
    auto copy = std::make_unique<sGameItemReplayPacket>(*this);
    copy->mSortBias = 0.0f;
    return copy;
}

// --- Layers ---------------------------------------------------------------------------

int64_t sLayerReplayPacket::GetVirtualTileIndex(int x, int y, size_t tileCount) const
{
    const int64_t dx = int64_t(x) - mWindowX;
    const int64_t dy = int64_t(y) - mWindowY;
    if (dx < 0 || dy < 0 || dx >= mWindowWidth || dy >= mWindowHeight) return -1;
    const int64_t cell = dx + dy * int64_t(mWindowWidth);
    // A window larger than its cells is a damaged packet, not a tile.
    if (cell >= int64_t(mVirtualTiles.size())) return -1;
    const uint32_t i = uint32_t(mVirtualTiles[size_t(cell)]);
    return i < tileCount ? int64_t(i) : -1;
}

// --- The replay packet -------------------------------------------------------------------

sReplayPacket::sReplayPacket()
{
    Clear();
}

sReplayPacket::sReplayPacket(const sReplayPacket& other)
{
    *this = other;
}

sReplayPacket::~sReplayPacket()
{
    Clear();
}

sReplayPacket& sReplayPacket::operator=(const sReplayPacket& other)
{
    if (this == &other) return *this;
    mSimTick = other.mSimTick;
    mSimSubTickTime = other.mSimSubTickTime;
    mSimSteps = other.mSimSteps;
    mStep = other.mStep;
    mValid = other.mValid;
    mLevelHash = other.mLevelHash;
    mDebugRenderPacket = other.mDebugRenderPacket;
    mDebugRenderPackets = other.mDebugRenderPackets;
    mCameraView = other.mCameraView;
    mViewportPosition = other.mViewportPosition;
    mViewportSize = other.mViewportSize;
    mZoomBlur = other.mZoomBlur;
    mZoomBlurCentre = other.mZoomBlurCentre;
    mZoomBlurSize = other.mZoomBlurSize;
    mZoomBlurLerpMult = other.mZoomBlurLerpMult;
    mZoomBlurTargetGUID0 = other.mZoomBlurTargetGUID0;
    mZoomBlurTargetGUID1 = other.mZoomBlurTargetGUID1;
    mBackgroundBloomScale = other.mBackgroundBloomScale;
    mHSLMasks = other.mHSLMasks;
    mHDRMultiplier = other.mHDRMultiplier;
    mHDRStdDev = other.mHDRStdDev;
    mFlickerAlpha = other.mFlickerAlpha;
    mFade = other.mFade;
    mMinHealthFraction = other.mMinHealthFraction;
    mHSLParams = other.mHSLParams;
    mFlashTick = other.mFlashTick;
    mFlashLength = other.mFlashLength;
    mSimUpdateSeconds = other.mSimUpdateSeconds;
    mSaveSeconds = other.mSaveSeconds;
    mComponentTimes = other.mComponentTimes;
    mLayerPackets = other.mLayerPackets;
    mFXLayers = other.mFXLayers;
    const auto copyList = [](Renderables& to, const Renderables& from) {
        to.clear();
        to.reserve(from.size());
        for (const auto& packet : from) to.push_back(packet->clone());
    };
    copyList(mBehindRenderables, other.mBehindRenderables);
    copyList(mRenderables, other.mRenderables);
    copyList(mFrontRenderables, other.mFrontRenderables);
    return *this;
}

void sReplayPacket::Clear()
{
    mLevelHash = 0;
    mZoomBlur = 0.0f;
    mZoomBlurLerpMult = 20.0f;
    mZoomBlurCentre = Vect2(0.0f, 0.0f);
    mZoomBlurSize = 0.0f;
    mFlashTick = 0xFFFFFFFFu;
    mFlashLength = 5;
    mValid = false;
    mDebugRenderPacket.Clear();
    mFXLayers.clear();
    mLayerPackets.clear();
    mViewportPosition = Vect2(0.0f, 0.0f);
    mViewportSize = Vect2(1.0f, 1.0f);
    mHDRMultiplier = 1.0f;
    mHDRStdDev = 1.0f;
    mFlickerAlpha = 0.0f;
    mFade = 0.0f;
    mMinHealthFraction = 1.0f;
    mHSLParams.clear();
    mSimUpdateSeconds = 0.0f;
    mSaveSeconds = 0.0f;
    mComponentTimes.clear();
    mRenderables.clear();
    mBehindRenderables.clear();
    mFrontRenderables.clear();
    mStep = 0;
}

const sLayerReplayPacket* sReplayPacket::FindLayerReplayPacket(int id) const
{
    for (const sLayerReplayPacket& layer : mLayerPackets)
        if (layer.mLayerID == id) return &layer;
    return nullptr;
}

sReplayPacket::FXLayer* sReplayPacket::FindFXList(int depth, bool behind)
{
    for (FXLayer& layer : mFXLayers)
        if (layer.mLayerDepth == depth && layer.mBehind == behind) return &layer;
    return nullptr;
}

const sReplayPacket::FXLayer* sReplayPacket::FindFXList(int depth, bool behind) const
{
    for (const FXLayer& layer : mFXLayers)
        if (layer.mLayerDepth == depth && layer.mBehind == behind) return &layer;
    return nullptr;
}

const sGameItemReplayPacket* sReplayPacket::GetGameItemReplayPacket(unsigned guid) const
{
    for (const Renderables* list : {&mRenderables, &mBehindRenderables, &mFrontRenderables})
        if (const sGameItemReplayPacket* found = GetGameItemReplayPacket(guid, *list)) return found;
    return nullptr;
}

const sGameItemReplayPacket* sReplayPacket::GetGameItemReplayPacket(unsigned guid, const Renderables& list) const
{
    for (const auto& packet : list) {
        if (packet->GetTypeID() != sGameItemReplayPacket::kTypeID) continue;
        const auto* item = static_cast<const sGameItemReplayPacket*>(packet.get());
        if (item->mGUID == guid) return item;
    }
    return nullptr;
}

void sReplayPacket::AddLayerFX(const FX::FXObject& fx, unsigned id, int depth, bool behind)
{
    FXLayer* layer = FindFXList(depth, behind);
    if (!layer) {
        mFXLayers.push_back(FXLayer{{}, depth, behind});
        layer = &mFXLayers.back();
    }
    layer->mFX.emplace_back(fx, id, 3, 0);
}

}  // namespace Replay
