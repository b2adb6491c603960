-- Colour animations of characters, by name. Each envelope is a list of
-- points { time = seconds, val = value }; colour multipliers are red, green,
-- blue and alpha, the HSL adjustment is hue, saturation, luminance, contrast.
tints = {
    {
        name = "default",
        red = { { time = 0, val = 1 } },
        green = { { time = 0, val = 1 } },
        blue = { { time = 0, val = 1 } },
        alpha = { { time = 0, val = 1 } },
        hue = { { time = 0, val = 0 } },
        saturation = { { time = 0, val = 1 } },
        luminance = { { time = 0, val = 1 } },
        contrast = { { time = 0, val = 1 } },
    },
    {
        -- A bright red flash on any figure: the contrast drawn in toward
        -- grey lifts a dark one, then the colour goes red.
        name = "hit",
        looping = false,
        red = { { time = 0, val = 2 }, { time = 0.2, val = 1 } },
        green = { { time = 0, val = 0.4 }, { time = 0.2, val = 1 } },
        blue = { { time = 0, val = 0.4 }, { time = 0.2, val = 1 } },
        alpha = { { time = 0, val = 1 } },
        -- An envelope left out reads as 0, which would grey the character out.
        hue = { { time = 0, val = 0 } },
        saturation = { { time = 0, val = 1 } },
        luminance = { { time = 0, val = 1 } },
        contrast = { { time = 0, val = 0.3 }, { time = 0.2, val = 1 } },
    },
}
