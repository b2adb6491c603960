-- State graph of the "thug" enemy: idle, walk, turn, fall, land, hit and dead. It
-- patrols: once landed it walks, and turns round at every wall it runs into.
StateGraph = {
    name = "thug",
    Tags = { "enemy" },
    States = {
        {
            name = "idle", source_file = "stategraphs/thug.lua", source_file_line = 6,
            anim = "idle", playmode = "loop", duration = 2,
            tags = "idle canattack",
            events = {
                { event = "move", transitions = { { dest = "walk", source_file = "stategraphs/thug.lua", source_file_line = 11 } } },
            },
        },
        {
            name = "walk", source_file = "stategraphs/thug.lua", source_file_line = 15,
            anim = "walk", playmode = "loop", duration = 1.2,
            tags = "moving canattack",
            on_enter = { { Type = "setfloat", var = "groundspeed", val = 160 } },
            events = {
                { event = "stop", transitions = { { dest = "idle", source_file = "stategraphs/thug.lua", source_file_line = 20 } } },
                { event = "ONRUNINTOWALL", transitions = { { dest = "turn", source_file = "stategraphs/thug.lua", source_file_line = 53 } } },
            },
        },
        {
            name = "turn", source_file = "stategraphs/thug.lua", source_file_line = 54,
            anim = "turn", duration = 0.25,
            tags = "busy",
            on_enter = { { Type = "togglebool", var = "facing" } },
            end_transitions = { { dest = "walk", source_file = "stategraphs/thug.lua", source_file_line = 58 } },
        },
        {
            name = "fall", source_file = "stategraphs/thug.lua", source_file_line = 24,
            anim = "fall", playmode = "loop", duration = 1,
            tags = "air falling",
            events = {
                { event = "land", transitions = { { dest = "idle", source_file = "stategraphs/thug.lua", source_file_line = 29 } } },
                { event = "onland", transitions = { { dest = "land", source_file = "stategraphs/thug.lua", source_file_line = 30 } } },
            },
        },
        {
            -- Walking starts once the landing is over: speed set while the
            -- physics is still landing would be lost to it.
            name = "land", source_file = "stategraphs/thug.lua", source_file_line = 60,
            anim = "land", duration = 0.1,
            end_transitions = { { dest = "walk", source_file = "stategraphs/thug.lua", source_file_line = 63 } },
        },
        {
            name = "hit", source_file = "stategraphs/thug.lua", source_file_line = 33,
            substates = {
                { anim = "hit_front", duration = 0.5 },
            },
            tags = "hurt busy",
            end_transitions = { { dest = "idle", source_file = "stategraphs/thug.lua", source_file_line = 38 } },
        },
        {
            name = "dead", source_file = "stategraphs/thug.lua", source_file_line = 41,
            anim = "death", duration = 2,
            tags = "dead busy",
            -- The death is over once the state is entered: the item counts as dead.
            on_enter = { { Type = "setbool", var = "isdead", val = true } },
        },
    },
    DefaultEvents = {
        { event = "fall", transitions = { { dest = "fall", source_file = "stategraphs/thug.lua", source_file_line = 48 } } },
        { event = "onfall", transitions = { { dest = "fall", source_file = "stategraphs/thug.lua", source_file_line = 48 } } },
        { event = "hit", transitions = { { dest = "hit", source_file = "stategraphs/thug.lua", source_file_line = 49 } } },
        { event = "die", transitions = { { dest = "dead", source_file = "stategraphs/thug.lua", source_file_line = 50 } } },
        { event = "ONKILLED", transitions = { { dest = "dead", source_file = "stategraphs/thug.lua", source_file_line = 51 } } },
    },
}
