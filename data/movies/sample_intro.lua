-- The sample level's intro, kept short: the level's title card slides in
-- over a small framed view of the start, the view opens out to the whole
-- screen, and the game begins. Enter, Escape or the pad's A, B, Start or Back skips the waits.
-- Rectangles are fractions of the screen: x, y, width, height.
Cinematic = {
    Name = "sample_intro",
    CanSkip = true,
    Transitions = {
        { Type = "Anim", Duration = 0, Start = { 0.3, 0.3, 0.4, 0.4 }, End = { 0.3, 0.3, 0.4, 0.4 } },
        { Type = "Anim", Name = "intro_card", Movie = "intro_card", Duration = 0.2,
          Start = { -1, 0.396, 1, 0.2083 }, End = { 0, 0.396, 1, 0.2083 } },
        { Type = "Wait", Duration = 0.7 },
        { Type = "Anim", Duration = 0.3, Start = { 0.3, 0.3, 0.4, 0.4 }, End = { 0, 0, 1, 1 } },
    },
}
