"""The board's tiles with their emblems, the burst stars and the firefly dot."""

from . import shapes
from .canvas import Canvas, darken, lighten
from .palette import TILE

# each colour carries its own shape so the tiles differ by more than hue
EMBLEM = {1: "leaf", 2: "star", 3: "heart", 4: "diamond", 5: "drop"}


def emblem_mask(c, kind, cx, cy, s):
    """Mask of one emblem of about radius s centred at (cx, cy)."""
    if kind == "star":
        return c.poly(shapes.place(shapes.star(5, 0.48, roundness=0.22), cx, cy + s * 0.06, s * 1.05))
    if kind == "heart":
        return c.poly(shapes.place(shapes.heart(), cx, cy, s))
    if kind == "diamond":
        return c.poly(shapes.place(shapes.diamond(), cx, cy, s))
    if kind == "drop":
        return c.poly(shapes.place(shapes.drop(), cx, cy - s * 0.06, s * 1.02))
    if kind == "leaf":
        body = c.poly(shapes.place(shapes.leaf(), cx, cy, s * 1.05, rot=-45))
        # a vein cut through the middle keeps the leaf readable at small sizes
        vein = c.line(shapes.place([(-0.95, 0.0), (0.55, 0.0)], cx, cy, s * 1.05, rot=-45), s * 0.09)
        stem = c.line(shapes.place([(-0.9, 0.0), (-1.22, 0.0)], cx, cy, s * 1.05, rot=-45), s * 0.16)
        return Canvas.union(Canvas.minus(body, vein), stem)
    raise ValueError(kind)


def draw_emblem(c, kind, cx, cy, s, base, strength=1.0):
    """A white emblem with a dark rim and a soft drop shadow, readable on every tile colour."""
    m = emblem_mask(c, kind, cx, cy, s)
    rim = c.dilate(m, max(1.2, s * 0.09))
    c.shadow(rim, 0, s * 0.08, s * 0.08, darken(base, 0.6), 0.45 * strength)
    c.fill(rim, darken(base, 0.42), strength)
    c.fill(m, c.vgrad(cy - s, cy + s, [(0, (255, 255, 255)), (1, lighten(base, 0.72))]), strength)
    if kind == "diamond":
        for seg in shapes.diamond_facets():
            c.fill(Canvas.inter(c.line(shapes.place(seg, cx, cy, s), max(0.8, s * 0.06)), m),
                   lighten(base, 0.35), 0.8 * strength)
    # a little shine in the emblem's upper left
    shine = Canvas.inter(m, c.circle(cx - s * 0.35, cy - s * 0.45, s * 0.42))
    c.fill(c.blur(shine, s * 0.05), (255, 255, 255), 0.5 * strength)


def block(t, size=84):
    """A glossy rounded tile of colour type t with its emblem."""
    base = TILE[t]
    c = Canvas(size, size, 4)
    k = size / 84.0
    m = 2.5 * k
    outer = c.rrect((m, m, size - m, size - m), 17 * k)
    c.shadow(outer, 0, 1.5 * k, 1.5 * k, (0, 0, 0), 0.35)
    c.fill(outer, c.vgrad(m, size - m, [(0, darken(base, 0.18)), (1, darken(base, 0.5))]))
    body = c.rrect((m + 2.2 * k, m + 1.8 * k, size - m - 2.2 * k, size - m - 4.2 * k), 15 * k)
    c.fill(body, c.vgrad(m, size - m, [(0, lighten(base, 0.42)), (0.45, base), (1, darken(base, 0.12))]))
    # soft inner light around the centre to round the face
    glow = Canvas.inter(body, c.radial_mask(size * 0.5, size * 0.42, size * 0.5, 0.45, 0.0, 1.4))
    c.fill(glow, lighten(base, 0.5), 0.6)
    # glossy cap over the upper part
    gloss = c.rrect((m + 6 * k, m + 3.5 * k, size - m - 6 * k, size * 0.5), 13 * k)
    gloss = Canvas.inter(gloss, body)
    c.fill(c.vfade(gloss, m + 3 * k, size * 0.5, 0.55, 0.04), (255, 255, 255))
    # a bright lip along the bottom edge of the face
    lip = Canvas.minus(body, c.shift(body, 0, -1.6 * k))
    c.fill(c.blur(lip, 0.4 * k), lighten(base, 0.3), 0.5)
    draw_emblem(c, EMBLEM[t], size * 0.5, size * 0.48, 21 * k, base)
    return c.finish()


def star(t, size=34):
    """A small glowing star of tile colour t, for the removal burst."""
    base = TILE[t]
    c = Canvas(size, size, 4)
    cx = cy = size / 2
    r = size * 0.42
    shape = c.poly(shapes.place(shapes.star(5, 0.5, roundness=0.2), cx, cy + r * 0.06, r))
    c.fill(c.blur(c.dilate(shape, 1.0), 2.2), lighten(base, 0.3), 0.75)
    c.fill(c.dilate(shape, 0.9), darken(base, 0.35))
    c.fill(shape, c.rgrad(cx - r * 0.15, cy - r * 0.2, r * 1.05,
                          [(0, (255, 255, 255)), (0.35, lighten(base, 0.45)), (1, base)]))
    core = c.circle(cx - r * 0.12, cy - r * 0.15, r * 0.22)
    c.fill(c.blur(core, 1.2), (255, 255, 255), 0.9)
    return c.finish()


def dot_light(size=48):
    """A soft glowing dot: warm white core in a golden halo."""
    c = Canvas(size, size, 2)
    cx = cy = size / 2
    full = c.rrect((0, 0, size, size), 0)
    halo = c.radial_mask(cx, cy, size / 2, 0.55, 0.0, 0.55)
    c.fill(Canvas.inter(full, halo), (255, 214, 130))
    mid = c.radial_mask(cx, cy, size * 0.26, 0.9, 0.0, 0.9)
    c.fill(mid, (255, 240, 190))
    core = c.radial_mask(cx, cy, size * 0.11, 1.0, 0.0, 1.6)
    c.fill(core, (255, 255, 255))
    return c.finish()

