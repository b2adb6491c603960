#pragma once

// Placeholder of the effect sandbox until it is built: it takes the game's
// place in the fixed step and does nothing.

#include "app/messages/messages.h"
#include "presentation/replay_packet.h"

class SandboxThread {
public:
    virtual ~SandboxThread() = default;
    void PostMessage(const sMessage& message) { mMessageQueue.PostMessage(message); }
    virtual void Update(float, Replay::sDraskReplayPacket*) { mMessageQueue.ProcessMessages(); }

protected:
    cMessageQueue<sMessage> mMessageQueue;
};
