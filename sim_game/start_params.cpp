#include "sim_game/start_params.h"

#include <algorithm>
#include <cstring>

#include "foundation/log.h"

std::string sDraskSimStartParams::StartingPlayer::GetName() const
{
    return std::string(mName, strnlen(mName, kNameLength));
}

void sDraskSimStartParams::AddPlayer(const char* name, int playerID, int controllerIndex, int playerIndex)
{
    if (FindPlayerByID(playerID)) {
        db::Log(db::GAME_ID, "sDraskSimStartParams::AddPlayer -- playerID %u already exists.", unsigned(playerID));
        return;
    }
    StartingPlayer player;
    if (name) std::memcpy(player.mName, name, strnlen(name, StartingPlayer::kNameLength));
    player.mPlayerID = playerID;
    player.mControllerIndex = controllerIndex;
    player.mPlayerIndex = playerIndex;
    mPlayers.push_back(player);
}

void sDraskSimStartParams::RemovePlayer(int playerID)
{
    const auto it = std::find_if(mPlayers.begin(), mPlayers.end(),
                                 [playerID](const StartingPlayer& p) { return p.mPlayerID == playerID; });
    if (it != mPlayers.end()) mPlayers.erase(it);
}

sDraskSimStartParams::StartingPlayer* sDraskSimStartParams::FindPlayerByID(int playerID)
{
    for (StartingPlayer& player : mPlayers)
        if (player.mPlayerID == playerID) return &player;
    return nullptr;
}

const sDraskSimStartParams::StartingPlayer* sDraskSimStartParams::FindPlayerByID(int playerID) const
{
    return const_cast<sDraskSimStartParams*>(this)->FindPlayerByID(playerID);
}
