-- Attributes of the player character "drask_mp".
attributes = {
    health = 100,
    speed = 6.0,
}
