#!/usr/bin/env python3
"""Independent reference for a character's screen-space overlay: the texture
scale and offset that pin the overlay's centre to the anchor on screen.

Prints C++ table rows: view (x, y, w, h), sub-texture rect (u, v, w, h),
scale, offset, size, anchor, expected (scale x, scale y, offset x, offset y).
"""

cases = [
    # view,                  rect,                     scale, offset,     size,          anchor
    ((0, 0, 1280, 720),      (0, 0, 1, 1),             1.0, (0, 0),      (256, 256),    (640, 360)),
    ((1000, 500, 1280, 720), (0.25, 0.5, 0.25, 0.5),   2.0, (10, -20),   (128, 64),     (1500, 800)),
    ((-300, 40, 2560, 1440), (0.5, 0, 0.5, 0.25),      0.5, (-32, 16),   (512, 300),    (100, 700)),
    ((0, 0, 640, 360),       (0.1, 0.2, 0.3, 0.4),     1.5, (0, 0),      (100, 200),    (-50, 400)),
]

for view, rect, s, o, z, a in cases:
    vx, vy, w, h = view
    ux, uy, uw, uh = rect
    # Screen pixels of one overlay texture span, per axis.
    kx = s * z[0] * 1280.0 / w
    ky = s * z[1] * 720.0 / h
    # Anchor in screen pixels, y measured down from the top edge.
    sx = (a[0] + o[0] - vx) * 1280.0 / w
    sy_down = 720.0 - (a[1] + o[1] - vy) * 720.0 / h
    # Texture coordinate of screen pixel p is (p - anchor) / k * size + centre of the rect.
    scale = (uw / kx, uh / ky)
    offset = (ux + uw / 2 - sx * uw / kx, uy + uh / 2 - sy_down * uh / ky)
    print("        {{%g, %g, %g, %g}, {%g, %g, %g, %g}, %g, {%g, %g}, {%g, %g}, {%g, %g}, {%.9g, %.9g, %.9g, %.9g}},"
          % (vx, vy, w, h, ux, uy, uw, uh, s, o[0], o[1], z[0], z[1], a[0], a[1],
             scale[0], scale[1], offset[0], offset[1]))
