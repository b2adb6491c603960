-- The sample level's intro: the level's title card slides in over a close
-- view of the start, the camera pulls back to the playing view, and the game
-- begins. Enter, Escape or the pad's A, B, Start or Back skips the waits.
-- Rectangles are fractions of the screen: x, y, width, height.
Cinematic = {
    Name = "sample_intro",
    CanSkip = true,
    Transitions = {
        { Type = "Anim", Duration = 0, Start = { 0.3, 0.3, 0.4, 0.4 }, End = { 0.3, 0.3, 0.4, 0.4 } },
        { Type = "Anim", Name = "intro_card", Movie = "intro_card", Duration = 0.4,
          Start = { -1, 0.396, 1, 0.2083 }, End = { 0, 0.396, 1, 0.2083 } },
        { Type = "Wait", Duration = 1.6 },
        { Type = "Anim", Duration = 0.8, Start = { 0.3, 0.3, 0.4, 0.4 }, End = { 0, 0, 1, 1 } },
        { Type = "Wait", Duration = 0.4 },
    },
}
