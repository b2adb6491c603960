-- State graph of the "thug" enemy: idle, walk, turn, jump, fall, land, attack,
-- hit, held, thrown and dead. Its brain steers it (walk, turn round, jump and
-- stand still as its path asks); left to itself it patrols: once landed it
-- walks, and turns round at every wall it runs into and toward an enemy close
-- behind it. It swings at one close in front.
-- A punch when an enemy is within reach in front, once the strategizer allows
-- it; a thug its brain does not steer punches whenever one is there.
local PUNCH = { type = "and", children = {
    { type = "probe", offset = { 80, 0 }, size = { 96, 160 }, otherteam = true, characters = true },
    { type = "or", children = { { type = "bool", val = "canattacktarget" },
                                { type = "bool", val = "thoughtcontrol", nott = true } } } } }

StateGraph = {
    name = "thug",
    Tags = { "enemy" },
    States = {
        {
            name = "idle", source_file = "stategraphs/thug.lua", source_file_line = 18,
            anim = "idle", playmode = "loop", duration = 2,
            tags = "idle canattack",
            transitions = {
                { dest = "attack", condition = PUNCH, source_file = "stategraphs/thug.lua", source_file_line = 22 },
                -- What the brain's legs ask for.
                { dest = "jump", condition = { type = "bool", val = "ai_jump" }, source_file = "stategraphs/thug.lua", source_file_line = 24 },
                { dest = "turn", condition = { type = "bool", val = "ai_back" }, source_file = "stategraphs/thug.lua", source_file_line = 25 },
                { dest = "walk", condition = { type = "bool", val = "ai_forward" }, source_file = "stategraphs/thug.lua", source_file_line = 26 },
            },
            events = {
                { event = "move", transitions = { { dest = "walk", source_file = "stategraphs/thug.lua", source_file_line = 29 } } },
            },
        },
        {
            name = "walk", source_file = "stategraphs/thug.lua", source_file_line = 33,
            anim = "walk", playmode = "loop", duration = 1.2,
            tags = "moving canattack",
            on_enter = { { Type = "setfloat", var = "groundspeed", val = 160 } },
            transitions = {
                { dest = "attack", condition = PUNCH, source_file = "stategraphs/thug.lua", source_file_line = 22 },
                { dest = "jump", condition = { type = "bool", val = "ai_jump" }, source_file = "stategraphs/thug.lua", source_file_line = 24 },
                { dest = "turn", condition = { type = "bool", val = "ai_back" }, source_file = "stategraphs/thug.lua", source_file_line = 25 },
                -- The brain stands it still where it wants to be.
                { dest = "idle", condition = { type = "and", children = {
                      { type = "bool", val = "thoughtcontrol" }, { type = "bool", val = "ai_forward", nott = true } } },
                  source_file = "stategraphs/thug.lua", source_file_line = 42 },
                -- Left to itself it patrols, turning toward an enemy behind it.
                { dest = "turn", condition = { type = "and", children = {
                      { type = "bool", val = "thoughtcontrol", nott = true },
                      { type = "probe", offset = { -1200, 0 }, size = { 2400, 512 }, otherteam = true, characters = true } } },
                  source_file = "stategraphs/thug.lua", source_file_line = 46 },
            },
            events = {
                { event = "stop", transitions = { { dest = "idle", source_file = "stategraphs/thug.lua", source_file_line = 52 } } },
                { event = "ONRUNINTOWALL", transitions = { { dest = "turn", source_file = "stategraphs/thug.lua", source_file_line = 53 } } },
            },
        },
        {
            -- Off at the speed the brain's path asks for, steered as it flies.
            name = "jump", source_file = "stategraphs/thug.lua", source_file_line = 58,
            anim = "jump_start", duration = 0.25,
            tags = "air aircontrol",
            on_enter = {
                { Type = "setspeed", aijump = true },
                { Type = "playsound", action = "PlaySound", sound = "jump" },
            },
            events = {
                { event = "onland", transitions = { { dest = "land", source_file = "stategraphs/thug.lua", source_file_line = 66 } } },
            },
            end_transitions = { { dest = "fall", source_file = "stategraphs/thug.lua", source_file_line = 68 } },
        },
        {
            name = "turn", source_file = "stategraphs/thug.lua", source_file_line = 71,
            anim = "turn", duration = 0.25,
            tags = "busy",
            on_enter = { { Type = "togglebool", var = "facing" } },
            end_transitions = { { dest = "walk", source_file = "stategraphs/thug.lua", source_file_line = 75 } },
        },
        {
            name = "fall", source_file = "stategraphs/thug.lua", source_file_line = 78,
            anim = "fall", playmode = "loop", duration = 1,
            tags = "air falling aircontrol",
            events = {
                { event = "land", transitions = { { dest = "idle", source_file = "stategraphs/thug.lua", source_file_line = 82 } } },
                { event = "onland", transitions = { { dest = "land", source_file = "stategraphs/thug.lua", source_file_line = 83 } } },
            },
        },
        {
            -- Walking starts once the landing is over: speed set while the
            -- physics is still landing would be lost to it.
            name = "land", source_file = "stategraphs/thug.lua", source_file_line = 89,
            anim = "land", duration = 0.1,
            on_enter = { { Type = "playsound", action = "PlaySound", sound = "land" } },
            end_transitions = { { dest = "walk", source_file = "stategraphs/thug.lua", source_file_line = 92 } },
        },
        {
            -- A slow punch: the fist's hit volume is out from 0.5 s to 0.6 s.
            name = "attack", source_file = "stategraphs/thug.lua", source_file_line = 96,
            anim = "attack", duration = 1.0,
            tags = "attacking busy nograpple",  -- a punching thug cannot be grabbed
            on_enter = {
                { Type = "setfloat", var = "groundspeed", val = 0 },
                { Type = "playsound", action = "PlaySound", sound = "swing" },
            },
            at_time = {
                { attime = 0.5, Type = "spawnAR", offset = { 64, 0 }, size = { 96, 96 }, lifespan = 0.1,
                  fulldamage = { base = 5, tags = "melee", freezetime = 0.05 } },
            },
            end_transitions = { { dest = "walk", source_file = "stategraphs/thug.lua", source_file_line = 107 } },
        },
        {
            name = "hit", source_file = "stategraphs/thug.lua", source_file_line = 110,
            substates = {
                { anim = "hurt", duration = 0.5 },
            },
            tags = "hurt busy",
            -- Thrown by the knockback the hit left, if it left one; heard, seen
            -- and felt a little; then back at it, unless the hit was the last.
            on_enter = {
                { Type = "setspeed", knockback = true },
                { Type = "playsound", action = "PlaySound", sound = "hit" },
                -- The character hit flashes red for a moment.
                { Type = "setflash", flash = "hit" },
                { Type = "spawnFX", FX = "hit", Position = { 24, 48 } },
                { Type = "CameraShake", shake = 0, duration = 0.2, magnitude = 4, speed = 0.04 },
            },
            transitions = {
                { dest = "dead", condition = { type = "bool", val = "isdead" },
                  source_file = "stategraphs/thug.lua", source_file_line = 126 },
            },
            end_transitions = { { dest = "walk", source_file = "stategraphs/thug.lua", source_file_line = 129 } },
        },
        {
            -- Held by a grappler, which carries it and runs its state graph.
            name = "held", source_file = "stategraphs/thug.lua", source_file_line = 133,
            anim = "hurt", playmode = "loop", duration = 10,
            tags = "grappled busy",
        },
        {
            -- Thrown: it lets go of its grappler and flies until it lands.
            name = "thrown", source_file = "stategraphs/thug.lua", source_file_line = 139,
            anim = "fall", playmode = "loop", duration = 3,
            tags = "hurt busy air",
            on_enter = { { Type = "endgrapple", setonground = false } },
            events = {
                { event = "onland", transitions = { { dest = "land", source_file = "stategraphs/thug.lua", source_file_line = 144 } } },
            },
            end_transitions = { { dest = "fall", source_file = "stategraphs/thug.lua", source_file_line = 146 } },
        },
        {
            name = "dead", source_file = "stategraphs/thug.lua", source_file_line = 149,
            anim = "death", duration = 2,
            tags = "dead busy INVINCIBLE",
            -- The death is over once the state is entered: the item counts as dead,
            -- stops, and a body that falls, lands or is hit or grabbed afterwards
            -- stays dead.
            on_enter = {
                { Type = "setbool", var = "isdead", val = true },
                { Type = "setfloat", var = "groundspeed", val = 0 },
                { Type = "playsound", action = "PlaySound", sound = "death" },
            },
            events = {
                { event = "fall" }, { event = "onfall" }, { event = "land" }, { event = "onland" },
                { event = "hit" }, { event = "ONHIT" }, { event = "grappled" }, { event = "thrown" },
                { event = "releasegrapple" },
            },
        },
    },
    DefaultEvents = {
        { event = "fall", transitions = { { dest = "fall", source_file = "stategraphs/thug.lua", source_file_line = 168 } } },
        { event = "onfall", transitions = { { dest = "fall", source_file = "stategraphs/thug.lua", source_file_line = 168 } } },
        { event = "hit", transitions = { { dest = "hit", source_file = "stategraphs/thug.lua", source_file_line = 170 } } },
        { event = "ONHIT", transitions = { { dest = "hit", source_file = "stategraphs/thug.lua", source_file_line = 170 } } },
        { event = "die", transitions = { { dest = "dead", source_file = "stategraphs/thug.lua", source_file_line = 172 } } },
        { event = "ONKILLED", transitions = { { dest = "dead", source_file = "stategraphs/thug.lua", source_file_line = 173 } } },
        -- What the grapple interface reports.
        { event = "grappled", transitions = { { dest = "held", source_file = "stategraphs/thug.lua", source_file_line = 175 } } },
        -- Any hit state may be where the throw finds it.
        { event = "thrown", transitions = { { dest = "thrown", source_file = "stategraphs/thug.lua", source_file_line = 177 } } },
        { event = "releasegrapple", transitions = { { dest = "fall", source_file = "stategraphs/thug.lua", source_file_line = 178 } } },
    },
}
