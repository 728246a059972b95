"""The Quillory wordmark: colourful bouncing letters, a quill, and a ribbon underneath."""

import math

from .canvas import Canvas, darken, font_path, lighten, load_font
from .palette import INK, TILE
from .texts import text_layers
from .tiles import draw_emblem, EMBLEM

WORD = "Quillory"
LETTER_TILES = (4, 3, 2, 1, 5, 4, 3, 2)


def feather(c, x0, y0, x1, y1, width, bend=0.12):
    """A gently curved quill from (x0, y0) (nib) to (x1, y1) (tip of the vane)."""
    dx, dy = x1 - x0, y1 - y0
    ln = math.hypot(dx, dy)
    nx0, ny0 = -dy / ln, dx / ln
    ctrl = ((x0 + x1) / 2 + nx0 * ln * bend, (y0 + y1) / 2 + ny0 * ln * bend)

    def axis(t):
        px = (1 - t) ** 2 * x0 + 2 * (1 - t) * t * ctrl[0] + t * t * x1
        py = (1 - t) ** 2 * y0 + 2 * (1 - t) * t * ctrl[1] + t * t * y1
        tx = 2 * (1 - t) * (ctrl[0] - x0) + 2 * t * (x1 - ctrl[0])
        ty = 2 * (1 - t) * (ctrl[1] - y0) + 2 * t * (y1 - ctrl[1])
        tl = math.hypot(tx, ty)
        return px, py, tx / tl, ty / tl

    left, right, spine = [], [], []
    for i in range(61):
        t = i / 60
        px, py, ux, uy = axis(t)
        nx, ny = -uy, ux
        u = max(0.0, (t - 0.2) / 0.8)
        wv = width * math.sin(math.pi * u ** 0.75) * (1 - 0.3 * u) if t > 0.2 else 0.0
        # small notches on the wider side make it read as a feather
        notch = 0.78 if (t > 0.35 and int(t * 40) % 7 == 0) else 1.0
        left.append((px + nx * wv * 1.15 * notch, py + ny * wv * 1.15 * notch))
        right.append((px - nx * wv * 0.75, py - ny * wv * 0.75))
        spine.append((px, py))
    vane = c.poly(left + right[::-1])
    shaft = c.line(spine[:58], 3.2)
    whole = Canvas.union(vane, shaft)
    c.shadow(whole, 0, 4, 3, (8, 4, 24), 0.45)
    c.fill(c.dilate(whole, 3.5), INK)
    c.fill(vane, c.vgrad(min(y0, y1), max(y0, y1), [(0, (255, 255, 255)), (1, (200, 184, 255))]))
    # barbs: faint lines running out from the shaft
    for k in range(9):
        t = 0.3 + k * 0.075
        px, py, ux, uy = axis(t)
        nx, ny = -uy, ux
        for side, wk in ((1, 1.0), (-1, 0.62)):
            end = (px + side * nx * width * wk * 0.9 + ux * width * 0.5, py + side * ny * width * wk * 0.9 + uy * width * 0.5)
            c.fill(Canvas.inter(c.line([(px, py), end], 1.4), vane), (170, 150, 235), 0.6)
    c.fill(shaft, (150, 120, 220))
    px, py, ux, uy = axis(0.0)
    nx, ny = -uy, ux
    nib = c.poly([(x0 - ux * 2, y0 - uy * 2), (x0 + ux * 22 + nx * 4, y0 + uy * 22 + ny * 4),
                  (x0 + ux * 22 - nx * 4, y0 + uy * 22 - ny * 4)])
    c.fill(c.dilate(nib, 1.5), INK)
    c.fill(nib, (255, 200, 80))


def wordmark(c, cx, cy, size, with_ribbon=True):
    """Draw the wordmark centred on (cx, cy)."""
    face = font_path("Black")
    f = load_font(face, size)
    adv = [f.getlength(ch) for ch in WORD]
    gap = size * 0.02
    total = sum(adv) + gap * (len(WORD) - 1)
    x = cx - total / 2
    centres = []
    for i, ch in enumerate(WORD):
        centres.append((x + adv[i] / 2, cy + (-6 if i % 2 == 0 else 6) * size / 150))
        x += adv[i] + gap
    # the quill leans behind the word from the lower left to the upper right
    feather(c, cx - total * 0.47, cy + size * 0.42, cx - total * 0.1, cy - size * 0.9, size * 0.3, bend=-0.1)
    for i, ch in enumerate(WORD):
        base = TILE[LETTER_TILES[i]]
        lx, ly = centres[i]
        rot = (-5, 4, -3, 5, -4, 3, -5, 4)[i]
        text_layers(c, ch, size, lx, ly, lighten(base, 0.3), darken(base, 0.12), ink=INK,
                    outline=size * 0.075, rot=rot)
    if with_ribbon:
        ribbon(c, cx, cy + size * 0.78, min(total * 0.7, 380), size * 0.34)


def ribbon(c, cx, cy, w, h):
    """A purple ribbon with folded ends carrying the tag line."""
    tails = []
    for sgn in (-1, 1):
        x_in = cx + sgn * (w / 2 - 8)
        x_out = cx + sgn * (w / 2 + h * 0.9)
        tails.append(c.poly([(x_in, cy - h / 2 + 8), (x_out, cy - h / 2 + 8), (x_out - sgn * h * 0.35, cy + 8),
                             (x_out, cy + h / 2 + 8), (x_in, cy + h / 2 + 8)]))
    band = c.rrect((cx - w / 2, cy - h / 2, cx + w / 2, cy + h / 2), 6)
    whole = Canvas.union(band, *tails)
    c.shadow(whole, 0, 4, 3, (8, 4, 24), 0.45)
    c.fill(c.dilate(whole, 3), INK)
    for t in tails:
        c.fill(t, (92, 50, 170))
    c.fill(band, c.vgrad(cy - h / 2, cy + h / 2, [(0, (176, 120, 250)), (1, (118, 70, 210))]))
    c.fill(Canvas.minus(band, c.shift(band, 0, 2)), (255, 255, 255), 0.45)
    text_layers(c, "TILE POP PUZZLE", h * 0.56, cx, cy + 1, (255, 255, 255), (255, 230, 170), outline=3.0,
                spacing=3, shadow=False)


def tile_badge(c, t, cx, cy, s, rot):
    """A tiny tile with its emblem, used as confetti around the wordmark."""
    base = TILE[t]
    m = c.rotate(c.rrect((cx - s, cy - s, cx + s, cy + s), s * 0.35), rot, cx, cy)
    c.shadow(m, 0, 3, 2, (8, 4, 24), 0.4)
    c.fill(c.dilate(m, 2.5), INK)
    c.fill(m, c.vgrad(cy - s, cy + s, [(0, lighten(base, 0.4)), (1, base)]))
    draw_emblem(c, EMBLEM[t], cx, cy, s * 0.5, base)


def logo_frame(w=560, h=300):
    """The title screen's logo picture."""
    c = Canvas(w, h, 3)
    tile_badge(c, 2, 52, 62, 20, 14)
    tile_badge(c, 5, w - 46, 58, 17, -12)
    tile_badge(c, 3, w - 60, h - 62, 14, 20)
    tile_badge(c, 1, 50, h - 66, 13, -18)
    wordmark(c, w / 2, h * 0.47, 122)
    return c.finish()
