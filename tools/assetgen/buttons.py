"""Round glossy buttons and the white icons drawn on them."""

import math

from . import shapes
from .canvas import Canvas, darken, lighten
from .palette import BTN, TILE


# ---- icons: each returns a mask centred at (cx, cy) with a radius of about s ----------------

def icon_play(c, cx, cy, s):
    return c.poly(shapes.place(shapes.rounded_triangle(0.2), cx + s * 0.08, cy, s * 0.95))


def icon_pause(c, cx, cy, s):
    w, h = s * 0.36, s * 1.5
    g = s * 0.2
    return Canvas.union(c.rrect((cx - g - w, cy - h / 2, cx - g, cy + h / 2), w * 0.3),
                        c.rrect((cx + g, cy - h / 2, cx + g + w, cy + h / 2), w * 0.3))


def icon_share(c, cx, cy, s):
    nodes = [(0.52, -0.62), (-0.58, 0.0), (0.52, 0.62)]
    pts = shapes.place(nodes, cx, cy, s)
    m = Canvas.union(c.line([pts[0], pts[1], pts[2]], s * 0.2, True))
    for (x, y) in pts:
        m = Canvas.union(m, c.circle(x, y, s * 0.3))
    return m


def icon_star(c, cx, cy, s):
    return c.poly(shapes.place(shapes.star(5, 0.47, roundness=0.2), cx, cy + s * 0.07, s * 1.08))


def icon_trophy(c, cx, cy, s):
    cup = c.poly(shapes.place(
        [(-0.62, -0.85), (0.62, -0.85), (0.58, -0.2)] +
        [(0.58 * math.cos(a / 20 * math.pi), 0.42 * math.sin(a / 20 * math.pi) - 0.2) for a in range(1, 20)] +
        [(-0.58, -0.2)], cx, cy, s))
    handles = Canvas.union(c.arc(cx - s * 0.6, cy - s * 0.45, s * 0.3, 90, 270, s * 0.15),
                           c.arc(cx + s * 0.6, cy - s * 0.45, s * 0.3, -90, 90, s * 0.15))
    stem = c.rrect((cx - s * 0.12, cy + s * 0.1, cx + s * 0.12, cy + s * 0.62), s * 0.04)
    base = c.rrect((cx - s * 0.5, cy + s * 0.58, cx + s * 0.5, cy + s * 0.88), s * 0.1)
    return Canvas.union(cup, handles, stem, base)


def icon_grid(c, cx, cy, s):
    q = s * 0.72
    g = s * 0.14
    m = c.blank()
    for ix in (-1, 1):
        for iy in (-1, 1):
            x0 = cx + (g / 2 if ix > 0 else -g / 2 - q)
            y0 = cy + (g / 2 if iy > 0 else -g / 2 - q)
            m = Canvas.union(m, c.rrect((x0, y0, x0 + q, y0 + q), q * 0.28))
    return m


def icon_gear(c, cx, cy, s):
    g = c.poly(shapes.place(shapes.gear(8, 1.0, 0.76), cx, cy, s * 0.98))
    g = Canvas.union(g, c.circle(cx, cy, s * 0.8))
    return Canvas.minus(g, c.circle(cx, cy, s * 0.34))


def icon_home(c, cx, cy, s):
    roof = c.poly(shapes.place([(0, -1.0), (1.05, -0.05), (-1.05, -0.05)], cx, cy, s))
    roof = c.dilate(roof, s * 0.06)
    body = c.rrect((cx - s * 0.68, cy - s * 0.2, cx + s * 0.68, cy + s * 0.85), s * 0.1)
    door = c.rrect((cx - s * 0.2, cy + s * 0.3, cx + s * 0.2, cy + s * 0.86), s * 0.08)
    return Canvas.minus(Canvas.union(roof, body), door)


def icon_next(c, cx, cy, s):
    shaft = c.rrect((cx - s * 0.85, cy - s * 0.2, cx + s * 0.2, cy + s * 0.2), s * 0.1)
    head = c.poly(shapes.place([(0.0, -0.8), (0.95, 0.0), (0.0, 0.8)], cx, cy, s))
    return Canvas.union(shaft, c.dilate(head, s * 0.05))


def icon_replay(c, cx, cy, s):
    r = s * 0.66
    ring = c.arc(cx, cy, r, -40, 230, s * 0.26, caps=True)
    a = math.radians(-40)
    ex, ey = cx + r * math.cos(a), cy + r * math.sin(a)
    # arrowhead at the arc's open end, pointing along the turn (towards the top)
    tx, ty = math.sin(a), -math.cos(a)
    nx, ny = math.cos(a), math.sin(a)
    head = c.poly([(ex + nx * s * 0.36, ey + ny * s * 0.36), (ex - nx * s * 0.36, ey - ny * s * 0.36),
                   (ex + tx * s * 0.45, ey + ty * s * 0.45)])
    return Canvas.union(ring, head)


def icon_check(c, cx, cy, s):
    return c.line(shapes.place([(-0.72, 0.02), (-0.22, 0.52), (0.78, -0.55)], cx, cy, s), s * 0.34)


def icon_power(c, cx, cy, s):
    ring = c.arc(cx, cy + s * 0.08, s * 0.72, -50, 230, s * 0.24)
    bar = c.line([(cx, cy - s * 0.95), (cx, cy - s * 0.05)], s * 0.26)
    return Canvas.union(ring, bar)


def icon_speaker(c, cx, cy, s, waves=True):
    ox = cx - s * 0.35 if waves else cx - s * 0.12
    box = c.rrect((ox - s * 0.55, cy - s * 0.3, ox - s * 0.1, cy + s * 0.3), s * 0.08)
    cone = c.poly([(ox - s * 0.22, cy - s * 0.3), (ox + s * 0.32, cy - s * 0.78), (ox + s * 0.32, cy + s * 0.78),
                   (ox - s * 0.22, cy + s * 0.3)])
    m = Canvas.union(box, c.dilate(cone, s * 0.04))
    if waves:
        m = Canvas.union(m, c.arc(ox + s * 0.38, cy, s * 0.38, -50, 50, s * 0.17),
                         c.arc(ox + s * 0.38, cy, s * 0.78, -48, 48, s * 0.17))
    return m


def icon_note(c, cx, cy, s):
    h1 = c.ellipse((cx - s * 0.82, cy + s * 0.36, cx - s * 0.22, cy + s * 0.84))
    h2 = c.ellipse((cx + s * 0.22, cy + s * 0.2, cx + s * 0.82, cy + s * 0.68))
    h1 = c.rotate(h1, 20, cx - s * 0.52, cy + s * 0.6)
    h2 = c.rotate(h2, 20, cx + s * 0.52, cy + s * 0.44)
    st1 = c.rrect((cx - s * 0.34, cy - s * 0.62, cx - s * 0.2, cy + s * 0.6), s * 0.05)
    st2 = c.rrect((cx + s * 0.7, cy - s * 0.8, cx + s * 0.84, cy + s * 0.44), s * 0.05)
    beam = c.poly([(cx - s * 0.34, cy - s * 0.62), (cx + s * 0.84, cy - s * 0.84), (cx + s * 0.84, cy - s * 0.5),
                   (cx - s * 0.34, cy - s * 0.28)])
    return Canvas.union(h1, h2, st1, st2, beam)


ICONS = {
    "play": icon_play, "pause": icon_pause, "share": icon_share, "star": icon_star, "trophy": icon_trophy,
    "grid": icon_grid, "gear": icon_gear, "home": icon_home, "next": icon_next, "replay": icon_replay,
    "check": icon_check, "power": icon_power, "speaker": icon_speaker, "note": icon_note,
    "mute": lambda c, cx, cy, s: icon_speaker(c, cx, cy, s, waves=False),
}


# ---- the button body ------------------------------------------------------------------------

def disc(c, cx, cy, r, colour, glow=False):
    """A glossy round button body of radius r."""
    if glow:
        c.fill(c.blur(c.circle(cx, cy, r * 1.03), r * 0.06), lighten(colour, 0.6), 0.55)
    c.shadow(c.circle(cx, cy, r), 0, r * 0.05, r * 0.05, (10, 6, 30), 0.45)
    rim = c.circle(cx, cy, r)
    c.fill(rim, c.vgrad(cy - r, cy + r, [(0, lighten(colour, 0.55)), (0.5, darken(colour, 0.2)),
                                          (1, darken(colour, 0.5))]))
    body = c.circle(cx, cy - r * 0.02, r * 0.88)
    c.fill(body, c.vgrad(cy - r, cy + r, [(0, lighten(colour, 0.35)), (0.55, colour), (1, darken(colour, 0.18))]))
    # light reflected from below into the lower rim of the face
    low = Canvas.minus(body, c.circle(cx, cy - r * 0.09, r * 0.86))
    c.fill(c.blur(low, r * 0.02), lighten(colour, 0.45), 0.6)
    gloss = Canvas.inter(c.ellipse((cx - r * 0.7, cy - r * 0.84, cx + r * 0.7, cy + r * 0.05)), body)
    c.fill(c.vfade(gloss, cy - r * 0.85, cy + r * 0.05, 0.55, 0.0), (255, 255, 255))


def draw_icon(c, mask, colour, r, tint=(255, 255, 255)):
    """An icon in white with a dark edge and a drop shadow in the button's own shade."""
    c.shadow(mask, 0, r * 0.05, r * 0.03, darken(colour, 0.6), 0.55)
    c.fill(c.dilate(mask, max(1.0, r * 0.025)), darken(colour, 0.35), 0.45)
    c.fill(mask, c.vgrad(0, c.h, [(0, tint), (1, darken(tint, 0.08))]))


def slash(c, cx, cy, r):
    """The red cross-out line of an 'off' button."""
    a, b = (cx - r * 0.55, cy - r * 0.55), (cx + r * 0.55, cy + r * 0.55)
    c.fill(c.line([a, b], r * 0.26), (255, 255, 255))
    c.fill(c.line([a, b], r * 0.15), (226, 50, 56))


def button(size, colour, icon, radius=None, glow=False, off=False, icon_scale=0.46):
    """A size x size round button with an icon; off greys it and crosses it out."""
    c = Canvas(size, size, 4)
    r = radius if radius else size * 0.44
    cx, cy = size / 2, size / 2 - r * 0.02
    col = BTN[colour] if isinstance(colour, str) else colour
    if off:
        col = BTN["grey"]
    disc(c, cx, cy, r, col, glow)
    m = ICONS[icon](c, cx, cy - r * 0.02, r * icon_scale)
    draw_icon(c, m, col, r, (236, 236, 240) if off else (255, 255, 255))
    if off:
        slash(c, cx, cy, r)
    return c.finish()


def button_change(size=120):
    """The change button: four little tiles of different colours, left of the counter badge."""
    c = Canvas(size, size, 4)
    r = size * 0.46
    cx, cy = size / 2, size / 2 - r * 0.02
    col = BTN["purple"]
    disc(c, cx, cy, r, col)
    q = r * 0.4
    g = r * 0.07
    ox, oy = cx - r * 0.2, cy + r * 0.16
    cells = []
    for k, (dx, dy) in enumerate(((0, 0), (1, 0), (0, 1), (1, 1))):
        x0 = ox - q - g / 2 + dx * (q + g)
        y0 = oy - q - g / 2 + dy * (q + g)
        cells.append(((1, 3, 4, 2)[k], c.rrect((x0, y0, x0 + q, y0 + q), q * 0.26), x0, y0))
    c.shadow(Canvas.union(*[m for _, m, _, _ in cells]), 0, r * 0.05, r * 0.03, darken(col, 0.6), 0.6)
    for t, tm, x0, y0 in cells:
        base = TILE[t]
        c.fill(c.dilate(tm, 0.8), darken(base, 0.45))
        c.fill(tm, c.vgrad(y0, y0 + q, [(0, lighten(base, 0.4)), (1, base)]))
        gl = Canvas.inter(tm, c.rrect((x0 + q * 0.12, y0 + q * 0.08, x0 + q * 0.88, y0 + q * 0.45), q * 0.2))
        c.fill(gl, (255, 255, 255), 0.45)
    return c.finish()


def badge_change(size=64):
    """The change item's badge: circling arrows round an empty centre for the count."""
    c = Canvas(size, size, 4)
    cx = cy = size / 2
    r = size * 0.46
    c.shadow(c.circle(cx, cy, r), 0, 1.5, 1.5, (10, 6, 30), 0.5)
    c.fill(c.circle(cx, cy, r), c.vgrad(cy - r, cy + r, [(0, (255, 150, 70)), (1, (214, 60, 40))]))
    c.fill(c.circle(cx, cy, r * 0.92), c.vgrad(cy - r, cy + r, [(0, (255, 176, 84)), (1, (236, 84, 52))]))
    ring = c.blank()
    ra = r * 0.72
    for a0 in (-80, 100):
        arc = c.arc(cx, cy, ra, a0 + 18, a0 + 150, r * 0.13, caps=False)
        a = math.radians(a0 + 150)
        ex, ey = cx + ra * math.cos(a), cy + ra * math.sin(a)
        tx, ty = -math.sin(a), math.cos(a)  # travel direction
        nx, ny = math.cos(a), math.sin(a)
        head = c.poly([(ex + nx * r * 0.2, ey + ny * r * 0.2), (ex - nx * r * 0.2, ey - ny * r * 0.2),
                       (ex + tx * r * 0.26, ey + ty * r * 0.26)])
        ring = Canvas.union(ring, arc, head)
    c.fill(c.dilate(ring, 0.8), (150, 40, 20), 0.5)
    c.fill(ring, (255, 240, 220))
    # a darker centre seat so the white count stands out
    c.fill(c.circle(cx, cy, r * 0.5), (190, 52, 34), 0.55)
    gloss = Canvas.inter(c.ellipse((cx - r * 0.7, cy - r * 0.9, cx + r * 0.7, cy)), c.circle(cx, cy, r * 0.92))
    c.fill(c.vfade(gloss, cy - r * 0.9, cy, 0.35, 0.0), (255, 255, 255))
    return c.finish()

