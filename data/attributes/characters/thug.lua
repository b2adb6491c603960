-- Attributes of the enemy "thug".
thug = {
    type = "ai",
    Physics = {
        Radius = 48,
        GravityMultiplier = 1.0,
        GroundFriction = 1.0,
        CollisionHeight = 96,
        LedgeHangDist = 64,
        BounceSpeedThresh = 1152,
        GroundBouncePercent = 0.1,
        WallBouncePercent = 0.5,
        GroundBounceLateralPercent = 1.0,
    },
    Viz = {
        Scale = 1.0,
        Sources = { "anims/thug.canim" },
        -- A figure's own colour (its hit flash) travels with its overlay.
        ShadowOverlayTexture = "shadow",
        ShadowOverlayOffset = { 0, -8 },
        ShadowOverlaySize = { 128, 32 },
        ShadowOverlayAnchor = "feet",
    },
    Combat = {
        MaxHealth = 60,
        TurnsOnHit = true,
        ConsumesHit = true,
        CanBeGrappled = true,
        -- Its punch reaches about 112 units past its middle.
        DefaultAttackRange = 128,
        DefaultScreenedRange = 200,
        ScreenedRangeNoise = 40,
        DefaultMeleePriority = 1,
    },
    -- A melee fighter: its brain finds the player and walks, hops and jumps
    -- there, and the strategizer paces its punches.
    AI = { role = 0 },
    -- What its legs can do, for the paths it is given: the same jump the
    -- player has (up at 60 degrees), steered in the air as it flies.
    Pathfinder = {
        canjump = true, jumpspeed = 1040, jumpangle = 1.0471976, aircontrolvelocity = 300,
        hopheight = 40, fallheight = 640, canjumpdown = true,
    },
    Locomotion = { AirControlSpeed = 300 },
    StateGraph = { StateFile = "stategraphs/thug.lua" },
    CollisionSymbols = { "torso", "head" },
    Tags = { "enemy", "thug" },
}
