#include "fx/fx_node_factory.h"

#include <cstring>

#include "foundation/binary_stream.h"
#include "foundation/log.h"
#include "fx/fx_anim_node.h"
#include "fx/fx_group_nodes.h"
#include "fx/fx_mesh_node.h"
#include "fx/fx_object_data.h"
#include "fx/fx_particles_node.h"
#include "fx/fx_shape_nodes.h"

namespace FX {

namespace {

template <class N>
std::unique_ptr<FXNode> New()
{
    return std::make_unique<N>();
}

struct TagEntry {
    char tag[5];
    std::unique_ptr<FXNode> (*make)();
};

// One line per tag.
const TagEntry kTags[] = {
    {"ROOT", New<FXRootNode>},
    {"TRAN", New<FXTransformNode>},
    {"TRN2", New<FXTransform2DNode>},
    {"CIRC", New<FXCircularMovementNode>},
    {"BILL", New<FXBillboardNode>},
    {"PTCL", New<FXParticlesNode>},
    {"RING", New<FXRingNode>},
    {"TAIL", New<FXTrailNode>},
    {"ANIM", New<FXAnimNode>},
    {"MESH", New<FXMeshNode>},
};

// Counts the nesting of the load in progress on the data being read.
class DepthGuard {
public:
    explicit DepthGuard(const FXObjectData& data) : mData(data) { ++mData.mLoadDepth; }
    ~DepthGuard() { --mData.mLoadDepth; }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;
    bool TooDeep() const { return mData.mLoadDepth > FXNodeFactory::kMaxDepth; }

private:
    const FXObjectData& mData;
};

}  // namespace

std::unique_ptr<FXNode> FXNodeFactory::Make(const char tag[4])
{
    for (const TagEntry& entry : kTags) {
        if (std::memcmp(entry.tag, tag, 4) == 0) return entry.make();
    }
    return nullptr;
}

std::unique_ptr<FXNode> FXNodeFactory::Create(const FXObjectData& data, BinaryReader& in, int version, bool reload)
{
    const unsigned char* tag = in.ReadBytes(4);
    if (!tag || in.mFailed) return nullptr;
    DepthGuard depth(data);
    if (depth.TooDeep()) {
        // Deeper nesting is no effect the tools write; stop before the stack does.
        db::Log(db::LOAD_ID, "FX nodes nest deeper than %d levels", kMaxDepth);
        in.Fail();
        return nullptr;
    }
    std::unique_ptr<FXNode> node = Make(reinterpret_cast<const char*>(tag));
    if (!node) return nullptr;
    if (!node->Load(data, in, version, reload)) return nullptr;
    node->ReadTrailer(in);
    if (in.mFailed) return nullptr;
    return node;
}

}  // namespace FX
