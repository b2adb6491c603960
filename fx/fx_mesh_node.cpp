#include "fx/fx_mesh_node.h"

#include <string>

#include "foundation/binary_stream.h"
#include "foundation/hash.h"
#include "foundation/log.h"
#include "graphics/deformer.h"
#include "graphics/effect.h"
#include "graphics/mesh.h"
#include "graphics/standard_effects.h"

namespace FX {

namespace {

Vect4 ColourOf(uint32_t argb)
{
    constexpr float k = 1.0f / 255.0f;
    return Vect4(float((argb >> 16) & 0xFFu) * k, float((argb >> 8) & 0xFFu) * k, float(argb & 0xFFu) * k,
                 float(argb >> 24) * k);
}

// Mesh names from data stay inside the mesh folder.
bool IsSafeMeshName(const std::string& name)
{
    if (!name.empty() && (name[0] == '/' || name[0] == '\\')) return false;
    return name.find("..") == std::string::npos && name.find(':') == std::string::npos;
}

}  // namespace

FXMeshData::~FXMeshData()
{
    Release();
}

void FXMeshData::Release()
{
    if (mHasMesh && Rendering::MeshManager::s_instance) Rendering::MeshManager::s_instance->Unload(mMeshId);
    mHasMesh = false;
    mMeshId = 0;
    mDeformers.clear();
}

bool FXMeshData::Load(FXRenderNode* node, const FXObjectData&, BinaryReader& in, int, bool reload)
{
    Release();
    const std::string name = in.ReadString();
    if (in.mFailed) return false;
    if (!IsSafeMeshName(name)) {
        db::Log(db::LOAD_ID, "FX mesh: refused mesh name '%s'", name.c_str());
        return false;
    }
    // An effect without a mesh name (or a program without meshes) keeps none.
    Rendering::MeshManager* meshes = Rendering::MeshManager::s_instance;
    if (meshes && !name.empty()) {
        mMeshId = meshes->Load("meshes/" + name, reload);
        mHasMesh = true;
    }
    const uint32_t a = in.ReadUInt32();
    const uint32_t b = in.ReadUInt32();
    mColours[0] = ColourOf(b);
    mColours[1] = ColourOf(a);

    Rendering::Effect* effect = QGraphics::GetEffect(QGraphics::EffectType(node ? node->mEffectType : 0u));
    const uint32_t count = in.ReadUInt32();
    if (!in.CheckCount(count, kMinDeformerBytes)) {
        db::Log(db::LOAD_ID, "FX mesh '%s': %u deformers do not fit the data", name.c_str(), count);
        return false;
    }
    const DeformerFactory* factory = DeformerFactory::s_instance;
    for (uint32_t i = 0; i < count; ++i) {
        const std::string type = in.ReadString();
        std::string lower = type;
        for (char& c : lower) {
            if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        }
        const DeformerFactory::Creator* create = factory ? factory->Find(Util::HashI(lower.c_str())) : nullptr;
        if (in.mFailed || !create) {
            db::Log(db::LOAD_ID, "FX mesh '%s': unknown deformer type '%s'", name.c_str(), type.c_str());
            return false;
        }
        std::shared_ptr<Deformer> deformer = (*create)();
        // A damaged record leaves the reader somewhere inside it: nothing after it can be trusted.
        if (!deformer || !deformer->Deserialize(in, effect)) return false;
        mDeformers.push_back(std::move(deformer));
    }
    mTintHandle = effect ? effect->GetParameterHandle("Tint") : 0;
    return !in.mFailed;
}

bool FXMeshNode::Load(const FXObjectData& data, BinaryReader& in, int version, bool reload)
{
    if (!FXRenderNode::Load(data, in, version, reload)) return false;
    return mMesh.Load(this, data, in, version, reload);
}

}  // namespace FX
