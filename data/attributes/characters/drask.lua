-- Attributes of the player character "drask".
LoadBase "hero_base"
drask = Hero { skin = "drask", tag = "player1" }
