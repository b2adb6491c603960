-- The game's rewards, in the order the menus list them. An unlock is earned
-- when its requirement counter reaches "minval" (and, when "dependent" lists
-- ids, one of those is earned), by an "unlockitem" action, or by finishing a
-- campaign level that names it. The save counter of an unlock is "unlock"
-- followed by its id.
unlocks = {
    {
        id = 1,
        name = "Armour",
        desc = "A heavier coat for the long road.",
        image = "textures/ui/unlock_armour.dds",
        requirements = { counter = "totalkills", minval = 50 },
        reward = { outfit = 1, trophy = "ARMOUR" },
    },
    {
        id = 2,
        name = "Shotgun",
        desc = "Close, wide and loud.",
        swf = "ui/unlock_shotgun.gmv",
        requirements = { counter = "maxcombocount", minval = 20 },
        reward = { weapon = "shotgun", trophy = "COMBO_20" },
    },
    {
        id = 3,
        name = "Rocket Launcher",
        desc = "For the things a shotgun will not stop.",
        swf = "ui/unlock_rocketlauncher.gmv",
        requirements = { counter = "grenadeKills", minval = 10, dependent = { 2 } },
        reward = { weapon = "rocketlauncher", trophy = "DEMOLITION" },
    },
    {
        id = 4,
        name = "Sketches",
        desc = "Early drawings of the road.",
        reward = { art = "art/sketches.dds", gamerpic = 0 },
    },
}
