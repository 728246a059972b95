"""Full pictures: the dusk-sky background, the loading logo on white, and the promoted-game thumbnails."""

import math

import numpy as np
from PIL import Image

from . import shapes
from .canvas import Canvas, darken, lighten
from .logo import tile_badge, wordmark
from .palette import INK, TILE
from .texts import text_layers


def background(w=768, h=1280, seed=7):
    """A calm dusk: indigo above, rose and peach at the horizon, a crescent moon, stars, clouds and hills."""
    rng = np.random.default_rng(seed)
    c = Canvas(w, h, 1)
    full = c.rrect((0, 0, w, h), 0)
    c.fill(full, c.vgrad(0, h, [(0.0, (16, 16, 52)), (0.3, (40, 32, 96)), (0.55, (92, 58, 140)),
                                (0.72, (176, 96, 150)), (0.82, (238, 148, 132)), (0.88, (250, 190, 140)),
                                (1.0, (250, 200, 150))]))
    # a broad glow where the sun has set
    c.fill(c.radial_mask(w * 0.42, h * 0.86, w * 0.9, 0.5, 0.0, 1.2), (255, 190, 150))
    # stars, thinning toward the horizon
    stars = np.zeros((h, w), dtype=np.float32)
    for _ in range(170):
        x = rng.uniform(0, w)
        y = h * 0.62 * (rng.uniform(0, 1) ** 1.6)
        b = rng.uniform(0.25, 1.0) * (1 - y / (h * 0.66))
        r = rng.choice([0.7, 0.9, 1.2, 1.6], p=[0.45, 0.3, 0.17, 0.08])
        x0, x1 = int(max(0, x - 4)), int(min(w, x + 5))
        y0, y1 = int(max(0, y - 4)), int(min(h, y + 5))
        yy, xx = np.mgrid[y0:y1, x0:x1]
        d = np.sqrt((xx + 0.5 - x) ** 2 + (yy + 0.5 - y) ** 2)
        stars[y0:y1, x0:x1] = np.maximum(stars[y0:y1, x0:x1], b * np.clip(1.2 - d / r, 0, 1))
    sm = Image.fromarray(np.clip(stars * 255, 0, 255).astype(np.uint8), "L")
    c.fill(c.blur(sm, 0.6), (255, 250, 235), 0.9)
    c.fill(sm, (255, 255, 255), 0.8)
    # crescent moon with a halo
    mx, my, mr = 606, 190, 38
    c.fill(c.radial_mask(mx, my, mr * 4.5, 0.35, 0.0, 0.7), (220, 200, 255))
    moon = Canvas.minus(c.circle(mx, my, mr), c.circle(mx + mr * 0.45, my - mr * 0.28, mr * 0.86))
    c.fill(c.blur(moon, 0.8), (255, 244, 214))
    # long soft clouds
    for (cx, cy, cw, ch, col, a) in ((160, 640, 420, 38, (230, 150, 190), 0.35),
                                      (560, 720, 520, 46, (250, 170, 170), 0.33),
                                      (330, 860, 600, 40, (255, 196, 170), 0.35),
                                      (640, 470, 380, 30, (180, 130, 200), 0.3),
                                      (120, 380, 300, 26, (150, 110, 190), 0.25)):
        m = c.blank()
        for k in range(5):
            ox = rng.uniform(-0.35, 0.35) * cw
            oy = rng.uniform(-0.3, 0.3) * ch
            sw = cw * rng.uniform(0.35, 0.6)
            sh = ch * rng.uniform(0.6, 1.1)
            m = Canvas.union(m, c.ellipse((cx + ox - sw, cy + oy - sh, cx + ox + sw, cy + oy + sh)))
        c.fill(c.blur(m, ch * 0.45), col, a)
        c.fill(c.blur(c.shift(m, 0, -ch * 0.25), ch * 0.3), lighten(col, 0.4), a * 0.4)
    # three ranges of hills, farther ones paler
    hills = ((1010, 70, 0.010, (150, 92, 150), 0.9, 3), (1085, 60, 0.013, (92, 60, 120), 1.0, 2),
             (1170, 48, 0.017, (44, 34, 82), 1.0, 1))
    for base, amp, freq, col, a, blur in hills:
        ph = rng.uniform(0, 6.28)
        ph2 = rng.uniform(0, 6.28)
        pts = [(0, h)]
        for x in range(0, w + 9, 8):
            y = base - amp * (0.6 * math.sin(x * freq + ph) + 0.4 * math.sin(x * freq * 2.3 + ph2))
            pts.append((x, y))
        pts.append((w, h))
        m = c.poly(pts)
        c.fill(c.blur(m, blur), c.vgrad(base - amp, h, [(0, col), (1, darken(col, 0.35))]), a)
        # a thin rim of evening light along each crest
        rim = Canvas.minus(m, c.shift(m, 0, 3))
        c.fill(c.blur(rim, 1.5), (255, 190, 160), 0.25)
    # little trees on the nearest ridge
    for k in range(9):
        x = rng.uniform(20, w - 20)
        y = 1170 - 48 * (0.6 * math.sin(x * 0.017 + ph) + 0.4 * math.sin(x * 0.017 * 2.3 + ph2)) + 6
        th = rng.uniform(26, 46)
        tree = c.poly([(x, y - th), (x + th * 0.28, y), (x - th * 0.28, y)])
        c.fill(c.blur(tree, 0.7), (36, 28, 70))
    # a gentle vignette keeps the eye in the middle
    c.fill(Canvas.invert(c.radial_mask(w / 2, h * 0.5, h * 0.75, 1.0, 0.0, 2.0)), (8, 6, 24), 0.35)
    # a little fixed noise hides the banding of the long gradients
    px = np.asarray(c.finish().convert("RGB"), dtype=np.float32)
    px += rng.uniform(-1.6, 1.6, px.shape[:2])[..., None]
    return Image.fromarray(np.clip(px + 0.5, 0, 255).astype(np.uint8), "RGB")


def loading_logo(w=520, h=300):
    """The loading screen's logo: the wordmark on white."""
    c = Canvas(w, h, 3)
    c.fill(c.rrect((0, 0, w, h), 0), (255, 255, 255))
    tile_badge(c, 2, 44, 54, 18, 14)
    tile_badge(c, 5, w - 40, 50, 15, -12)
    tile_badge(c, 3, w - 52, h - 56, 13, 20)
    tile_badge(c, 1, 44, h - 60, 12, -18)
    wordmark(c, w / 2, h * 0.45, 112)
    return c.finish().convert("RGB")


# ---- promoted-game thumbnails (fictional games by the same maker) ----------------------------

THUMB = 272


def _thumb_base(c, top, bottom):
    m = c.rrect((0, 0, THUMB, THUMB), 34)
    c.fill(m, c.vgrad(0, THUMB, [(0, top), (1, bottom)]))
    return m


def _thumb_title(c, m, text, colour):
    band = Canvas.inter(m, c.rrect((0, THUMB - 64, THUMB, THUMB), 0))
    c.fill(band, (20, 14, 44), 0.55)
    text_layers(c, text, 36, THUMB / 2, THUMB - 33, (255, 255, 255), colour, outline=3.5, spacing=1)
    gl = Canvas.inter(m, c.ellipse((-60, -140, THUMB + 60, 90)))
    c.fill(gl, (255, 255, 255), 0.12)


def game_thumbnail(n):
    """Thumbnail n (1..4) of a promoted game."""
    c = Canvas(THUMB, THUMB, 3)
    if n == 1:  # Orbit Pop: bubbles around a planet
        m = _thumb_base(c, (60, 40, 140), (24, 16, 70))
        for k, (x, y, r) in enumerate(((70, 60, 10), (210, 44, 7), (230, 150, 9), (40, 170, 6))):
            c.fill(c.circle(x, y, r * 0.35), (255, 255, 255), 0.9)
        c.fill(c.circle(136, 110, 60), c.rgrad(116, 86, 80, [(0, (255, 180, 120)), (1, (230, 80, 120))]))
        ring = Canvas.minus(c.ellipse((44, 92, 228, 132)), c.ellipse((60, 100, 212, 124)))
        ring = Canvas.minus(ring, Canvas.inter(c.circle(136, 110, 60), c.rrect((0, 0, THUMB, 110), 0)))
        c.fill(ring, (255, 230, 160))
        for k, (x, y, r, t) in enumerate(((52, 70, 20, 5), (222, 78, 16, 1), (206, 176, 22, 2), (64, 168, 15, 4))):
            b = c.circle(x, y, r)
            c.fill(b, c.rgrad(x - r * 0.3, y - r * 0.3, r * 1.3, [(0, lighten(TILE[t], 0.6)), (1, TILE[t])]), 0.9)
            c.fill(c.circle(x - r * 0.35, y - r * 0.35, r * 0.25), (255, 255, 255), 0.8)
        _thumb_title(c, m, "ORBIT POP", (255, 200, 160))
    elif n == 2:  # Leaf Hop: a sunny meadow with lily pads
        m = _thumb_base(c, (120, 210, 255), (200, 240, 255))
        c.fill(c.circle(200, 60, 30), (255, 236, 120))
        c.fill(c.circle(200, 60, 42), (255, 236, 120), 0.3)
        pond = Canvas.inter(m, c.rrect((0, 130, THUMB, THUMB), 0))
        c.fill(pond, c.vgrad(130, THUMB, [(0, (60, 180, 200)), (1, (30, 110, 160))]))
        for (x, y, r) in ((70, 160, 30), (170, 190, 36), (236, 150, 22)):
            pad = Canvas.minus(c.ellipse((x - r, y - r * 0.45, x + r, y + r * 0.45)),
                               c.poly([(x, y), (x + r, y - r * 0.2), (x + r, y + r * 0.1)]))
            c.fill(pad, (80, 190, 80))
            c.fill(Canvas.minus(pad, c.shift(pad, 0, -3)), (40, 120, 50))
        frog = c.ellipse((146, 150, 196, 188))
        c.fill(c.dilate(frog, 2), INK)
        c.fill(frog, (120, 220, 90))
        for ex in (156, 186):
            c.fill(c.circle(ex, 152, 9), (255, 255, 255))
            c.fill(c.circle(ex + 1, 153, 4), INK)
        _thumb_title(c, m, "LEAF HOP", (190, 255, 150))
    elif n == 3:  # Gem Rush: a big cut gem on blue
        m = _thumb_base(c, (40, 110, 220), (20, 40, 120))
        for k in range(10):
            a = math.radians(k * 36)
            ray = c.poly([(136, 104), (136 + 220 * math.cos(a - 0.12), 104 + 220 * math.sin(a - 0.12)),
                          (136 + 220 * math.cos(a + 0.12), 104 + 220 * math.sin(a + 0.12))])
            c.fill(Canvas.inter(ray, m), (255, 255, 255), 0.08)
        g = c.poly(shapes.place(shapes.diamond(), 136, 104, 72))
        c.fill(c.dilate(g, 4), INK)
        c.fill(g, c.vgrad(40, 172, [(0, (170, 250, 255)), (1, (30, 170, 220))]))
        for seg in shapes.diamond_facets():
            c.fill(Canvas.inter(c.line(shapes.place(seg, 136, 104, 72), 2.5), g), (255, 255, 255), 0.7)
        _thumb_title(c, m, "GEM RUSH", (160, 230, 255))
    else:  # Word Bloom: a flower of letter tiles
        m = _thumb_base(c, (255, 160, 200), (220, 80, 140))
        for k in range(6):
            a = math.radians(k * 60 - 90)
            x, y = 136 + 58 * math.cos(a), 104 + 58 * math.sin(a)
            p = c.circle(x, y, 34)
            c.fill(c.dilate(p, 3), INK)
            c.fill(p, c.rgrad(x, y, 34, [(0, (255, 255, 255)), (1, (255, 210, 230))]))
        cen = c.circle(136, 104, 36)
        c.fill(c.dilate(cen, 3), INK)
        c.fill(cen, c.vgrad(68, 140, [(0, (255, 236, 120)), (1, (250, 170, 30))]))
        text_layers(c, "W", 46, 136, 106, (255, 255, 255), (255, 230, 200), outline=4, shadow=False)
        _thumb_title(c, m, "WORD BLOOM", (255, 220, 240))
    return c.finish()
