#include "net/network.h"

#include "foundation/log.h"

namespace Net {
Network::Network()
{
    db::Log(db::GAME_ID, "Net::Network: networking is not built yet");
}
Network::~Network() = default;
}  // namespace Net
