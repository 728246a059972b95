"""Bold picture texts: combo banners, dialog titles, the level-clear stamp and the rate body."""

from . import shapes
from .canvas import Canvas, font_path
from .palette import GOLD, INK

BLACK_FACE = font_path("Black")


def text_layers(c, text, size, cx, cy, top, bottom, ink=INK, outline=None, rim=(255, 255, 255),
                rot=0.0, face=BLACK_FACE, spacing=0, shadow=True):
    """Draw a text line with drop shadow, dark outline, light rim, gradient fill and gloss."""
    o = outline if outline is not None else max(3.0, size * 0.085)

    def tm(stroke):
        m = c.text(text, face, size, cx, cy, stroke=stroke, spacing=spacing)
        return c.rotate(m, rot, cx, cy) if rot else m

    fillm = tm(0)
    rimm = tm(o * 0.38)
    outer = tm(o)
    if shadow:
        c.shadow(outer, 0, size * 0.06, size * 0.04, (8, 4, 24), 0.55)
    c.fill(outer, ink)
    c.fill(rimm, rim, 0.95)
    half = size * 0.36
    c.fill(fillm, c.vgrad(cy - half, cy + half, [(0, top), (1, bottom)]))
    # gloss across the upper half of the letters
    gl = Canvas.inter(fillm, c.vfade(fillm, cy - half, cy + half * 0.05, 0.5, 0.0))
    c.fill(gl, (255, 255, 255))


def text_picture(text, size, top, bottom, ink=INK, max_w=None, pad=None, rot=0.0, face=BLACK_FACE,
                 spacing=0, rim=(255, 255, 255), ss=4):
    """A self-sized picture of one bold text line; the size shrinks to fit max_w."""
    probe = Canvas(8, 8, ss)
    while True:
        tw, th = probe.text_size(text, face, size)
        tw += spacing * (len(text) - 1)
        o = max(3.0, size * 0.085)
        if max_w is None or tw + 2 * o + 8 <= max_w or size < 12:
            break
        size *= 0.96
    p = pad if pad is not None else int(o + size * 0.12 + 4)
    w = int(tw + 2 * p + abs(rot) * size * 0.06)
    h = int(size * 0.9 + 2 * p + abs(rot) * tw * 0.018)
    c = Canvas(w, h, ss)
    text_layers(c, text, size, w / 2, h / 2, top, bottom, ink, rot=rot, face=face, spacing=spacing, rim=rim)
    return c.finish()


# banner colours: (top, bottom) of the letter fill
COMBO_STYLE = {
    "text-combo": ("COMBO!", (150, 240, 255), (30, 150, 230)),
    "text-cool": ("COOL!", (190, 255, 140), (40, 175, 70)),
    "text-good": ("GOOD!", (255, 240, 120), (255, 150, 20)),
    "text-excellent": ("EXCELLENT!", (255, 180, 230), (220, 50, 150)),
    "text-incredible": ("INCREDIBLE!", (255, 236, 110), (240, 70, 50)),
}

TITLE_STYLE = {
    "text-pause": "PAUSE",
    "text-win": "YOU WIN",
    "text-failed": "FAILED",
    "text-exit": "EXIT?",
    "text-love": "LOVE IT?",
    "text-setting": "SETTINGS",
}


def combo_text(name):
    text, top, bottom = COMBO_STYLE[name]
    size = 112 if len(text) <= 6 else 100
    return text_picture(text, size, top, bottom, max_w=660, rot=4.0)


def title_text(name):
    text = TITLE_STYLE[name]
    colours = {
        "text-win": ((255, 246, 150), (255, 170, 30)),
        "text-failed": ((255, 200, 200), (230, 70, 80)),
    }.get(name, ((255, 255, 255), (200, 220, 255)))
    return text_picture(text, 66, colours[0], colours[1], max_w=470, spacing=2)


def rate_body():
    """'RATE US' over a row of five golden stars."""
    w, h = 470, 230
    c = Canvas(w, h, 4)
    text_layers(c, "RATE US", 78, w / 2, 62, (255, 255, 255), (255, 214, 120), spacing=3)
    for i in range(5):
        cx = w / 2 + (i - 2) * 82
        cy = 168 - (8 if i == 2 else (4 if i in (1, 3) else 0))
        r = 36 if i == 2 else 33
        m = c.poly(shapes.place(shapes.star(5, 0.5, roundness=0.22), cx, cy + r * 0.06, r))
        c.shadow(m, 0, 3, 2.5, (8, 4, 24), 0.5)
        c.fill(c.dilate(m, 3.2), INK)
        c.fill(c.dilate(m, 1.2), (255, 250, 220))
        c.fill(m, c.vgrad(cy - r, cy + r, [(0, (255, 240, 140)), (1, (250, 160, 20))]))
        sh = Canvas.inter(m, c.circle(cx - r * 0.25, cy - r * 0.35, r * 0.45))
        c.fill(c.blur(sh, 2), (255, 255, 255), 0.55)
    return c.finish()


def level_clear():
    """A tilted rubber-stamp badge reading LEVEL CLEAR with stars."""
    w, h = 460, 260
    c = Canvas(w, h, 4)
    cx, cy = w / 2, h / 2
    rot = 6.0
    bw, bh = 380, 176
    box = (cx - bw / 2, cy - bh / 2, cx + bw / 2, cy + bh / 2)

    def rot_m(m):
        return c.rotate(m, rot, cx, cy)

    outer = rot_m(c.rrect(box, 34))
    c.shadow(outer, 0, 6, 6, (8, 4, 24), 0.5)
    c.fill(outer, INK)
    c.fill(rot_m(c.rrect((box[0] + 5, box[1] + 5, box[2] - 5, box[3] - 5), 30)),
           c.vgrad(box[1], box[3], [(0, (255, 226, 120)), (1, (240, 140, 30))]))
    c.fill(rot_m(c.rrect((box[0] + 14, box[1] + 14, box[2] - 14, box[3] - 14), 22)), (110, 40, 10))
    c.fill(rot_m(c.rrect((box[0] + 18, box[1] + 18, box[2] - 18, box[3] - 18), 19)),
           c.vgrad(box[1], box[3], [(0, (150, 70, 220)), (1, (84, 36, 160))]))
    text_layers(c, "LEVEL", 62, cx, cy - 30, (255, 255, 255), (255, 230, 160), rot=rot, spacing=6)
    text_layers(c, "CLEAR", 70, cx, cy + 40, (255, 246, 150), (255, 160, 30), rot=rot, spacing=4)
    for sx, sy, r in ((box[0] + 6, box[1] + 10, 30), (box[2] - 8, box[3] - 14, 26), (box[2] - 30, box[1] - 2, 18)):
        m = c.poly(shapes.place(shapes.star(5, 0.48, roundness=0.2), sx, sy, r, rot=rot))
        c.fill(c.dilate(m, 3), INK)
        c.fill(m, c.vgrad(sy - r, sy + r, [(0, (255, 250, 190)), (1, GOLD)]))
    return c.finish()

