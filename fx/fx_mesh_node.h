#pragma once

// A node that loads a mesh with two colours and the deformers that drive
// its effect. It draws nothing: meshes have no drawing path yet.

#include <cstdint>
#include <memory>
#include <vector>

#include "fx/fx_node.h"

class Deformer;

namespace FX {

class FXMeshData {
public:
    // Smallest deformer record: an empty type name and a block count.
    static constexpr size_t kMinDeformerBytes = 1 + 4;

    FXMeshData() = default;
    FXMeshData(const FXMeshData&) = delete;
    FXMeshData& operator=(const FXMeshData&) = delete;
    ~FXMeshData();

    bool Load(FXRenderNode* node, const FXObjectData& data, BinaryReader& in, int version, bool reload);
    void Render() const {}

    uint32_t mMeshId = 0;
    bool mHasMesh = false;
    uint32_t mTintHandle = 0;
    Vect4 mColours[2];  // channels / 255; the file's second colour first
    std::vector<std::shared_ptr<Deformer>> mDeformers;

private:
    void Release();
};

class FXMeshNode final : public FXRenderNode {
public:
    bool Load(const FXObjectData& data, BinaryReader& in, int version, bool reload) override;
    void Render(RenderContext&, float) const override {}

    FXMeshData mMesh;
};

}  // namespace FX
