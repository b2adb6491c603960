#pragma once

// The network facade. The game plays on one machine only: it never opens a
// session, a socket or a thread, so the facade answers the renderer's network
// overlay with eight closed slots and an empty debug text. The application
// creates and deletes it; the renderer advances it every frame.

#include <string>

#include "foundation/singleton.h"

namespace Net {

// One player place of a session.
class PlayerSlot {
public:
    virtual ~PlayerSlot() = default;
    virtual int GetState() const { return 0; }  // 0: closed
    virtual const char* GetSlotStateString(int state) const
    {
        (void)state;
        return "closed";
    }
    virtual std::wstring GetName() const { return std::wstring(); }
    virtual int GetPlayerID() const { return 0; }
    virtual bool IsHost() const { return false; }
    virtual bool IsReady() const { return false; }
    virtual bool IsPrivate() const { return false; }
};

class SessionInfo {
public:
    static constexpr unsigned kSlots = 8;
    virtual ~SessionInfo() = default;
    // The slot of that index; a closed slot for an index out of range.
    virtual const PlayerSlot& GetSlot(unsigned index) const
    {
        (void)index;
        return mClosed;
    }

private:
    PlayerSlot mClosed;
};

using P2PDebugInfo = std::string;

class P2PInterface {
public:
    virtual ~P2PInterface() = default;
    virtual void DownloadDebugInfo(P2PDebugInfo& text) { text.clear(); }
};

class Network : public cSingleton<Network> {
public:
    Network();
    virtual ~Network();

    // Advances the facade once per frame; without sessions there is nothing to advance.
    void Update(double dt) { (void)dt; }
    virtual bool InSession() const { return false; }
    virtual const SessionInfo& GetSessionInfo() const { return mSession; }
    virtual P2PInterface& GetP2PInterface() { return mP2P; }

private:
    SessionInfo mSession;
    P2PInterface mP2P;
};

}  // namespace Net
