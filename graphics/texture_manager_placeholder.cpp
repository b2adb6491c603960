#include "graphics/texture_manager_placeholder.h"

#include "foundation/file_util.h"
#include "foundation/log.h"

namespace Rendering {

std::shared_ptr<JobInterface> PlaceholderTextureManager::LoadTextureDefs(const char* path, unsigned int*,
                                                                         eAllocationType, bool, bool)
{
    if (!path || !Util::FileExists(path)) {
        db::Log(db::GAME_ID, "TextureManager: texture bank %s is missing", path ? path : "");
        return ThreadManager::CreateDummyJob(JobInterface::Failed);
    }
    db::Log(db::GAME_ID, "TextureManager: found %s (textures are not built yet)", path);
    return ThreadManager::CreateDummyJob(JobInterface::Succeeded);
}

}  // namespace Rendering
