-- State graph of the "thug" enemy: idle, walk, fall, hit and dead.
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
            events = {
                { event = "stop", transitions = { { dest = "idle", source_file = "stategraphs/thug.lua", source_file_line = 20 } } },
            },
        },
        {
            name = "fall", source_file = "stategraphs/thug.lua", source_file_line = 24,
            anim = "fall", playmode = "loop", duration = 1,
            tags = "air falling",
            events = {
                { event = "land", transitions = { { dest = "idle", source_file = "stategraphs/thug.lua", source_file_line = 29 } } },
            },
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
        },
    },
    DefaultEvents = {
        { event = "fall", transitions = { { dest = "fall", source_file = "stategraphs/thug.lua", source_file_line = 48 } } },
        { event = "hit", transitions = { { dest = "hit", source_file = "stategraphs/thug.lua", source_file_line = 49 } } },
        { event = "die", transitions = { { dest = "dead", source_file = "stategraphs/thug.lua", source_file_line = 50 } } },
    },
}
