#include "app/game_end.h"

#include "level/campaign.h"
#include "level/level_data_manager.h"
#include "sim_game/game_session.h"
#include "sim_triggers/checkpoint.h"

eGameEndStep DecideGameEnd(const Sim::cGame& game, cDraskLevelDataManager* levels, sDraskSimStartParams& params)
{
    if (!game.ShouldTerminate()) return eGameEndStep::None;
    if (game.GetSimResult().mGameOverResult <= 0) {
        SetRestartCheckpoint(game, params);
        return eGameEndStep::Restart;
    }
    sCampaignDesc campaign;
    sCampaignDesc::sCampaignLevel entry;
    if (levels && levels->GetCampaign(params.mCampaign.c_str(), campaign))
        campaign.GetCampaignLevel(params.mLevelName.c_str(), entry);
    return entry.mNext.empty() ? eGameEndStep::End : eGameEndStep::NextLevel;
}

void SetRestartCheckpoint(const Sim::cGame& game, sDraskSimStartParams& params)
{
    const Sim::Checkpoint* restart = game.FindRestartCheckpoint();
    params.mSpawnCheckpoint = restart ? restart->GetName() : std::string();
    params.mSpawnPosition = Vect2(0.0f, 0.0f);
}
