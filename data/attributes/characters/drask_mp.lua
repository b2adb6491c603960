-- Attributes of the player character "drask_mp" in multiplayer games.
LoadBase "hero_base"
drask_mp = Hero { skin = "drask_mp", tag = "multiplayer", maxhealth = 120 }
