#!/usr/bin/env python3
"""Writes the descriptions of the sample characters' animation sets, which
make_anim then builds:

    python3 tools/content/make_character_anims.py tools/content/anims
    python3 tools/content/make_character_anims.py --check tools/content/anims   (as a test does)
    make_anim tools/content/anims/hero.txt data/anims/hero.canim
    make_anim tools/content/anims/thug.txt data/anims/thug.canim
    make_anim tools/content/anims/drask_skin.txt data/textures/characters/drask.xml
    make_anim tools/content/anims/drask_armour_skin.txt data/textures/characters/drask_armour.xml

Both figures share one skeleton: the torso and the head, the parts that
hits are tested against, stand where they stand in "idle" in every pose but
the death, so that a pose never moves what can be hit; arms and legs swing
about the shoulders and hips. Animation space has y pointing down and the
figure faces +x.
"""

import math
import os
import sys

# Where the limbs hang from, and their lengths.
SHOULDER = {"front": (22, -17), "back": (-22, -17)}
HIP = {"front": (8, 20), "back": (-8, 20)}
ARM_LENGTH, LEG_LENGTH = 30, 36
FEET = (0.0, 56.0)


def fmt(v):
    v = round(v, 3)
    if v == 0:
        v = 0.0
    return ("%.3f" % v).rstrip("0").rstrip(".")


def xform(m):
    return "xform " + " ".join(fmt(v) for v in m)


def limb(pivot, length, degrees):
    """A limb swung `degrees` forward (toward +x) from hanging straight down."""
    r = math.radians(degrees)
    s, c = math.sin(r), math.cos(r)
    cx, cy = pivot[0] + s * length / 2, pivot[1] + c * length / 2
    return (c, s, cx, -s, c, cy)


def place(x, y):
    return (1, 0, x, 0, 1, y)


def tumble(m, degrees, lift):
    """`m` turned `degrees` backward about the feet, then raised by `lift`."""
    r = math.radians(degrees)
    s, c = math.sin(r), math.cos(r)
    a, b, tx, cc, d, ty = m
    # R = [[c, s], [-s, c]] applied after m, about FEET.
    px, py = tx - FEET[0], ty - FEET[1]
    return (c * a + s * cc, c * b + s * d, FEET[0] + c * px + s * py,
            -s * a + c * cc, -s * b + c * d, FEET[1] - s * px + c * py - lift)


def pose(arms=(0, 0), legs=(0, 0), arm_x=None, leg_x=None, turn=0.0, extra=(), visor=False):
    """One frame: the front and back arm and leg angles; `arm_x`/`leg_x` move
    the shoulders/hips sideways (a figure turning shows edge-on); `visor`
    adds the hero's visor to the front of the head."""
    front_shoulder = (arm_x, SHOULDER["front"][1]) if arm_x is not None else SHOULDER["front"]
    back_shoulder = (-arm_x, SHOULDER["back"][1]) if arm_x is not None else SHOULDER["back"]
    front_hip = (leg_x, HIP["front"][1]) if leg_x is not None else HIP["front"]
    back_hip = (-leg_x, HIP["back"][1]) if leg_x is not None else HIP["back"]
    parts = [
        ("leg", 4, limb(back_hip, LEG_LENGTH, legs[1]), ""),
        ("leg", 4, limb(front_hip, LEG_LENGTH, legs[0]), ""),
        ("torso", 3, place(0, 0), ""),
        ("arm", 2, limb(back_shoulder, ARM_LENGTH, arms[1]), ""),
        ("arm", 2, limb(front_shoulder, ARM_LENGTH, arms[0]), ""),
        ("head", 1, place(0, -34), ""),
    ]
    if visor:
        parts.append(("visor", 0, place(8 if arm_x is None else 4, -36), ""))
    parts += list(extra)
    if turn:
        lift = 16 * abs(math.sin(math.radians(turn)))
        parts = [(n, depth, tumble(m, turn, lift), t) for n, depth, m, t in parts]
    lines = ["  refframe"]
    for name, depth, m, tail in parts:
        lines.append("    use %s 0 depth %d %s%s" % (name, depth, xform(m), tail))
    return "\n".join(lines)


def ref(name, rate, comment, frames):
    return "# %s\nref %s %s\n%s\n" % (comment, name, fmt(rate), "\n".join(frames))


# The player's figure keeps its first three sets exactly as they were drawn.
HERO_HEADER = """# The sample character, built with:
#     make_anim tools/content/anims/hero.txt data/anims/hero.canim
# (written by tools/content/make_character_anims.py). Its parts are sprites of the
# "hero" texture bank (textures/hero/hero.xml); the poses are reference
# animations. Animation space has y pointing down.
version 3

sprite head 1
  frame hero head xform 24 0 0 0 24 0
sprite torso 1
  frame hero torso xform 32 0 0 0 40 0
sprite arm 1
  frame hero arm xform 10 0 0 0 30 0
sprite leg 1
  frame hero leg xform 12 0 0 0 36 0
# A dark visor on the front of the head: which way he faces shows at rest.
sprite visor 1
  frame hero visor xform 10 0 0 0 7 0
# Where a held character goes: a named position that draws nothing.
sprite grapple_0 1
  frame hero arm hidden

# Standing: two frames of a slight breath, the front arm held forward, ready.
ref idle 4
  refframe
    use leg 0 depth 4 xform 1 0 -8 0 1 38
    use leg 0 depth 4 xform 1 0 8 0 1 38
    use torso 0 depth 3 xform 1 0 0 0 1 0
    use arm 0 depth 2 xform 1 0 -22 0 1 -2
    use arm 0 depth 2 xform 0.64 0.77 33.5 -0.77 0.64 -7.4
    use head 0 depth 1 xform 1 0 0 0 1 -34
    use visor 0 depth 0 xform 1 0 8 0 1 -36
  refframe
    use leg 0 depth 4 xform 1 0 -8 0 1 38
    use leg 0 depth 4 xform 1 0 8 0 1 38
    use torso 0 depth 3 xform 1 0 0 0 1 -1
    use arm 0 depth 2 xform 1 0 -22 0 1 -3
    use arm 0 depth 2 xform 0.64 0.77 33.5 -0.77 0.64 -8.4
    use head 0 depth 1 xform 1 0 0 0 1 -35
    use visor 0 depth 0 xform 1 0 8 0 1 -37

# Walking: legs and arms swing; the lead arm is tinted while it swings forward.
ref walk 12
  refframe
    use leg 0 depth 4 xform 0.94 -0.34 -8 0.34 0.94 38
    use leg 0 depth 4 xform 0.94 0.34 8 -0.34 0.94 38
    use torso 0 depth 3
    use arm 0 depth 2 xform 0.94 0.34 -22 -0.34 0.94 -2 percents 100 90 90 100 amounts 12 0 0 0
    use arm 0 depth 2 xform 0.94 -0.34 22 0.34 0.94 -2
    use head 0 depth 1 xform 1 0 0 0 1 -34
    use visor 0 depth 0 xform 1 0 8 0 1 -36
  refframe
    use leg 0 depth 4 xform 1 0 -8 0 1 37
    use leg 0 depth 4 xform 1 0 8 0 1 37
    use torso 0 depth 3 xform 1 0 0 0 1 -2
    use arm 0 depth 2 xform 1 0 -22 0 1 -4
    use arm 0 depth 2 xform 1 0 22 0 1 -4
    use head 0 depth 1 xform 1 0 0 0 1 -36
    use visor 0 depth 0 xform 1 0 8 0 1 -38
  refframe
    use leg 0 depth 4 xform 0.94 0.34 -8 -0.34 0.94 38
    use leg 0 depth 4 xform 0.94 -0.34 8 0.34 0.94 38
    use torso 0 depth 3
    use arm 0 depth 2 xform 0.94 -0.34 -22 0.34 0.94 -2
    use arm 0 depth 2 xform 0.94 0.34 22 -0.34 0.94 -2 percents 100 90 90 100 amounts 12 0 0 0
    use head 0 depth 1 xform 1 0 0 0 1 -34
    use visor 0 depth 0 xform 1 0 8 0 1 -36
  refframe
    use leg 0 depth 4 xform 1 0 -8 0 1 37
    use leg 0 depth 4 xform 1 0 8 0 1 37
    use torso 0 depth 3 xform 1 0 0 0 1 -2
    use arm 0 depth 2 xform 1 0 -22 0 1 -4
    use arm 0 depth 2 xform 1 0 22 0 1 -4
    use head 0 depth 1 xform 1 0 0 0 1 -36
    use visor 0 depth 0 xform 1 0 8 0 1 -38

# Holding someone: both arms reach forward; the held character is carried at
# the named position "grapple_0", chest high in front.
ref hold 4
  refframe
    use leg 0 depth 4 xform 1 0 -8 0 1 38
    use leg 0 depth 4 xform 1 0 8 0 1 38
    use torso 0 depth 3 xform 1 0 0 0 1 0
    use arm 0 depth 2 xform 0 -1 14 1 0 -8
    use arm 0 depth 2 xform 0 -1 26 1 0 -8
    use head 0 depth 1 xform 1 0 0 0 1 -34
    use visor 0 depth 0 xform 1 0 8 0 1 -36
    use grapple_0 0 depth 5 xform 1 0 64 0 1 -8
"""

# What both figures do the same way; the hero's poses carry his visor.
def common(visor):
    def p(**kw):
        return pose(visor=visor, **kw)
    return [
        ("turn", 8, "Turning round: seen edge-on, limbs drawn in.",
         [p(arms=(10, -10), arm_x=8, leg_x=3), p(arms=(-10, 10), arm_x=8, leg_x=3)]),
        ("jump_start", 8, "Taking off: a crouch, then arms flung up.",
         [p(arms=(-40, -50), legs=(35, -25)), p(arms=(150, 140), legs=(5, -15))]),
        ("jump_air", 6, "In the air, rising: arms up, the front knee drawn in.",
         [p(arms=(160, 145), legs=(60, -20)), p(arms=(150, 135), legs=(55, -25))]),
        ("fall", 6, "Falling: arms out for balance, legs apart.",
         [p(arms=(100, -100), legs=(20, -20)), p(arms=(115, -115), legs=(25, -15))]),
        ("land", 10, "Landing: knees give, arms forward, then up again.",
         [p(arms=(50, 30), legs=(35, -35)), p(arms=(20, 10), legs=(15, -15))]),
        ("hurt", 8, "Hit: thrown back, arms flung behind.",
         [p(arms=(-70, -90), legs=(-15, 15)), p(arms=(-50, -70), legs=(-10, 10))]),
        ("death", 6, "Dying: toppling backward onto the ground, where it stays (played once).",
         [p(arms=(-30, -50), legs=(-5, 5), turn=20), p(arms=(-60, -80), legs=(10, -5), turn=50),
          p(arms=(-140, -160), legs=(20, 0), turn=80), p(arms=(-160, -175), legs=(15, 5), turn=90)]),
    ]


HERO_OWN = [
    ("attack", 10, "A sword stroke: raised overhead, cut forward through level, followed through.",
     [pose(visor=True, arms=(160, -20), legs=(20, -20)), pose(visor=True, arms=(90, -30), legs=(25, -25)),
      pose(visor=True, arms=(45, -30), legs=(25, -25)), pose(visor=True, arms=(20, -10), legs=(15, -15))]),
]

THUG_OWN = [
    ("attack", 4, "A slow punch: drawn back, then thrown straight out at half time, and back.",
     [pose(arms=(-60, 20), legs=(15, -25)), pose(arms=(-80, 30), legs=(20, -30)),
      pose(arms=(90, -20), legs=(30, -20)), pose(arms=(40, 0), legs=(15, -15))]),
]

THUG_HEADER = """# The sample level's enemy, built with:
#     make_anim tools/content/anims/thug.txt data/anims/thug.canim
# (written by tools/content/make_character_anims.py). Its parts are sprites of the
# "thug" texture bank (textures/thug/thug.xml): a figure of its own colour
# with thicker limbs. Animation space has y pointing down.
version 3

sprite head 1
  frame thug head xform 24 0 0 0 24 0
sprite torso 1
  frame thug torso xform 32 0 0 0 40 0
sprite arm 1
  frame thug arm xform 14 0 0 0 30 0
sprite leg 1
  frame thug leg xform 16 0 0 0 36 0

""" + ref("idle", 4, "Standing: a slow heave of the shoulders.",
          [pose(arms=(5, -5)), pose(arms=(8, -8))]) + "\n" + ref(
    "walk", 10, "Walking: a heavy, swinging gait.",
    [pose(arms=(-20, 20), legs=(25, -25)), pose(arms=(0, 0), legs=(0, 0)),
     pose(arms=(20, -20), legs=(-25, 25)), pose(arms=(0, 0), legs=(0, 0))]) + "\n"


def skin(bank, comment):
    return """# %s, built with:
#     make_anim tools/content/anims/%s_skin.txt data/textures/characters/%s.xml
# (written by tools/content/make_character_anims.py). A skin replaces the player's
# parts and keeps its poses: the four sprites of the "%s" texture bank.
version 3

sprite head 1
  frame %s head xform 24 0 0 0 24 0
sprite torso 1
  frame %s torso xform 32 0 0 0 40 0
sprite arm 1
  frame %s arm xform 10 0 0 0 30 0
sprite leg 1
  frame %s leg xform 12 0 0 0 36 0
""" % (comment, bank, bank, bank, bank, bank, bank, bank)


def main():
    check = len(sys.argv) == 3 and sys.argv[1] == "--check"
    if len(sys.argv) != 2 and not check:
        sys.stderr.write("usage: make_character_anims.py [--check] <folder>\n")
        return 2
    out = sys.argv[-1]
    files = {
        "hero.txt": HERO_HEADER + "".join("\n" + ref(*a) for a in common(True) + HERO_OWN),
        "thug.txt": THUG_HEADER + "".join("\n" + ref(*a) for a in common(False) + THUG_OWN),
        "drask_skin.txt": skin("drask", "The player's default outfit"),
        "drask_armour_skin.txt": skin("drask_armour", "The player's armour outfit"),
    }
    differ = 0
    for name, text in files.items():
        path = os.path.join(out, name)
        if check:
            with open(path) as f:
                if f.read() != text:
                    sys.stderr.write("%s differs from what make_character_anims.py writes\n" % path)
                    differ = 1
            continue
        with open(path, "w") as f:
            f.write(text)
    return differ


if __name__ == "__main__":
    sys.exit(main())
