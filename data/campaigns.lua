-- The campaigns and the order of their levels.
campaigns = {
    {
        name = "main",
        startlevel = "sample",
        levels = {
            { level = "sample", name = "sample", next = "" },
        },
    },
}
