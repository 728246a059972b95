"""Outlines of the emblems and icons as point lists around (0, 0), radius about 1, y down."""

import math


def place(pts, cx, cy, s, rot=0.0):
    """Scale unit points by s, rotate by rot degrees and move them to (cx, cy)."""
    c, sn = math.cos(math.radians(rot)), math.sin(math.radians(rot))
    return [(cx + s * (x * c - y * sn), cy + s * (x * sn + y * c)) for x, y in pts]


def star(points=5, inner=0.46, rot=-90.0, roundness=0.0):
    """A star; rot -90 puts a tip straight up. roundness > 0 softens the tips a little."""
    out = []
    n = points * 2
    for i in range(n):
        a = math.radians(rot + 180.0 * i / points)
        r = 1.0 if i % 2 == 0 else inner
        out.append((r * math.cos(a), r * math.sin(a)))
    if roundness <= 0:
        return out
    # cut each outer tip into a short curve
    res = []
    for i, p in enumerate(out):
        if i % 2 == 1:
            res.append(p)
            continue
        prev, nxt = out[i - 1], out[(i + 1) % n]
        for k in range(7):
            t = k / 6.0
            a = (p[0] + (prev[0] - p[0]) * roundness, p[1] + (prev[1] - p[1]) * roundness)
            b = (p[0] + (nxt[0] - p[0]) * roundness, p[1] + (nxt[1] - p[1]) * roundness)
            # quadratic Bezier a -> p -> b
            x = (1 - t) ** 2 * a[0] + 2 * (1 - t) * t * p[0] + t * t * b[0]
            y = (1 - t) ** 2 * a[1] + 2 * (1 - t) * t * p[1] + t * t * b[1]
            res.append((x, y))
    return res


def heart():
    """The classic heart curve, fitted into about -1..1."""
    pts = []
    for i in range(120):
        t = 2 * math.pi * i / 120
        x = 16 * math.sin(t) ** 3
        y = -(13 * math.cos(t) - 5 * math.cos(2 * t) - 2 * math.cos(3 * t) - math.cos(4 * t))
        pts.append((x / 16.5, (y + 2.5) / 15.5))
    return pts


def drop():
    """A water drop, point up."""
    pts = []
    r = 0.66
    cy = 0.32
    # the round lower part
    for i in range(61):
        a = math.radians(-30 + 240 * i / 60)  # from right-upper around the bottom to left-upper
        pts.append((r * math.cos(a), cy + r * math.sin(a)))
    # curved flanks meeting at the tip
    left = pts[-1]
    tip = (0.0, -1.0)
    right = pts[0]
    flank = []
    for i in range(1, 20):
        t = i / 20
        c = (-0.28, -0.30)
        x = (1 - t) ** 2 * left[0] + 2 * (1 - t) * t * c[0] + t * t * tip[0]
        y = (1 - t) ** 2 * left[1] + 2 * (1 - t) * t * c[1] + t * t * tip[1]
        flank.append((x, y))
    flank.append(tip)
    for i in range(1, 20):
        t = i / 20
        c = (0.28, -0.30)
        x = (1 - t) ** 2 * tip[0] + 2 * (1 - t) * t * c[0] + t * t * right[0]
        y = (1 - t) ** 2 * tip[1] + 2 * (1 - t) * t * c[1] + t * t * right[1]
        flank.append((x, y))
    return pts + flank


def diamond():
    """A cut gem: flat table on top, pointed below."""
    return [(-0.55, -0.72), (0.55, -0.72), (1.0, -0.22), (0.0, 0.95), (-1.0, -0.22)]


def diamond_facets():
    """Lines of the gem's facets (pairs of points)."""
    return [
        [(-1.0, -0.22), (1.0, -0.22)],
        [(-0.55, -0.72), (-0.3, -0.22), (0.0, 0.95)],
        [(0.55, -0.72), (0.3, -0.22), (0.0, 0.95)],
        [(0.0, -0.72), (-0.3, -0.22)],
        [(0.0, -0.72), (0.3, -0.22)],
    ]


def leaf():
    """A leaf pointing to the upper right: two arcs meeting in two tips."""
    pts = []
    n = 40
    for i in range(n + 1):
        t = i / n
        x = -0.9 + 1.8 * t
        y = -0.64 * math.sin(math.pi * t) ** 0.85
        pts.append((x, y))
    for i in range(n + 1):
        t = 1 - i / n
        x = -0.9 + 1.8 * t
        y = 0.64 * math.sin(math.pi * t) ** 0.85
        pts.append((x, y))
    return pts


def rounded_triangle(r=0.18):
    """A play triangle pointing right with softened corners, centred on its centroid."""
    base = [(-0.62, -0.85), (0.95, 0.0), (-0.62, 0.85)]
    cx = sum(p[0] for p in base) / 3
    base = [(x - cx, y) for x, y in base]
    out = []
    for i, p in enumerate(base):
        a, b = base[i - 1], base[(i + 1) % 3]
        pa = (p[0] + (a[0] - p[0]) * r, p[1] + (a[1] - p[1]) * r)
        pb = (p[0] + (b[0] - p[0]) * r, p[1] + (b[1] - p[1]) * r)
        for k in range(9):
            t = k / 8
            x = (1 - t) ** 2 * pa[0] + 2 * (1 - t) * t * p[0] + t * t * pb[0]
            y = (1 - t) ** 2 * pa[1] + 2 * (1 - t) * t * p[1] + t * t * pb[1]
            out.append((x, y))
    return out


def gear(teeth=8, outer=1.0, inner=0.78):
    pts = []
    n = teeth * 4
    for i in range(n):
        a = 2 * math.pi * (i + 0.5) / n
        r = outer if (i % 4) in (0, 1) else inner
        pts.append((r * math.cos(a), r * math.sin(a)))
    return pts


def crown():
    """A five-point crown, base at y = 1, the middle tip at y = -1."""
    return [(-0.86, 1.0), (-1.0, -0.5), (-0.75, 0.05), (-0.5, -0.75), (-0.25, 0.0), (0.0, -1.0),
            (0.25, 0.0), (0.5, -0.75), (0.75, 0.05), (1.0, -0.5), (0.86, 1.0)]


def crown_tips():
    """Where the balls on the crown's tips go."""
    return [(-1.0, -0.5), (-0.5, -0.75), (0.0, -1.0), (0.5, -0.75), (1.0, -0.5)]
