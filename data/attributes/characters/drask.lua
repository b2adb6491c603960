-- Attributes of the player character "drask".
attributes = {
    health = 100,
    speed = 6.0,
}
