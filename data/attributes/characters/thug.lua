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
        Sources = { "anims/hero.canim" },
    },
    Combat = {
        MaxHealth = 60,
        TurnsOnHit = true,
        ConsumesHit = true,
        CanBeGrappled = true,
    },
    StateGraph = { StateFile = "stategraphs/thug.lua" },
    CollisionSymbols = { "torso", "head" },
    Tags = { "enemy", "thug" },
}
