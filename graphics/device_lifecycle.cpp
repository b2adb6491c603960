// The device events, the shared objects around them, the standard effects and
// the handler registries.
#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "foundation/file_util.h"
#include "graphics/data_file.h"
#include "foundation/log.h"
#include "graphics/device.h"
#include "graphics/dds_reader.h"
#include "graphics/bloom.h"
#include "graphics/device_texture.h"
#include "graphics/display_modes.h"
#include "graphics/draw_state.h"
#include "graphics/effect.h"
#include "graphics/effect_helpers.h"
#include "graphics/level_vertex_buffers.h"
#include "graphics/matrices.h"
#include "graphics/mesh.h"
#include "graphics/pvw_effect.h"
#include "graphics/standard_effects.h"
#include "graphics/tile_bin.h"

namespace QGraphics {

PVWEffectTable m_DefaultEffect = {}, m_ActorEffect = {}, m_ErodeEffect = {}, m_ParticleErodeEffect = {};
QGHelper::PVWEffect* m_DisplacementEffect[4] = {};
QGHelper::PVWEffect* m_FullscreenEffects[4] = {};
TileBinManager* m_TileBinManager = nullptr;

uint32_t mBloomSettingsHandle[4], mDefaultHSLMaskSettingsHandle[4], mActorHSLMaskSettingsHandle[4];
uint32_t hDE_TileDepth[4], hDE_RGBTransform[4];
uint32_t hAE_TintInfo[4], hAE_ShadingUVmadd[4], hAE_ShadingUVclamp[4], hAE_ShadingMult[4], hAE_RGBTransform[4],
    hAE_StencilValue[4];
uint32_t hFE_Center[4], hFE_BlurAmount[4], hFE_BlurVectorLerpMultiplier[4];

const char* const kStandardEffectFiles[kStandardEffectCount] = {
    "shaders/BASE/default.fxc",
    "shaders/DEPTH/default.fxc",
    "shaders/BLOOM/default.fxc",
    "shaders/BLOOM_DEPTH/default.fxc",
    "shaders/BASE/Actors.fxc",
    "shaders/DEPTH/Actors.fxc",
    "shaders/BLOOM/Actors.fxc",
    "shaders/BLOOM_DEPTH/Actors.fxc",
    "shaders/BASE/Erosion.fxc",
    "shaders/DEPTH/Erosion.fxc",
    "shaders/BLOOM/Erosion.fxc",
    "shaders/BLOOM_DEPTH/Erosion.fxc",
    "shaders/BASE/ParticleAlphaErode.fxc",
    "shaders/DEPTH/ParticleAlphaErode.fxc",
    "shaders/BLOOM/ParticleAlphaErode.fxc",
    "shaders/BLOOM_DEPTH/ParticleAlphaErode.fxc",
    "shaders/BASE/Displacement.fxc",
    "shaders/DEPTH/Displacement.fxc",
    "shaders/BLOOM/Displacement.fxc",
    "shaders/BLOOM_DEPTH/Displacement.fxc",
    "shaders/BASE/FullscreenEffects.fxc",
    "shaders/DEPTH/FullscreenEffects.fxc",
    "shaders/BLOOM/FullscreenEffects.fxc",
    "shaders/BLOOM_DEPTH/FullscreenEffects.fxc",
};

namespace {

std::vector<DeviceHandler> gCreateHandlers, gDestroyHandlers, gLostHandlers, gResetHandlers;
Manager<VertexBuffer>* mVertexBufferManager = nullptr;
Manager<VertexDescription>* mVertexDescriptionManager = nullptr;

BatchRecord* const kBatches[6] = {&m_BatchPC,    &m_BatchPCU,          &m_BatchPCUAdv,
                                  &m_BatchActor, &m_BatchParticleErode, &m_DeferedActor};
constexpr int kBatchStrides[6] = {16, 76, 104, 72, 120, 72};

void Remove(std::vector<DeviceHandler>& list, const DeviceHandler& handler)
{
    auto it = std::find(list.begin(), list.end(), handler);
    if (it != list.end()) list.erase(it);
}

void Run(const std::vector<DeviceHandler>& list)
{
    for (const DeviceHandler& h : list) h();
}

template <class F>
void ForEachStandardEffect(F f)
{
    for (int i = 0; i < kStandardEffectCount; ++i)
        if (QGHelper::PVWEffect* e = StandardEffectSlot(i)) f(e);
}

uint32_t Handle(PVWEffectTable& table, int variant, const char* name)
{
    QGHelper::PVWEffect* e = table[variant >> 1][variant & 1];
    return e && e->GetEffect() ? e->GetEffect()->GetParameterHandle(name) : 0;
}
uint32_t Handle(QGHelper::PVWEffect* (&table)[4], int variant, const char* name)
{
    QGHelper::PVWEffect* e = table[variant];
    return e && e->GetEffect() ? e->GetEffect()->GetParameterHandle(name) : 0;
}

void LookUpHandles()
{
    for (int v = 0; v < 4; ++v) {
        mBloomSettingsHandle[v] = Handle(m_DefaultEffect, v, "BloomSettings");
        mDefaultHSLMaskSettingsHandle[v] = Handle(m_DefaultEffect, v, "HSLMaskSettings");
        mActorHSLMaskSettingsHandle[v] = Handle(m_ActorEffect, v, "HSLMaskSettings");
        hDE_TileDepth[v] = Handle(m_DefaultEffect, v, "TileDepth");
        hDE_RGBTransform[v] = Handle(m_DefaultEffect, v, "RGBTransform");
        hAE_TintInfo[v] = Handle(m_ActorEffect, v, "TintInfo");
        hAE_ShadingUVmadd[v] = Handle(m_ActorEffect, v, "ShadingUVmadd");
        hAE_ShadingUVclamp[v] = Handle(m_ActorEffect, v, "ShadingUVclamp");
        hAE_ShadingMult[v] = Handle(m_ActorEffect, v, "ShadingMult");
        hAE_RGBTransform[v] = Handle(m_ActorEffect, v, "RGBTransform");
        hAE_StencilValue[v] = Handle(m_ActorEffect, v, "StencilValue");
        hFE_Center[v] = Handle(m_FullscreenEffects, v, "Center");
        hFE_BlurAmount[v] = Handle(m_FullscreenEffects, v, "BlurAmount");
        hFE_BlurVectorLerpMultiplier[v] = Handle(m_FullscreenEffects, v, "BlurVectorLerpMultiplier");
    }
}

void CreateBatchBuffers()
{
    for (int i = 0; i < 6; ++i) {
        BatchRecord& r = *kBatches[i];
        glGenBuffersARB(1, &r.buffer);
        glBindBufferARB(GL_ARRAY_BUFFER_ARB, r.buffer);
        glBufferDataARB(GL_ARRAY_BUFFER_ARB, GLsizeiptrARB(r.capacity) * kBatchStrides[i], nullptr,
                        GL_STREAM_DRAW_ARB);
        if (have_GL_APPLE_flush_buffer_range) {
            glBufferParameteriAPPLE(GL_ARRAY_BUFFER_ARB, GL_BUFFER_SERIALIZED_MODIFY_APPLE, GL_FALSE);
            glBufferParameteriAPPLE(GL_ARRAY_BUFFER_ARB, GL_BUFFER_FLUSHING_UNMAP_APPLE, GL_FALSE);
        }
    }
    glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
}

void DeleteBatchBuffers()
{
    for (BatchRecord* r : kBatches) {
        glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
        if (r->buffer) glDeleteBuffersARB(1, &r->buffer);
        if (r->secondBuffer) glDeleteBuffersARB(1, &r->secondBuffer);
        r->buffer = r->secondBuffer = 0;
        r->used = 0;
    }
}

HWTexture* LoadDefaultTexture()
{
    std::vector<unsigned char> bytes;
    unsigned name = 0;
    if (!QGraphics::ReadDataFile("textures/default.dds", bytes) ||
        !create_texture_from_dds(bytes.data(), bytes.size(), &name))
        db::Log(db::GAME_ID, "The default texture textures/default.dds could not be loaded");
    Rendering::DdsImage image;
    uint32_t w = 0, h = 0;
    if (Rendering::ReadDds(bytes.data(), bytes.size(), image)) {
        w = image.width;
        h = image.height;
    }
    return new HWTexture(name, w, h);
}

// The scene's colour, bloom and depth targets, at the render size.
void CreateRenderSizeTargets()
{
    const unsigned w = m_ResolutionWidth, h = m_ResolutionHeight;
    m_pRTDiffuse = CreateTexture(w, h, 1, 0, PixelFormat::RGBA, 1, ALLOC_TYPE_MAX, "m_pRTDiffuse", nullptr);
    m_pRTBloom = CreateTexture(w, h, 1, 0, PixelFormat::RGBA, 1, ALLOC_TYPE_MAX, "m_pRTBloom", nullptr);
    m_pRTDepth = CreateTexture(w, h, 1, 0, PixelFormat::RGBA, 1, ALLOC_TYPE_MAX, "m_pRTDepth", nullptr);
    SetBloomRenderTargetExists(m_pRTBloom && m_pRTBloom->GetGLName() != 0);
    SetDepthRenderTargetExists(m_pRTDepth && m_pRTDepth->GetGLName() != 0);
}

void CreateDeviceTextures()
{
    m_pDefaultTexture = LoadDefaultTexture();
    m_pNoiseTexture = CreateTexture(256, 256, 0, 0, PixelFormat::RGBA, 0, ALLOC_TYPE_MAX, "noise tex", nullptr);
    FillNoiseTexture(m_pNoiseTexture, 256, 256);
    CreateRenderSizeTargets();
}

void DeleteTextures(std::initializer_list<HWTexture**> textures)
{
    for (HWTexture** t : textures)
        if (*t) (*t)->ReleaseImmediately();
    for (HWTexture** t : textures) {
        delete *t;
        *t = nullptr;
    }
    m_BatchTexture = nullptr;
}

void DeleteDeviceTextures()
{
    DeleteTextures({&m_pDefaultTexture, &m_pNoiseTexture, &m_pRTDiffuse, &m_pRTBloom, &m_pRTDepth});
}

}  // namespace

void ResizeRenderTargets()
{
    // The batch texture may be one of them: it is forgotten with them.
    DeleteTextures({&m_pRTDiffuse, &m_pRTBloom, &m_pRTDepth});
    CreateRenderSizeTargets();
}

QGHelper::PVWEffect*& StandardEffectSlot(int i)
{
    static QGHelper::PVWEffect* dummy = nullptr;
    const int table = i / 4, v = i % 4;
    switch (table) {
    case 0: return m_DefaultEffect[v >> 1][v & 1];
    case 1: return m_ActorEffect[v >> 1][v & 1];
    case 2: return m_ErodeEffect[v >> 1][v & 1];
    case 3: return m_ParticleErodeEffect[v >> 1][v & 1];
    case 4: return m_DisplacementEffect[v];
    case 5: return m_FullscreenEffects[v];
    default: dummy = nullptr; return dummy;
    }
}

int CurrentEffectVariant()
{
    return (m_BloomRenderTargetEnabled ? 2 : 0) + (m_DepthRenderTargetEnabled ? 1 : 0);
}

QGHelper::PVWEffect* GetPVWEffect(PVWEffectTable& table)
{
    const int v = CurrentEffectVariant();
    return table[v >> 1][v & 1];
}

Rendering::Effect* GetEffect(PVWEffectTable& table)
{
    QGHelper::PVWEffect* e = GetPVWEffect(table);
    return e ? e->GetEffect() : nullptr;
}

QGHelper::PVWEffect* GetPVWEffect(EffectType type)
{
    switch (type) {
    case EffectDefault: return GetPVWEffect(m_DefaultEffect);
    case EffectActor: return GetPVWEffect(m_ActorEffect);
    case EffectErode: return GetPVWEffect(m_ErodeEffect);
    case EffectParticleErode: return GetPVWEffect(m_ParticleErodeEffect);
    default: return nullptr;
    }
}

Rendering::Effect* GetEffect(EffectType type)
{
    QGHelper::PVWEffect* e = GetPVWEffect(type);
    return e ? e->GetEffect() : nullptr;
}

uint32_t GetHandle(const uint32_t (&handles)[4])
{
    return handles[CurrentEffectVariant()];
}

Manager<VertexBuffer>* GetVertexBufferManager()
{
    return mVertexBufferManager;
}

Manager<VertexDescription>* GetVertexDescriptionManager()
{
    return mVertexDescriptionManager;
}

void RegisterOnDeviceCreateHandler(DeviceHandler h)
{
    gCreateHandlers.push_back(h);
}
void RegisterOnDeviceDestroyHandler(DeviceHandler h)
{
    gDestroyHandlers.push_back(h);
}
void RegisterOnDeviceLostHandler(DeviceHandler h)
{
    gLostHandlers.push_back(h);
}
void RegisterOnDeviceResetHandler(DeviceHandler h)
{
    gResetHandlers.push_back(h);
}
void UnRegisterOnDeviceCreateHandler(DeviceHandler h)
{
    Remove(gCreateHandlers, h);
}
void UnRegisterOnDeviceDestroyHandler(DeviceHandler h)
{
    Remove(gDestroyHandlers, h);
}
void UnRegisterOnDeviceLostHandler(DeviceHandler h)
{
    Remove(gLostHandlers, h);
}
void UnRegisterOnDeviceResetHandler(DeviceHandler h)
{
    Remove(gResetHandlers, h);
}

void InitCommon(const Vect2& origin, const Vect2& size)
{
    ResetMatrixStacks();
    Rendering::MeshManager::s_instance = new Rendering::MeshManager();
    Rendering::EffectManager::s_instance = new Rendering::EffectManager();
    mVertexBufferManager = new Manager<VertexBuffer>(8192);
    mVertexDescriptionManager = new Manager<VertexDescription>(32);
    for (int i = 0; i < kStandardEffectCount; ++i) StandardEffectSlot(i) = new QGHelper::PVWEffect(kStandardEffectFiles[i]);
    m_TileBinManager = new TileBinManager();
    QGHelper::Initialize(origin, size);
}

void FinalizeCommon()
{
    if (m_TileBinManager) {
        m_TileBinManager->OnDestroyDevice();
        delete m_TileBinManager;
        m_TileBinManager = nullptr;
    }
    QGHelper::Finalize();
    for (int i = 0; i < kStandardEffectCount; ++i) {
        QGHelper::PVWEffect*& slot = StandardEffectSlot(i);
        if (!slot) continue;
        if (Rendering::EffectManager::s_instance) Rendering::EffectManager::s_instance->Unload(slot->GetKey());
        delete slot;
        slot = nullptr;
    }
    m_BatchEffect = nullptr;
    delete mVertexBufferManager;
    mVertexBufferManager = nullptr;
    delete mVertexDescriptionManager;
    mVertexDescriptionManager = nullptr;
    delete Rendering::EffectManager::s_instance;
    Rendering::EffectManager::s_instance = nullptr;
    delete Rendering::MeshManager::s_instance;
    Rendering::MeshManager::s_instance = nullptr;
}

void DeviceCreateCommon()
{
    InitializeVertexType();
    if (m_TileBinManager) m_TileBinManager->OnCreateDevice();
    ForEachStandardEffect([](QGHelper::PVWEffect* e) { e->OnCreateDevice(); });
    LookUpHandles();
}

void DeviceResetCommon()
{
    if (m_TileBinManager) m_TileBinManager->OnDeviceReset();
    ForEachStandardEffect([](QGHelper::PVWEffect* e) { e->OnResetDevice(); });
}

void DeviceLostCommon()
{
    if (m_TileBinManager) m_TileBinManager->OnDeviceLost();
    ForEachStandardEffect([](QGHelper::PVWEffect* e) { e->OnLostDevice(); });
}

void DeviceDestroyCommon()
{
    FinalizeVertexType();
    FreeHandedOverTextures();
    if (m_TileBinManager) m_TileBinManager->OnDestroyDevice();
    ForEachStandardEffect([](QGHelper::PVWEffect* e) { e->OnDestroyDevice(); });
}

void OnCreateDevice()
{
    DeviceCreateCommon();
    CreateBatchBuffers();
    CreateDeviceTextures();
    Bloom::OnCreateDevice();
    UploadLevelBuffers();
    Run(gCreateHandlers);
    m_AdapterStatus = 0;
}

void OnResetDevice()
{
    DeviceResetCommon();
    CreateBatchBuffers();
    CreateDeviceTextures();
    Bloom::OnResetDevice();
    Run(gResetHandlers);
    m_AdapterStatus = 0;
}

void OnDeviceLost()
{
    DeviceLostCommon();
    DeleteBatchBuffers();
    DeleteDeviceTextures();
    Bloom::OnLostDevice();
    Run(gLostHandlers);
    m_AdapterStatus = 1;
}

void OnDestroyDevice()
{
    DeviceDestroyCommon();
    DeleteBatchBuffers();
    DeleteDeviceTextures();
    DeleteLevelBuffers();
    Bloom::OnDestroyDevice();
    Run(gDestroyHandlers);
    m_AdapterStatus = 1;
}

int GetStatus()
{
    return m_AdapterStatus;
}

bool IsLoading()
{
    return m_TileBinManager && m_TileBinManager->IsLoading();
}

void RunBeginSceneHooks()
{
    SetVertexAttributes(None);
    if (m_TileBinManager) m_TileBinManager->Update();
    ClearHSLModifiers();
}

void RunEndSceneHooks()
{
    Submit_Batch();
}

void Reset()
{
    if (m_WindowedMode)
        m_PreviousWorkingWindowedDisplayMode = m_ResolutionMode;
    else
        m_PreviousWorkingFullscreenDisplayMode = m_ResolutionMode;
    OnResetDevice();
}

void ClearCaches()
{
    if (m_TileBinManager) m_TileBinManager->ClearCache();
    DeleteLevelBuffers();
    m_VBs.clear();
}

}  // namespace QGraphics
