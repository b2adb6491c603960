#include "graphics/level_vertex_buffers.h"

#include "foundation/binary_stream.h"
#include "foundation/hash.h"
#include "foundation/log.h"
#include "graphics/data_file.h"
#include "graphics/draw_state.h"
#include "graphics/effect.h"
#include "graphics/effect_helpers.h"
#include "graphics/pvw_effect.h"
#include "graphics/standard_effects.h"
#include "graphics/tile_bin.h"
#include "graphics/device.h"

namespace QGraphics {

std::map<uint32_t, VBInfo> m_VBs;

namespace {

// Reads one counted vertex list; false when the count is negative or runs
// past the end of the file.
bool ReadList(BinaryReader& in, std::vector<unsigned char>& out, int& count)
{
    const int32_t n = in.ReadInt32();
    if (in.mFailed || n < 0 || uint64_t(n) * kVBVertexBytes > in.BytesLeft()) return false;
    const unsigned char* p = in.ReadByteValues(unsigned(n) * kVBVertexBytes);
    if (!p && n) return false;
    out.assign(p, p + size_t(n) * kVBVertexBytes);
    count = n;
    return true;
}

void Upload(std::vector<unsigned char>& bytes, GLuint& name)
{
    if (bytes.empty()) return;
    glGenBuffersARB(1, &name);
    glBindBufferARB(GL_ARRAY_BUFFER_ARB, name);
    glBufferDataARB(GL_ARRAY_BUFFER_ARB, GLsizeiptrARB(bytes.size()), bytes.data(), GL_STATIC_DRAW_ARB);
}

void DeleteBuffers(VBInfo& vb)
{
    glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
    for (GLuint* name : {&vb.tileBuffer, &vb.depthBuffer}) {
        if (*name) glDeleteBuffersARB(1, name);
        *name = 0;
    }
}

Rendering::Effect* DefaultEffect()
{
    QGHelper::PVWEffect* e = GetPVWEffect(m_DefaultEffect);
    return e ? e->GetEffect() : nullptr;
}

}  // namespace

bool ParseVBFile(const std::vector<unsigned char>& bytes, std::vector<std::pair<uint32_t, VBInfo>>& entries)
{
    BinaryReaderChecked in(bytes);
    // The tag is optional: without "VBS" and a zero the count starts at 0.
    bool tagged = in.BytesLeft() >= 6 && bytes[0] == 'V' && bytes[1] == 'B' && bytes[2] == 'S' && bytes[3] == 0;
    if (tagged) {
        in.ReadBytes(4);
        in.ReadUInt16();
    }
    const uint32_t n = in.ReadUInt32();
    if (in.mFailed) {
        db::Log(db::LOAD_ID, "Vertex buffer file too short for its entry count (%zu bytes)", bytes.size());
        return false;
    }
    // Entries are read one by one, never reserved by the stored count: a count
    // beyond the data stops at the first entry that is not there.
    for (uint32_t i = 0; i < n; ++i) {
        std::pair<uint32_t, VBInfo> e;
        e.first = in.ReadUInt32();
        if (in.mFailed || !ReadList(in, e.second.tileVertices, e.second.tileVertexCount) ||
            !ReadList(in, e.second.depthVertices, e.second.depthVertexCount)) {
            db::Log(db::LOAD_ID, "Vertex buffer entry %u of %u is damaged or cut short; %u entries kept", i, n, i);
            return false;
        }
        entries.push_back(std::move(e));
    }
    return true;
}

void LoadVBs(const std::vector<unsigned char>& bytes)
{
    std::vector<std::pair<uint32_t, VBInfo>> entries;
    ParseVBFile(bytes, entries);
    for (auto& [id, parsed] : entries) {
        VBInfo& vb = m_VBs[id];
        DeleteBuffers(vb);
        vb = std::move(parsed);
        Upload(vb.tileVertices, vb.tileBuffer);
        Upload(vb.depthVertices, vb.depthBuffer);
    }
    glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
}

void LoadVBs(const std::string& path)
{
    std::vector<unsigned char> bytes;
    if (!ReadDataFile(path.c_str(), bytes)) {
        db::Log(db::LOAD_ID, "Vertex buffer file %s could not be read", path.c_str());
        return;
    }
    LoadVBs(bytes);
}

const VBInfo* GetVBInfo(unsigned id)
{
    auto it = m_VBs.find(id);
    return it == m_VBs.end() ? nullptr : &it->second;
}

uint32_t HashTexturePath(const char* path)
{
    return Util::Hash(path);
}

void CacheLevelTile(const std::string& path, unsigned id, int x, int y, int z)
{
    if (m_TileBinManager) m_TileBinManager->CacheTexture(path, id, x, y, z);
}

void UploadLevelBuffers()
{
    for (auto& [id, vb] : m_VBs) {
        Upload(vb.tileVertices, vb.tileBuffer);
        Upload(vb.depthVertices, vb.depthBuffer);
    }
    glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
}

void DeleteLevelBuffers()
{
    for (auto& [id, vb] : m_VBs) DeleteBuffers(vb);
}

void ZLevelTile_Begin()
{
    SetEffect(EffectDefault, 2, None);
    SetVertexAttributes(PosUV);
    if (Rendering::Effect* e = DefaultEffect()) {
        e->Begin();
        e->BeginPass(0);
    }
}

void ZLevelTile_SetInfo()
{
    QGHelper::PVWEffect* pvw = GetPVWEffect(m_DefaultEffect);
    if (!pvw || !pvw->GetEffect()) return;
    pvw->UpdatePVW();
    pvw->GetEffect()->Set(GetHandle(hDE_TileDepth), GetCurrentDepth());
    pvw->GetEffect()->Commit();
}

void ZLevelTile_Submit(unsigned id)
{
    // Layers being faded stay out of the depth buffer.
    if (m_TintModifiers.w < 1.0f) return;
    const VBInfo* vb = GetVBInfo(id);
    if (!vb || !vb->depthBuffer) return;
    CommitDrawState(vb->depthBuffer, nullptr);
    glDrawArrays(GL_TRIANGLES, 0, vb->depthVertexCount);
}

void ZLevelTIle_End()
{
    if (Rendering::Effect* e = DefaultEffect()) {
        e->EndPass();
        e->End();
    }
    SetVertexAttributes(None);
}

void TexturedLevelTile_Begin(bool noParallax)
{
    SetEffect(EffectDefault, noParallax ? 4 : 2, None);
    Rendering::Effect* e = DefaultEffect();
    if (e) {
        e->Set(GetHandle(hDE_TileDepth), GetCurrentDepth());
        e->Set(GetHandle(hDE_RGBTransform),
               QGHelper::BuildRGBTransform(m_HSLModifiers[0], m_HSLModifiers[1], m_HSLModifiers[2],
                                           m_HSLModifiers[3], m_TintModifiers));
    }
    SetVertexAttributes(PosUV);
    if (e) {
        e->Begin();
        e->BeginPass(1);
    }
}

void TexturedLevelTile_SetInfo()
{
    QGHelper::PVWEffect* pvw = GetPVWEffect(m_DefaultEffect);
    if (!pvw || !pvw->GetEffect()) return;
    pvw->UpdatePVW();
    pvw->GetEffect()->Commit();
}

void TexturedLevelTile_Submit(const std::string& path, unsigned id, int x, int y, int z)
{
    if (m_TileBinManager) m_TileBinManager->SetTexture(path, id, x, y, z);
    const VBInfo* vb = GetVBInfo(id);
    if (!vb || !vb->tileBuffer) return;
    CommitDrawState(vb->tileBuffer, nullptr);
    glDrawArrays(GL_TRIANGLES, 0, vb->tileVertexCount);
}

void TexturedLevelTile_End()
{
    if (Rendering::Effect* e = DefaultEffect()) {
        e->EndPass();
        e->End();
    }
    SetTexture(0u, nullptr);
    SetVertexAttributes(None);
}

}  // namespace QGraphics
