-- State graph of the player character. Loaded with the options as globals:
-- SGVARS_difficulty holds the chosen difficulty; the controls and check types
-- have names (CONTROL_JUMP, CHECK_PRESSED, ...).
StateGraph = {
    name = "drask",
    Tags = { "player" },
    States = {
        {
            name = "idle", source_file = "stategraphs/drask.lua", source_file_line = 9,
            anim = "idle", playmode = "loop", duration = 2,
            tags = "idle canmove canattack",
            on_enter = { { Type = "setfloat", var = "groundspeed", val = 0 } },
            -- Forward (the way the player faces) walks; back turns round first.
            transitions = {
                { dest = "walk", condition = { type = "checkcontrol", controlval = CONTROL_FRWD, checktype = CHECK_HELD },
                  source_file = "stategraphs/drask.lua", source_file_line = 15 },
                { dest = "turn", condition = { type = "checkcontrol", controlval = CONTROL_BACK, checktype = CHECK_HELD },
                  source_file = "stategraphs/drask.lua", source_file_line = 17 },
                -- A press of the melee button attacks; one of the jump button jumps.
                { dest = "attack", condition = { type = "checkcontrol", controlval = CONTROL_MELE, checktype = CHECK_PRESSED },
                  source_file = "stategraphs/drask.lua", source_file_line = 20 },
                { dest = "jump", condition = { type = "checkcontrol", controlval = CONTROL_JUMP, checktype = CHECK_PRESSED },
                  source_file = "stategraphs/drask.lua", source_file_line = 22 },
                -- A press of the grab button reaches for whoever is in front.
                { dest = "grab", condition = { type = "checkcontrol", controlval = CONTROL_BLK1, checktype = CHECK_PRESSED },
                  source_file = "stategraphs/drask.lua", source_file_line = 25 },
            },
            events = {
                { event = "move", transitions = { { dest = "walk", source_file = "stategraphs/drask.lua", source_file_line = 29 } } },
                { event = "jump", transitions = { { dest = "jump", source_file = "stategraphs/drask.lua", source_file_line = 30 } } },
            },
        },
        {
            name = "walk", source_file = "stategraphs/drask.lua", source_file_line = 34,
            anim = "walk", playmode = "loop", duration = 1,
            tags = "moving canmove canattack",
            -- The run speed the way the player faces, while forward is held.
            on_enter = { { Type = "setfloat", var = "groundspeed", val = 640 } },
            transitions = {
                { dest = "attack", condition = { type = "checkcontrol", controlval = CONTROL_MELE, checktype = CHECK_PRESSED },
                  source_file = "stategraphs/drask.lua", source_file_line = 20 },
                { dest = "jump", condition = { type = "checkcontrol", controlval = CONTROL_JUMP, checktype = CHECK_PRESSED },
                  source_file = "stategraphs/drask.lua", source_file_line = 22 },
                -- A press of the grab button reaches for whoever is in front.
                { dest = "grab", condition = { type = "checkcontrol", controlval = CONTROL_BLK1, checktype = CHECK_PRESSED },
                  source_file = "stategraphs/drask.lua", source_file_line = 25 },
                { dest = "idle", condition = { type = "checkcontrol", controlval = CONTROL_FRWD, checktype = CHECK_NOT_HELD },
                  source_file = "stategraphs/drask.lua", source_file_line = 47 },
            },
            events = {
                { event = "stop", transitions = { { dest = "idle", source_file = "stategraphs/drask.lua", source_file_line = 51 } } },
                { event = "jump", transitions = { { dest = "jump", source_file = "stategraphs/drask.lua", source_file_line = 30 } } },
            },
        },
        {
            name = "turn", source_file = "stategraphs/drask.lua", source_file_line = 56,
            anim = "turn", duration = 0.05,
            tags = "busy",
            on_enter = { { Type = "togglebool", var = "facing" } },
            end_transitions = { { dest = "idle", source_file = "stategraphs/drask.lua", source_file_line = 60 } },
        },
        {
            -- A sword swing: the blade's hit volume is out from 0.1 s to 0.25 s.
            name = "attack", source_file = "stategraphs/drask.lua", source_file_line = 64,
            anim = "attack", duration = 0.4,
            tags = "attacking busy",
            on_enter = {
                { Type = "setfloat", var = "groundspeed", val = 0 },
                { Type = "playsound", action = "PlaySound", sound = "swing" },
            },
            at_time = {
                { attime = 0.1, Type = "spawnAR", offset = { 72, 0 }, size = { 112, 96 }, lifespan = 0.15,
                  -- Knockback angles count from the victim's facing: past a quarter
                  -- turn they send a victim that faces the sword back and up.
                  fulldamage = { base = 25, tags = "melee", freezetime = 0.05, selffreezetime = 0.05,
                                 knockbackspeed = 320, knockbackangle = 2.64 } },
            },
            end_transitions = { { dest = "idle", source_file = "stategraphs/drask.lua", source_file_line = 78 } },
        },
        {
            -- A grab: a hit volume that takes hold of a character that can be
            -- grappled; the grapple interface then reports "grapple".
            name = "grab", source_file = "stategraphs/drask.lua", source_file_line = 83,
            anim = "hold", duration = 0.3,
            tags = "busy",
            on_enter = { { Type = "setfloat", var = "groundspeed", val = 0 } },
            at_time = {
                { attime = 0.05, Type = "spawnAR", offset = { 64, 0 }, size = { 96, 96 }, lifespan = 0.15,
                  grapple = true, fulldamage = { base = 0, tags = "grab" } },
            },
            events = {
                { event = "grapple", transitions = { { dest = "hold", source_file = "stategraphs/drask.lua", source_file_line = 92 } } },
            },
            end_transitions = { { dest = "idle", source_file = "stategraphs/drask.lua", source_file_line = 94 } },
        },
        {
            -- Holding: the held character is carried at "grapple_0" until a
            -- press of the melee button throws it.
            name = "hold", source_file = "stategraphs/drask.lua", source_file_line = 99,
            anim = "hold", playmode = "loop", duration = 4,
            tags = "busy grappling",
            transitions = {
                { dest = "throw", condition = { type = "checkcontrol", controlval = CONTROL_MELE, checktype = CHECK_PRESSED },
                  source_file = "stategraphs/drask.lua", source_file_line = 103 },
            },
            events = {
                { event = "RELEASEDGRAPPLEE", transitions = { { dest = "idle", source_file = "stategraphs/drask.lua", source_file_line = 107 } } },
            },
            -- Nobody holds on for ever.
            end_transitions = { { dest = "throw", source_file = "stategraphs/drask.lua", source_file_line = 110 } },
        },
        {
            -- The throw: a hit on the held character tells it that it is
            -- thrown (it lets go), then a shove hits it with a knockback.
            name = "throw", source_file = "stategraphs/drask.lua", source_file_line = 115,
            anim = "hold", duration = 0.35,
            tags = "attacking busy",
            on_enter = {
                { Type = "hitgrapplepartner", slot = 0, event = "thrown", damage = { base = 10, tags = "throw" } },
            },
            at_time = {
                { attime = 0, Type = "spawnAR", offset = { 32, 16 }, size = { 192, 192 }, lifespan = 0.1,
                  fulldamage = { base = 5, tags = "throw", knockbackspeed = 720, knockbackangle = 0.7 } },
            },
            end_transitions = { { dest = "idle", source_file = "stategraphs/drask.lua", source_file_line = 125 } },
        },
        {
            name = "jump", source_file = "stategraphs/drask.lua", source_file_line = 128,
            substates = {
                { anim = "jump_start", duration = 0.25 },
                { anim = "jump_air", playmode = "loop", duration = 0.5 },
            },
            tags = "air aircontrol",
            -- Up at 900 (an apex about 430 high), keeping the run's speed.
            on_enter = {
                { Type = "setspeed", airspeed = { 0, 900 } },
                { Type = "playsound", action = "PlaySound", sound = "jump" },
            },
            time_tags = { { tag = "rising", starttime = 0, endtime = 0.25 } },
            end_transitions = { { dest = "fall", source_file = "stategraphs/drask.lua", source_file_line = 140 } },
        },
        {
            name = "fall", source_file = "stategraphs/drask.lua", source_file_line = 143,
            anim = "fall", playmode = "loop", duration = 1,
            tags = "air falling aircontrol",
        },
        {
            name = "land", source_file = "stategraphs/drask.lua", source_file_line = 148,
            anim = "land", duration = 0.2,
            on_enter = { { Type = "playsound", action = "PlaySound", sound = "land" } },
            end_transitions = { { dest = "idle", source_file = "stategraphs/drask.lua", source_file_line = 151 } },
        },
        {
            name = "hit", source_file = "stategraphs/drask.lua", source_file_line = 154,
            anim = "hurt", duration = 0.4,
            tags = "hurt busy",
            condition_tags = { { tag = "invulnerable", starttime = 0, endtime = 0.2 } },
            -- Thrown by the knockback the hit left, if it left one; heard,
            -- sparks where the blow landed and the camera shaken a little.
            on_enter = {
                { Type = "setspeed", knockback = true },
                { Type = "playsound", action = "PlaySound", sound = "hit" },
                -- The character hit flashes red for a moment.
                { Type = "setflash", flash = "hit" },
                { Type = "spawnFX", FX = "hit", Position = { 24, 48 } },
                { Type = "CameraShake", shake = 0, duration = 0.2, magnitude = 4, speed = 0.04 },
            },
            end_transitions = { { dest = "idle", source_file = "stategraphs/drask.lua", source_file_line = 151 } },
        },
        {
            name = "dead", source_file = "stategraphs/drask.lua", source_file_line = 171,
            anim = "death", duration = 1.5,
            tags = "dead busy INVINCIBLE",
            -- The death is over once the state is entered: the player counts as
            -- dead and stops, and a body that lands or is hit afterwards stays dead.
            on_enter = {
                { Type = "setbool", var = "isdead", val = true },
                { Type = "setfloat", var = "groundspeed", val = 0 },
                { Type = "playsound", action = "PlaySound", sound = "death" },
            },
            events = {
                { event = "land" }, { event = "onland" }, { event = "fall" }, { event = "onfall" },
                { event = "hit" }, { event = "ONHIT" },
            },
        },
    },
    DefaultEvents = {
        { event = "land", transitions = { { dest = "land", source_file = "stategraphs/drask.lua", source_file_line = 188 } } },
        { event = "fall", transitions = { { dest = "fall", source_file = "stategraphs/drask.lua", source_file_line = 189 } } },
        -- What the physics object reports.
        { event = "onland", transitions = { { dest = "land", source_file = "stategraphs/drask.lua", source_file_line = 188 } } },
        { event = "onfall", transitions = { { dest = "fall", source_file = "stategraphs/drask.lua", source_file_line = 189 } } },
        { event = "hit", transitions = { { dest = "hit", source_file = "stategraphs/drask.lua", source_file_line = 193 } } },
        { event = "die", transitions = { { dest = "dead", source_file = "stategraphs/drask.lua", source_file_line = 194 } } },
        -- What the combat interface reports.
        { event = "ONHIT", transitions = { { dest = "hit", source_file = "stategraphs/drask.lua", source_file_line = 193 } } },
        { event = "ONKILLED", transitions = { { dest = "dead", source_file = "stategraphs/drask.lua", source_file_line = 194 } } },
    },
}
