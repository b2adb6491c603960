-- The sounds of the menus: the name a movie or a screen asks for, and the
-- event of the sound project it plays.
uisounds = {
    { name = "ui_select", event = "drask/UI/select" },
    { name = "ui_back", event = "drask/UI/back" },
}
