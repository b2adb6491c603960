-- The campaigns and the order of their levels. Lists are arrays, so they keep
-- their order. A level without "sublevels" is its own only sublevel; every
-- sublevel needs a RichPresenceContext.
CampaignInfo = {
    Campaigns = {
        {
            name = "main",
            description = "The sample campaign",
            startlevel = "sample",
            tags = { "default" },
            levels = {
                { level = "sample", next = "", name = "sample", RichPresenceContext = 0 },
            },
        },
    },
}
