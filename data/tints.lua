-- Colour tints of the game's materials, by name (0xAARRGGBB).
tints = {
    { name = "default", colour = 0xFFFFFFFF },
}
