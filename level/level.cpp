#include "level/level.h"

#include "level/level_data.h"

namespace Sim {

void Level::DebugRender(cDebugRender& render, cStringBuilder& text) const
{
    mLevelData->DebugRender(render, text);
}

}  // namespace Sim
