"""Panels and plates: the board panel, the dialog, score rows, rank badges, strips, holder and crown."""

import math

from . import shapes
from .canvas import Canvas, darken, lighten
from .palette import CREAM, GOLD, GOLD_DARK, INK
from .texts import text_layers

# board geometry inside the panel picture (top-left origin): the 10 x 10 cells of 70 px
BOARD_X0, BOARD_Y0 = 22, 160
CELL = 70
PANEL_W, PANEL_H = 758, 880
# number slots of the panel (centre x, in panel space y 800 = 80 from the top)
SLOTS = (("TARGET", 152), ("SCORE", 373), ("LEVEL", 592))


def inset(c, box, r, colour, opacity=1.0, depth=4):
    """A sunken rounded well: dark fill, inner shadow from the top, light lower lip."""
    m = c.rrect(box, r)
    c.fill(m, colour, opacity)
    top = Canvas.minus(m, c.shift(m, 0, depth))
    c.fill(c.blur(top, depth * 0.6), (0, 0, 0), 0.45 * opacity)
    lip = Canvas.minus(m, c.shift(m, 0, -1.5))
    c.fill(lip, (255, 255, 255), 0.16 * opacity)
    return m


def caption(c, text, cx, cy, size, top=(255, 240, 190), bottom=GOLD):
    text_layers(c, text, size, cx, cy, top, bottom, outline=max(2.5, size * 0.14), rim=(255, 255, 255),
                spacing=2)


def panel():
    """The board panel: glassy night-blue plate, three number slots, and the 10 x 10 board well."""
    c = Canvas(PANEL_W, PANEL_H, 2)
    w, h = PANEL_W, PANEL_H
    outer = c.rrect((3, 3, w - 3, h - 3), 40)
    c.shadow(outer, 0, 4, 4, (0, 0, 0), 0.35)
    c.fill(outer, INK, 0.92)
    body = c.rrect((6, 6, w - 6, h - 6), 37)
    c.fill(body, c.vgrad(0, h, [(0, (74, 62, 150)), (0.2, (52, 44, 116)), (1, (30, 28, 78))]), 0.9)
    # a soft lighter edge just inside the frame
    edge = Canvas.minus(body, c.rrect((9, 9, w - 9, h - 9), 34))
    c.fill(edge, (190, 180, 255), 0.35)
    sheen = Canvas.inter(body, c.rrect((14, 10, w - 14, 140), 30))
    c.fill(c.vfade(sheen, 10, 140, 0.14, 0.0), (255, 255, 255))

    # number slots with their captions
    for name, x in SLOTS:
        sw = 210 if name == "SCORE" else 192
        inset(c, (x - sw / 2, 80 - 31, x + sw / 2, 80 + 31), 24, (16, 14, 44), 0.95)
        caption(c, name, x, 27, 25)

    # the board well and its checkered cells
    x0, y0 = BOARD_X0, BOARD_Y0
    bw = CELL * 10
    inset(c, (x0 - 8, y0 - 8, x0 + bw + 8, y0 + bw + 8), 22, (14, 12, 38), 0.92, depth=6)
    light = c.blank()
    dark = c.blank()
    for col in range(10):
        for row in range(10):
            cx0 = x0 + col * CELL
            cy0 = y0 + row * CELL
            m = c.rrect((cx0 + 2.5, cy0 + 2.5, cx0 + CELL - 2.5, cy0 + CELL - 2.5), 12)
            if (col + row) % 2 == 0:
                light = Canvas.union(light, m)
            else:
                dark = Canvas.union(dark, m)
    c.fill(light, (110, 100, 200), 0.26)
    c.fill(dark, (110, 100, 200), 0.16)
    rimlight = Canvas.minus(Canvas.union(light, dark), c.shift(Canvas.union(light, dark), 0, 1.5))
    c.fill(rimlight, (200, 190, 255), 0.12)
    return c.finish()


def dialog():
    """The dialog panel: cream body under a dusk-purple header band with a golden seam."""
    w, h = 620, 490
    c = Canvas(w, h, 2)
    outer = c.rrect((0, 0, w, h), 46)
    c.fill(outer, INK)
    ring = c.rrect((4, 4, w - 4, h - 4), 42)
    c.fill(ring, c.vgrad(0, h, [(0, (206, 186, 255)), (1, (140, 110, 220))]))
    body = c.rrect((11, 11, w - 11, h - 11), 36)
    c.fill(body, c.vgrad(0, h, [(0, CREAM), (1, (244, 228, 222))]))
    # faint diagonal stripes give the body some texture
    stripes = c.blank()
    for k in range(-12, 30):
        x = k * 38
        stripes = Canvas.union(stripes, c.poly([(x, 0), (x + 16, 0), (x + 16 - h, h), (x - h, h)]))
    c.fill(Canvas.inter(stripes, body), (236, 214, 210), 0.45)
    head = Canvas.inter(body, c.rrect((11, 11, w - 11, 92), 0))
    c.fill(head, c.vgrad(11, 92, [(0, (124, 84, 214)), (1, (78, 52, 160))]))
    gl = Canvas.inter(head, c.rrect((30, 14, w - 30, 50), 18))
    c.fill(c.vfade(gl, 14, 50, 0.16, 0.0), (255, 255, 255))
    seam = Canvas.inter(body, c.rrect((0, 88, w, 96), 0))
    c.fill(seam, c.vgrad(88, 96, [(0, (255, 230, 140)), (1, GOLD_DARK)]))
    c.fill(Canvas.inter(body, c.rrect((0, 96, w, 104), 0)), c.vgrad(96, 104, [(0, (120, 80, 60)), (1, CREAM)]),
           0.25)
    # bottom shade under the overhanging buttons
    low = Canvas.inter(body, c.rrect((0, h - 60, w, h), 0))
    c.fill(c.vfade(low, h - 60, h - 11, 0.0, 0.12), (120, 60, 80))
    return c.finish()


def score_row(label, colour, crown=False):
    """A pill row: a coloured tab with its caption on the left, a dark number slot on the right."""
    w, h = 500, 86
    c = Canvas(w, h, 4)
    pill = c.rrect((2, 3, w - 2, h - 3), 40)
    c.shadow(pill, 0, 3, 2.5, (60, 30, 60), 0.35)
    c.fill(pill, INK)
    tab = c.rrect((5, 6, w - 5, h - 6), 37)
    c.fill(tab, c.vgrad(6, h - 6, [(0, lighten(colour, 0.35)), (0.55, colour), (1, darken(colour, 0.25))]))
    gl = Canvas.inter(tab, c.rrect((18, 8, w - 18, h * 0.48), 20))
    c.fill(c.vfade(gl, 8, h * 0.48, 0.4, 0.0), (255, 255, 255))
    # the slot centred at x = w - 135 where the number goes
    sx = w - 135
    inset(c, (sx - 128, 13, sx + 126, h - 13), 30, (26, 20, 60), 1.0, depth=5)
    tx = (5 + sx - 128) / 2 + (14 if crown else 0)
    text_layers(c, label, 38, tx, h / 2 + 2, (255, 255, 255), lighten(colour, 0.7), outline=4.0, spacing=2)
    if crown:
        cm = c.poly(shapes.place(shapes.crown(), 38, h / 2, 17))
        c.fill(c.dilate(cm, 2.5), INK)
        c.fill(cm, c.vgrad(h / 2 - 17, h / 2 + 17, [(0, (255, 246, 170)), (1, GOLD)]))
    return c.finish()


def nine_slice(size, r, colour, alpha, edge_alpha=0.25, gold_lines=False):
    """A small dark translucent rounded plate for stretching; corners fit in the outer thirds."""
    c = Canvas(size, size, 4)
    m = c.rrect((0, 0, size, size), r)
    c.fill(m, colour, alpha)
    edge = Canvas.minus(m, c.rrect((1.5, 1.5, size - 1.5, size - 1.5), r - 1.5))
    c.fill(edge, (210, 200, 255), edge_alpha)
    if gold_lines:
        c.fill(Canvas.inter(m, c.rrect((0, 4, size, 6), 0)), GOLD, 0.7)
        c.fill(Canvas.inter(m, c.rrect((0, size - 6, size, size - 4), 0)), GOLD, 0.7)
    return c.finish()


def medal(c, cx, cy, r, tone, number):
    """A round medal on a ribbon, with its place number."""
    tones = {
        "gold": ((255, 244, 160), (236, 160, 20), (150, 90, 10)),
        "silver": ((250, 252, 255), (168, 178, 196), (96, 104, 122)),
        "bronze": ((255, 210, 160), (200, 112, 52), (120, 60, 24)),
        "star": ((255, 244, 160), (236, 160, 20), (150, 90, 10)),
    }[tone]
    rib = Canvas.union(c.poly([(cx - r * 0.75, cy + r * 0.2), (cx - r * 0.1, cy + r * 0.2), (cx - r * 0.25, cy + r * 1.45),
                               (cx - r * 0.52, cy + r * 1.2), (cx - r * 0.8, cy + r * 1.38)]),
                       c.poly([(cx + r * 0.1, cy + r * 0.2), (cx + r * 0.75, cy + r * 0.2), (cx + r * 0.8, cy + r * 1.38),
                               (cx + r * 0.52, cy + r * 1.2), (cx + r * 0.25, cy + r * 1.45)]))
    c.fill(c.dilate(rib, 2), INK)
    c.fill(rib, c.hgrad(cx - r, cx + r, [(0, (230, 60, 80)), (0.5, (255, 110, 120)), (1, (60, 110, 230))]))
    disc = c.circle(cx, cy, r)
    c.shadow(disc, 0, 2, 2, (0, 0, 0), 0.4)
    c.fill(c.circle(cx, cy, r + 2.5), INK)
    c.fill(disc, c.vgrad(cy - r, cy + r, [(0, tones[0]), (0.55, tones[1]), (1, tones[2])]))
    c.fill(c.circle(cx, cy, r * 0.74), c.vgrad(cy - r, cy + r, [(0, tones[1]), (1, tones[0])]))
    if number:
        text_layers(c, str(number), r * 1.15, cx, cy + r * 0.04, (255, 255, 255), tones[0], outline=3.2,
                    shadow=False)
    else:
        m = c.poly(shapes.place(shapes.star(5, 0.48, roundness=0.2), cx, cy + r * 0.05, r * 0.58))
        c.fill(c.dilate(m, 2), tones[2])
        c.fill(m, (255, 255, 255))
    gl = Canvas.inter(disc, c.ellipse((cx - r * 0.7, cy - r * 0.95, cx + r * 0.7, cy)))
    c.fill(c.vfade(gl, cy - r, cy, 0.45, 0.0), (255, 255, 255))


def rank_badge(place=0):
    """The title screen's top-left rank badge; place 0 leaves the number area free for a label."""
    w, h = 300, 100
    c = Canvas(w, h, 4)
    shape = c.rrect((-60, -60, w - 3, h - 3), 44)
    c.fill(shape, INK, 0.9)
    inner = c.rrect((-60, -60, w - 7, h - 7), 40)
    c.fill(inner, c.vgrad(0, h, [(0, (70, 56, 140)), (1, (36, 30, 86))]), 0.95)
    edge = Canvas.minus(inner, c.rrect((-60, -60, w - 10, h - 10), 37))
    c.fill(edge, GOLD, 0.9)
    if place == 0:
        medal(c, 52, 42, 30, "star", 0)
        caption(c, "WORLD RANK", 196, 18, 19)
        inset(c, (104, 33, 284, 89), 20, (16, 12, 44), 0.95)
    else:
        medal(c, 52, 42, 30, ("gold", "silver", "bronze")[place - 1], place)
        caption(c, "WORLD RANK", 196, 18, 19)
        word = {1: "1ST", 2: "2ND", 3: "3RD"}[place]
        top, bottom = {1: ((255, 246, 150), (255, 170, 30)), 2: ((255, 255, 255), (170, 186, 210)),
                       3: ((255, 220, 180), (214, 120, 60))}[place]
        text_layers(c, word, 50, 194, 62, top, bottom, outline=4.5, spacing=2)
    return c.finish()


def holder():
    """A golden frame for a promoted game's thumbnail (shown at 250 px inside it)."""
    s = 300
    c = Canvas(s, s, 4)
    outer = c.rrect((3, 3, s - 3, s - 3), 40)
    c.shadow(outer, 0, 4, 3, (60, 30, 60), 0.4)
    c.fill(outer, INK)
    frame = c.rrect((6, 6, s - 6, s - 6), 37)
    c.fill(frame, c.vgrad(6, s - 6, [(0, (255, 238, 150)), (0.5, GOLD), (1, GOLD_DARK)]))
    bev = Canvas.minus(frame, c.shift(frame, 0, 3))
    c.fill(bev, (255, 255, 255), 0.5)
    c.fill(c.rrect((18, 18, s - 18, s - 18), 28), INK)
    inset(c, (20, 20, s - 20, s - 20), 26, (30, 24, 70), 1.0, depth=6)
    for (x, y) in ((s / 2, 12), (s / 2, s - 12), (12, s / 2), (s - 12, s / 2)):
        m = c.circle(x, y, 5)
        c.fill(c.dilate(m, 1.2), INK)
        c.fill(m, c.rgrad(x - 2, y - 2, 7, [(0, (255, 200, 220)), (1, (220, 40, 90))]))
    return c.finish()


def crown():
    """A golden crown with jewels, about 150 x 110."""
    w, h = 150, 112
    c = Canvas(w, h, 4)
    s = 45
    cx, cy = w / 2, h - 6 - s  # the band's lower edge rests 6 px above the picture's bottom
    body = c.poly([(cx + x * s * 1.38, cy + y * s) for x, y in shapes.crown()])
    tips = [c.circle(cx + x * s * 1.38, cy + y * s, 7.5) for x, y in shapes.crown_tips()]
    band = c.rrect((cx - s * 1.26, cy + s * 0.5, cx + s * 1.26, cy + s * 1.0), 6)
    whole = Canvas.union(body, band, *tips)
    c.shadow(whole, 0, 3, 2, (40, 20, 0), 0.45)
    c.fill(c.dilate(whole, 3.5), INK)
    c.fill(whole, c.vgrad(cy - s, cy + s, [(0, (255, 250, 190)), (0.5, GOLD), (1, GOLD_DARK)]))
    c.fill(band, c.vgrad(cy + s * 0.55, cy + s, [(0, (255, 226, 120)), (1, (214, 130, 20))]))
    c.fill(Canvas.minus(band, c.shift(band, 0, 2)), (255, 255, 255), 0.5)
    for i, col in enumerate(((60, 140, 250), (240, 60, 80), (60, 200, 100))):
        x = cx + (i - 1) * s * 0.8
        m = c.poly(shapes.place(shapes.diamond(), x, cy + s * 0.76, 10 if i == 1 else 8))
        c.fill(c.dilate(m, 1.5), INK)
        c.fill(m, c.vgrad(cy + s * 0.6, cy + s, [(0, lighten(col, 0.5)), (1, col)]))
    gl = Canvas.inter(body, c.rrect((cx - s * 1.5, cy - s * 0.3, cx + s * 1.5, cy + s * 0.3), 0))
    c.fill(c.vfade(gl, cy - s * 0.3, cy + s * 0.4, 0.35, 0.0), (255, 255, 255))
    return c.finish()


def crown_light():
    """Half a burst of rays whose centre is the bottom middle; a mirrored copy below completes it."""
    w, h = 520, 260
    c = Canvas(w, h, 2)
    cx, cy = w / 2, h
    rays = c.blank()
    for k in range(9):
        a = math.radians(180.0 * k / 8)
        da = math.radians(6.5)
        pts = [(cx, cy)]
        for j in range(9):
            t = a - da + 2 * da * j / 8
            pts.append((cx + 300 * math.cos(t), cy - 300 * math.sin(t)))
        rays = Canvas.union(rays, c.poly(pts))
    fade = c.radial_mask(cx, cy, 258, 1.0, 0.0, 0.9)
    c.fill(Canvas.inter(c.blur(rays, 2), fade), (255, 236, 150), 0.85)
    c.fill(c.radial_mask(cx, cy, 200, 0.75, 0.0, 0.8), (255, 246, 200))
    return c.finish()

