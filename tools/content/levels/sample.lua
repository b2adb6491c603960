-- The sample campaign's first level, compiled by the level builder:
--   build/release/bin/make_level tools/content/levels/sample.lua data-pc/levels
-- Units: the world's y axis points up; the level is width x height cells of 64.
-- A segment's normal is its direction turned a quarter turn counter-clockwise,
-- so floors run left to right and the right-hand wall runs downwards.
-- The lowest floors lie two cells above the level's bottom edge: the camera
-- keeps inside the level, so a floor on the edge would leave a standing
-- character's feet at the bottom of the screen; the band below shows earth.
Level = {
    name = "sample",
    simVersion = 7,
    vizVersion = 9,
    width = 112,
    height = 24,
    minZoom = 0.5,
    maxZoom = 1.5,
    hdrMultiplier = 1.0,
    hdrStdDev = 1.0,
    tutorials = "tut_move tut_jump tut_attack tut_grab",
    -- The intro a new game of the level opens with (data/movies/).
    cinematic = "sample_intro.lua",

    segments = {
        -- the ground, in three runs with a step up
        { x1 = 0, y1 = 128, x2 = 1536, y2 = 128, tags = "ground" },
        { x1 = 1536, y1 = 128, x2 = 1536, y2 = 256 },
        { x1 = 1536, y1 = 256, x2 = 3072, y2 = 256, tags = "ground" },
        { x1 = 3072, y1 = 256, x2 = 4096, y2 = 128, tags = "ground slope" },
        -- past the slope's foot, a step up to the arena, where the thugs come in
        -- waves; a walker turns round at it
        { x1 = 4096, y1 = 128, x2 = 4096, y2 = 384 },
        { x1 = 4096, y1 = 384, x2 = 5376, y2 = 384, tags = "ground" },
        -- the fatal pit, 768 wide: a walker's hop off its edge (384 up at run
        -- speed) carries about 520, so walking off falls in, and only a jump
        -- clears it; a floor for what falls in to lie on
        { x1 = 5376, y1 = 384, x2 = 5376, y2 = 128 },
        { x1 = 5376, y1 = 128, x2 = 6144, y2 = 128, tags = "pit" },
        { x1 = 6144, y1 = 128, x2 = 6144, y2 = 384 },
        -- the exit ledge, 1024 wide: a full-speed jump from the pit's edge
        -- (about 1220 long) lands on it well short of the end wall
        { x1 = 6144, y1 = 384, x2 = 7168, y2 = 384, tags = "ground" },
        -- the outer walls
        { x1 = 0, y1 = 1536, x2 = 0, y2 = 128 },
        { x1 = 7168, y1 = 384, x2 = 7168, y2 = 1536 },
        -- a ledge that can be jumped through from below
        { x1 = 640, y1 = 448, x2 = 1024, y2 = 448, oneSided = true, tags = "ledge" },
    },

    swingPoints = { { x = 2048, y = 768 } },
    wallRuns = { { x1 = 4032, y1 = 128, x2 = 4096, y2 = 1152 } },
    shimmyTracks = {
        { points = { { x = 2400, y = 828, tags = "pipe" }, { x = 2800, y = 828 } } },
    },

    -- A platform's width counts steps of 64 units and its height cells of 64:
    -- the lift is 192 by 64.
    platforms = {
        {
            name = "lift", animation = "platform_lift", kind = "Bar", playMode = "Ping-Pong",
            width = 3, height = 1, startEnabled = true, tags = "lift",
            points = {
                { type = "Start", x = 1280, y = 192 },
                { type = "Linear", x = 0, y = 384, duration = 3.0, easeIn = 0.5, easeOut = 0.5 },
            },
        },
    },

    -- The tile pictures, packed into tiles.zip (mounted over "levels/sample"),
    -- are written by the texture builder: make_textures --sample-tiles tools/content/levels/sample_tiles.
    -- Each element's geometry is its cell (the builder writes "vertex_buffers"
    -- keyed by the element's hash), so elements of one picture take hashes of their own.
    tiles = {
        { file = "sample_tiles/sky_a.dds", name = "sky_a.dds" },
        { file = "sample_tiles/sky_b.dds", name = "sky_b.dds" },
        { file = "sample_tiles/hills.dds", name = "hills.dds" },
        { file = "sample_tiles/ground_a.dds", name = "ground_a.dds" },
        { file = "sample_tiles/ground_b.dds", name = "ground_b.dds" },
        { file = "sample_tiles/pit.dds", name = "pit.dds" },
    },

    -- A layer is drawn so that its width and height span the level's at
    -- every camera position, whatever its parallax distance: content that
    -- covers the layer from 0 to its size fills the view. The far layers'
    -- sizes make one of their units one level unit at the default zoom (a
    -- 1600 x 900 view): width = 1600 (7168 + 2d) / (1600 + 2d) and height =
    -- 900 (1536 + 2d) / (900 + 2d) for a distance d. The layers below are
    -- filled in by the functions after this table.
    layers = {
        {   -- the far sky: a row of looping tiles, each as high as the layer
            width = 4384, height = 1129, depth = -10, distance = 800.0, loop = true,
            tileWidth = 1024, tileHeight = 1280, formation = 0, startTile = 0,
            tiles = {
                { weight = 3, edgePosX = 1, edgeNegX = 1, cellWidth = 1024, cellHeight = 1280,
                  elements = { { texture = "levels/sample/sky_a.dds", x = 0, y = 0 } } },
                { weight = 1, edgePosX = 1, edgeNegX = 1, cellWidth = 1024, cellHeight = 1280,
                  elements = { { texture = "levels/sample/sky_b.dds", x = 0, y = 0, column = 1 } } },
            },
        },
        {   -- hills between the sky and the play plane, along the layer's foot
            width = 5577, height = 1272, depth = -5, distance = 320.0, gridId = 2,
            cellWidth = 512, cellHeight = 160,
            elements = {},
        },
        {   -- the play plane, as large as the level: earth under every floor
            -- run, its top 32 units above the floor (the feet stand in it),
            -- and a margin past the outer walls for the arena's wider camera
            width = 7168, height = 1536, depth = 0, distance = 0.0, gridId = 1,
            cellWidth = 256, cellHeight = 256,
            elements = {},
        },
        {   -- the ledge's slab, on the play plane behind the characters
            width = 7168, height = 1536, depth = -1, distance = 0.0, gridId = 3,
            cellWidth = 384, cellHeight = 40,
            elements = {
                { texture = "levels/sample/ground_a.dds", hash = 0x5A0301, x = 640, y = 416, column = 0, row = 0 },
            },
        },
    },

    script = [[
-- Whatever falls into the arena's pit dies there.
-- The player stepping onto the arena starts two waves of thugs, one after the
-- other, in an arena locked until both are dead; the first wave's thugs come
-- one at a time. A wave's thugs carry its spawn tag, and "spawntag" is that
-- tag's hash: "wave1" is 1853194328, "wave2" 1853194329. Once the second wave
-- is dead, the ledge past the pit is the level's exit: standing on it wins
-- (its region is a thin band over the floor, so a jump over it wins nothing),
-- and the pit is switched off, so nothing hurts the winner.
-- The first stretch shows how to walk; past it, where the first thug is
-- seen coming over the upper run and down the step, how to attack; the foot
-- of the step (a walker stops at it) how to jump, and the arena's edge how to
-- grab and throw. Each prompt goes once the player has done what it asks.
Actions = {
    { Type = "spawnregiontrigger", TriggerName = "tut_move", TriggerCount = 1,
      Region = { Type = 2, Position = { 0, 0 }, Size = { 640, 1536 } },
      EnterActions = {
        { Type = "tutorial", show = true, track = true, index = 0, movieclip = "tut_move", helptext = "IDS_TUT_MOVE" },
      } },
    { Type = "spawnregiontrigger", TriggerName = "tut_jump", TriggerCount = 1,
      Region = { Type = 2, Position = { 1344, 128 }, Size = { 192, 256 } },
      EnterActions = {
        { Type = "tutorial", show = true, track = true, index = 1, movieclip = "tut_jump", helptext = "IDS_TUT_JUMP" },
      } },
    { Type = "spawnregiontrigger", TriggerName = "tut_attack", TriggerCount = 1,
      Region = { Type = 2, Position = { 384, 0 }, Size = { 832, 1536 } },
      EnterActions = {
        { Type = "tutorial", show = true, track = true, index = 2, movieclip = "tut_attack", helptext = "IDS_TUT_ATTACK" },
      } },
    { Type = "spawnregiontrigger", TriggerName = "tut_grab", TriggerCount = 1,
      Region = { Type = 2, Position = { 4096, 384 }, Size = { 512, 1152 } },
      EnterActions = {
        { Type = "tutorial", show = true, track = true, index = 3, movieclip = "tut_grab", helptext = "IDS_TUT_GRAB" },
      } },
    { Type = "addareaeffect", Tags = { "pit" }, lower = { 5376, 128 }, upper = { 6144, 320 },
      fatal = true, killevent = "die", applytomob = true, applytoplayer = true },
    { Type = "spawnregiontrigger", TriggerName = "arena", TriggerCount = 1,
      Region = { Type = 2, Position = { 4096, 384 }, Size = { 1024, 512 } },
      EnterActions = {
        { Type = "enemygeneratoraction", params = {
            setbounds = { min_bounds = { 4096, 0 }, max_bounds = { 7168, 1536 } },
            Waves = {
              { wavenum = 1, spawntag = 1853194328, maxenemies = 1, deathinterval = 1,
                initialdelay = 1, spawndelay = 1,
                SpawnActions = {
                  { Type = "spawncharacter", Attributes = "thug", Position = { 5000, 1028 },
                    InitState = "fall", facing = 1, Tags = { "wave1" } },
                  { Type = "spawncharacter", Attributes = "thug", Position = { 5200, 1028 },
                    InitState = "fall", facing = 1, Tags = { "wave1" } },
                } },
              -- the second wave comes from beyond the pit: the first thug walks
              -- into it on its way to the player
              { wavenum = 2, spawntag = 1853194329, maxenemies = 2, deathinterval = 1,
                initialdelay = 2, spawndelay = 2,
                -- The cleared arena says so on the prompts' panel and points on
                -- (a prompt is the player's: a region round him shows it).
                EndActions = {
                  { Type = "spawnregiontrigger", TriggerName = "cleared", TriggerCount = 1,
                    Region = { Type = 2, Position = { 4096, 0 }, Size = { 3072, 1536 } },
                    EnterActions = {
                      { Type = "tutorial", show = true, track = false, index = 4, movieclip = "tut_exit",
                        helptext = "IDS_ARENA_CLEARED" },
                    } },
                  { Type = "spawnregiontrigger", TriggerName = "exit", TriggerCount = 1,
                    Region = { Type = 2, Position = { 6272, 352 }, Size = { 896, 96 } },
                    EnterActions = {
                      { Type = "setgameover", result = 1 },
                      { Type = "toggleareaeffect", action = 1, tag = "pit" },
                    } },
                },
                SpawnActions = {
                  { Type = "spawncharacter", Attributes = "thug", Position = { 6656, 1028 },
                    InitState = "fall", facing = 1, Tags = { "wave2" } },
                  { Type = "spawncharacter", Attributes = "thug", Position = { 5100, 1028 },
                    InitState = "fall", facing = 1, Tags = { "wave2" } },
                } },
            },
          } },
      } },
}
-- A checkpoint's region spans the level's height, so no way past it misses
-- it. What lies behind a checkpoint comes with the checkpoint before it: a
-- game started further on does not meet it. At the start, a thug drops in
-- over the upper floor run, just past the opening view, and comes down the
-- step to the player.
Checkpoints = {
    Initial = { Name = "start", Next = "middle", SpawnLocation = { 128, 192 }, FaceRight = true,
                MusicCue = "level",
                Actions = {
                  { Type = "spawncharacter", Attributes = "thug", Position = { 1700, 768 }, InitState = "fall" },
                } },
    Checkpoints = {
        -- The level's one music cue again: reaching a checkpoint stops the
        -- music and starts the checkpoint's cue, so an empty cue is silence.
        { Name = "middle", SpawnLocation = { 2048, 320 }, MusicCue = "level",
          Region = { Type = 2, Position = { 1984, 0 }, Size = { 128, 1536 } } },
    },
}
]],
}

-- The hills: a row of cells over the band of earth at the foot of the layer,
-- stacked higher in a few places for the tops; each element takes a hash of
-- its own, as its geometry is its cell.
do
    local hills = Level.layers[2].elements
    local heights = { 1, 2, 3, 2, 1, 1, 2, 2, 3, 1, 2 }  -- cells per column
    for column = 0, #heights - 1 do
        for row = 0, heights[column + 1] - 1 do
            hills[#hills + 1] = { texture = "levels/sample/hills.dds", hash = 0x5A0100 + column * 4 + row,
                                  x = column * 512, y = 128 + row * 160, column = column, row = row }
        end
    end
end

-- The floor's height at x, as the ground segments above lay it out.
local function FloorAt(x)
    if x < 1536 then return 128 end
    if x < 3072 then return 256 end
    if x < 4096 then return 256 - 128 * (x - 3072) / 1024 end
    if x < 5376 then return 384 end
    if x < 6144 then return 128 end
    return 384
end

-- The earth: one column of cells every 256 units from 256 before the left
-- wall to 256 past the right one, its top cell lighter, reaching down past
-- -256 so that the camera's easing below the floor still shows earth. The
-- pit's three columns are open down to its floor, which is dark red: the
-- gap between the earth walls reads as a drop, its floor as a hazard.
do
    local earth = Level.layers[3].elements
    local index = 0
    for x = -256, 7168, 256 do
        local pit = x >= 5376 and x < 6144
        local top = FloorAt(x + 128) + 32
        local y, row = top - 256, 0
        while y + 256 > -256 do
            local texture = row == 0 and "levels/sample/ground_a.dds" or "levels/sample/ground_b.dds"
            if pit then texture = "levels/sample/pit.dds" end
            earth[#earth + 1] = { texture = texture,
                                  hash = 0x5A0200 + index, x = x, y = y, column = x / 256, row = row }
            index = index + 1
            y, row = y - 256, row - 1
        end
    end
end
