#include "net/network.h"

#include "foundation/log.h"

namespace Net {
Network::Network()
{
    db::Log(db::GAME_ID, "Net::Network: local play only, no network sessions");
}
Network::~Network() = default;
}  // namespace Net
