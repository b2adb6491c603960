-- Camera tuning. "Common" holds the game camera's framing and the blend
-- lengths (seconds) and blend functions (0 linear, 1 quadratic, 2 root) of
-- the predefined easings; "GameCamera" is the record every camera starts
-- from; the two multiplayer tables tune the two-player game and rail cameras.
Common = {
    Offset = { 0, 96 },
    SideFacingOffset = { 160, 0 },
    SideFacingTime = 0.75,
    UpFacingOffset = { 0, 0 },
    UpFacingTime = 0,
    EaseSlow = 10,
    EaseNormal = 5,
    EaseFast = 1,
    EaseBlendSlow = 0,
    EaseBlendNormal = 0,
    EaseBlendFast = 0,
}

GameCamera = {
    IgnoreLevelZoom = false,
    Zoom = 0.8,
    ZoomGain = 2,
    EyeGain = { 0.6, 0.4 },
    EyeGainFar = { 0.6, 0.4 },
    Theta = 320,
    Phi = 0.5,
    Gamma = { 4, 4 },
    PanRadius = 0,
    PanSpeed = 100,
    PanSnapSpeed = 100,
    PanEaseDistance = 300,
}

MultiplayerGameCamera = {
    EdgeBuffer = { 0, 0 },
    CenterOffset = { 0, 0 },
    MaxZoomValue = 2,
    MinZoomValue = 0.25,
    MaxZoomOutSpeed = 0,
    MaxZoomInSpeed = 0,
}

MultiplayerRailCamera = {
    MinEdgeBuffer = 130,
    MaxEdgeBuffer = 600,
    MaxPlayerDistance = 1800,
    MaxZoom = 0.8,
    MaxZoomSpeed = 1,
    YBuffer = 384,
}
