#include "sim/game.h"

#include "foundation/file_util.h"
#include "foundation/log.h"

namespace Sim {

SimActionFactory* SimActionFactory::mTheFactory = nullptr;

}  // namespace Sim
