-- Attributes of the player character "drask2", the second player of a local co-op game.
LoadBase "hero_base"
drask2 = Hero { skin = "drask2", tag = "player2" }
