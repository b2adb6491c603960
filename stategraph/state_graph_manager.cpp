#include "stategraph/state_graph_manager.h"

namespace StateGraph {
cTransitionFactory* cTransitionFactory::mTheFactory = nullptr;
}
