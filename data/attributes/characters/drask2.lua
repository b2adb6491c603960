-- Attributes of the player character "drask2".
attributes = {
    health = 100,
    speed = 6.0,
}
