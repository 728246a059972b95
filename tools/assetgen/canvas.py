"""Supersampled RGBA drawing surface: shape masks, paints, shadows, and a clean downsample."""

import math

import numpy as np
from PIL import Image, ImageChops, ImageDraw, ImageFilter, ImageFont

FONT_DIR_SPARTAN = "/usr/share/fonts/opentype/league-spartan"
FONT_DIR_COMFORTAA = "/usr/share/fonts/truetype/comfortaa"


def font_path(weight="Bold"):
    """Path of a League Spartan face (Bold, ExtraBold, Black, ...)."""
    return f"{FONT_DIR_SPARTAN}/LeagueSpartan-{weight}.otf"


def comfortaa_path(weight="Bold"):
    """Path of a Comfortaa face (Bold, Regular, Light)."""
    return f"{FONT_DIR_COMFORTAA}/Comfortaa-{weight}.ttf"


_font_cache = {}


def load_font(path, size):
    """A cached FreeType font at an integer pixel size."""
    key = (path, int(round(size)))
    if key not in _font_cache:
        _font_cache[key] = ImageFont.truetype(path, key[1], layout_engine=ImageFont.Layout.RAQM)
    return _font_cache[key]


def hexc(s):
    """'#rrggbb' to an (r, g, b) tuple."""
    s = s.lstrip("#")
    return tuple(int(s[i:i + 2], 16) for i in (0, 2, 4))


def mix(a, b, t):
    """Linear blend of two colours."""
    return tuple(int(round(a[i] + (b[i] - a[i]) * t)) for i in range(3))


def lighten(c, t):
    return mix(c, (255, 255, 255), t)


def darken(c, t):
    return mix(c, (0, 0, 0), t)


def _stops_lookup(t, stops):
    """Colour for each value of t (array in 0..1) from [(pos, (r,g,b)), ...] stops."""
    pos = np.array([s[0] for s in stops], dtype=np.float32)
    cols = np.array([s[1] for s in stops], dtype=np.float32)
    out = np.empty(t.shape + (3,), dtype=np.float32)
    for ch in range(3):
        out[..., ch] = np.interp(t, pos, cols[:, ch])
    return out


class Canvas:
    """A w x h picture drawn at ss times the size; coordinates are given in final pixels."""

    def __init__(self, w, h, ss=4):
        self.w, self.h, self.ss = int(w), int(h), int(ss)
        self.W, self.H = self.w * self.ss, self.h * self.ss
        self.img = Image.new("RGBA", (self.W, self.H), (0, 0, 0, 0))

    # ---- masks -------------------------------------------------------------
    def blank(self):
        return Image.new("L", (self.W, self.H), 0)

    def _s(self, v):
        return v * self.ss

    def _box(self, box):
        x0, y0, x1, y1 = box
        s = self.ss
        return (x0 * s, y0 * s, x1 * s - 1, y1 * s - 1)

    def ellipse(self, box):
        m = self.blank()
        ImageDraw.Draw(m).ellipse(self._box(box), fill=255)
        return m

    def circle(self, cx, cy, r):
        return self.ellipse((cx - r, cy - r, cx + r, cy + r))

    def rrect(self, box, r):
        m = self.blank()
        b = self._box(box)
        rr = max(0, min(r * self.ss, (b[2] - b[0]) / 2, (b[3] - b[1]) / 2))
        ImageDraw.Draw(m).rounded_rectangle(b, radius=rr, fill=255)
        return m

    def poly(self, pts):
        m = self.blank()
        ImageDraw.Draw(m).polygon([(x * self.ss, y * self.ss) for x, y in pts], fill=255)
        return m

    def line(self, pts, width, round_caps=True):
        """A polyline of the given width with round joints and caps."""
        m = self.blank()
        d = ImageDraw.Draw(m)
        sp = [(x * self.ss, y * self.ss) for x, y in pts]
        wpx = width * self.ss
        d.line(sp, fill=255, width=int(round(wpx)), joint="curve")
        if round_caps:
            r = wpx / 2
            for (x, y) in (sp[0], sp[-1]):
                d.ellipse((x - r, y - r, x + r, y + r), fill=255)
        return m

    def arc(self, cx, cy, r, a0, a1, width, caps=True):
        """A circular arc (degrees, 0 = right, clockwise as on screen) with round caps."""
        n = max(8, int(abs(a1 - a0) / 3))
        pts = [(cx + r * math.cos(math.radians(a0 + (a1 - a0) * i / n)),
                cy + r * math.sin(math.radians(a0 + (a1 - a0) * i / n))) for i in range(n + 1)]
        return self.line(pts, width, caps)

    def text(self, s, path, size, cx, cy, stroke=0, anchor="mm", spacing=0):
        """Mask of a text line centred (by anchor) at (cx, cy); stroke widens the glyphs."""
        m = self.blank()
        f = load_font(path, size * self.ss)
        d = ImageDraw.Draw(m)
        if spacing == 0:
            d.text((cx * self.ss, cy * self.ss), s, font=f, fill=255, anchor=anchor,
                   stroke_width=int(round(stroke * self.ss)), stroke_fill=255)
        else:
            # letter-spaced text: lay the glyphs out one by one around the centre
            widths = [f.getlength(ch) for ch in s]
            total = sum(widths) + spacing * self.ss * (len(s) - 1)
            x = cx * self.ss - total / 2
            for ch, wd in zip(s, widths):
                d.text((x, cy * self.ss), ch, font=f, fill=255, anchor="l" + anchor[1],
                       stroke_width=int(round(stroke * self.ss)), stroke_fill=255)
                x += wd + spacing * self.ss
        return m

    def text_size(self, s, path, size):
        """(width, height) of a text line's ink in final pixels."""
        f = load_font(path, size * self.ss)
        b = f.getbbox(s, anchor="ls")
        return ((b[2] - b[0]) / self.ss, (b[3] - b[1]) / self.ss)

    # ---- mask operations -----------------------------------------------------
    @staticmethod
    def union(*ms):
        out = ms[0]
        for m in ms[1:]:
            out = ImageChops.lighter(out, m)
        return out

    @staticmethod
    def inter(a, b):
        return ImageChops.multiply(a, b)

    @staticmethod
    def minus(a, b):
        return ImageChops.subtract(a, b)

    @staticmethod
    def invert(a):
        return ImageChops.invert(a)

    def shift(self, m, dx, dy):
        out = self.blank()
        out.paste(m, (int(round(dx * self.ss)), int(round(dy * self.ss))))
        return out

    def blur(self, m, r):
        if r <= 0:
            return m
        return m.filter(ImageFilter.GaussianBlur(r * self.ss))

    def dilate(self, m, r):
        """Grow a mask by about r pixels (rounded corners)."""
        if r <= 0:
            return m
        b = m.filter(ImageFilter.GaussianBlur(r * self.ss / 2.0))
        return b.point(lambda v: 255 if v > 6 else 0)

    def erode(self, m, r):
        """Shrink a mask by about r pixels."""
        if r <= 0:
            return m
        return self.invert(self.dilate(self.invert(m), r))

    @staticmethod
    def scale(m, k):
        return m.point(lambda v: int(round(v * k)))

    def rotate(self, m, deg, cx=None, cy=None):
        c = None if cx is None else (cx * self.ss, cy * self.ss)
        return m.rotate(deg, resample=Image.BICUBIC, center=c)

    def vfade(self, m, y0, y1, a0=1.0, a1=0.0):
        """Multiply a mask by a vertical ramp from a0 at y0 to a1 at y1."""
        ys = (np.arange(self.H, dtype=np.float32) + 0.5) / self.ss
        t = np.clip((ys - y0) / max(1e-6, (y1 - y0)), 0, 1)
        ramp = (a0 + (a1 - a0) * t)[:, None]
        arr = np.asarray(m, dtype=np.float32) * ramp
        return Image.fromarray(np.clip(arr, 0, 255).astype(np.uint8), "L")

    def radial_mask(self, cx, cy, r, a0=1.0, a1=0.0, power=1.0):
        """A round soft mask: a0 at the centre falling to a1 at radius r."""
        ys = (np.arange(self.H, dtype=np.float32) + 0.5) / self.ss
        xs = (np.arange(self.W, dtype=np.float32) + 0.5) / self.ss
        d = np.sqrt((xs[None, :] - cx) ** 2 + (ys[:, None] - cy) ** 2) / r
        t = np.clip(d, 0, 1) ** power
        arr = (a0 + (a1 - a0) * t) * 255
        arr[d > 1] = a1 * 255
        return Image.fromarray(np.clip(arr, 0, 255).astype(np.uint8), "L")

    # ---- paints --------------------------------------------------------------
    def vgrad(self, y0, y1, stops):
        """Vertical gradient paint between y0 and y1 (final px) with colour stops."""
        return ("v", y0, y1, stops)

    def hgrad(self, x0, x1, stops):
        return ("h", x0, x1, stops)

    def rgrad(self, cx, cy, r, stops):
        return ("r", cx, cy, r, stops)

    def _paint_array(self, paint, bbox):
        x0, y0, x1, y1 = bbox
        hh, ww = y1 - y0, x1 - x0
        if isinstance(paint, tuple) and len(paint) == 3 and not isinstance(paint[0], str):
            arr = np.empty((hh, ww, 3), dtype=np.float32)
            arr[...] = paint
            return arr
        kind = paint[0]
        ys = (np.arange(y0, y1, dtype=np.float32) + 0.5) / self.ss
        xs = (np.arange(x0, x1, dtype=np.float32) + 0.5) / self.ss
        if kind == "v":
            _, a, b, stops = paint
            t = np.clip((ys - a) / max(1e-6, b - a), 0, 1)
            col = _stops_lookup(t, stops)
            return np.broadcast_to(col[:, None, :], (hh, ww, 3))
        if kind == "h":
            _, a, b, stops = paint
            t = np.clip((xs - a) / max(1e-6, b - a), 0, 1)
            col = _stops_lookup(t, stops)
            return np.broadcast_to(col[None, :, :], (hh, ww, 3))
        if kind == "r":
            _, cx, cy, r, stops = paint
            d = np.sqrt((xs[None, :] - cx) ** 2 + (ys[:, None] - cy) ** 2) / r
            return _stops_lookup(np.clip(d, 0, 1), stops)
        raise ValueError(paint)

    # ---- compositing ---------------------------------------------------------
    def fill(self, mask, paint, opacity=1.0):
        """Paint through a mask (over the existing picture)."""
        bbox = mask.getbbox()
        if bbox is None or opacity <= 0:
            return
        rgb = self._paint_array(paint, bbox)
        a = np.asarray(mask.crop(bbox), dtype=np.float32) * opacity
        layer = np.dstack([np.asarray(rgb, dtype=np.float32), a])
        tile = Image.fromarray(np.clip(layer + 0.5, 0, 255).astype(np.uint8), "RGBA")
        region = self.img.crop(bbox)
        self.img.paste(Image.alpha_composite(region, tile), bbox[:2])

    def shadow(self, mask, dx=0, dy=3, blur=3, colour=(0, 0, 0), opacity=0.4):
        self.fill(self.blur(self.shift(mask, dx, dy), blur), colour, opacity)

    def finish(self):
        """The final w x h straight-alpha picture (premultiplied box downsample)."""
        return downsample(self.img, self.ss)


def downsample(img, ss):
    """Box-downsample an RGBA picture by an integer factor without dark fringes."""
    if ss == 1:
        return img.copy()
    a = np.asarray(img, dtype=np.float32)
    h, w = a.shape[0] // ss, a.shape[1] // ss
    a = a[:h * ss, :w * ss]
    alpha = a[..., 3:4] / 255.0
    pm = a[..., :3] * alpha
    pm = pm.reshape(h, ss, w, ss, 3).mean(axis=(1, 3))
    al = alpha.reshape(h, ss, w, ss, 1).mean(axis=(1, 3))
    rgb = np.where(al > 1e-6, pm / np.maximum(al, 1e-6), 0)
    out = np.dstack([rgb, al * 255])
    return Image.fromarray(np.clip(out + 0.5, 0, 255).astype(np.uint8), "RGBA")


def bleed(img, passes=4):
    """Give fully transparent pixels the colour of their visible neighbours so filtering shows no dark seams."""
    a = np.asarray(img, dtype=np.float32).copy()
    known = a[..., 3] > 0
    rgb = a[..., :3] * known[..., None]
    k = known.astype(np.float32)
    for _ in range(passes):
        acc = np.zeros_like(rgb)
        cnt = np.zeros_like(k)
        for dy in (-1, 0, 1):
            for dx in (-1, 0, 1):
                if dx == 0 and dy == 0:
                    continue
                acc += np.roll(np.roll(rgb, dy, 0), dx, 1)
                cnt += np.roll(np.roll(k, dy, 0), dx, 1)
        grow = (~known) & (cnt > 0)
        rgb[grow] = acc[grow] / cnt[grow][:, None]
        known = known | grow
        k = known.astype(np.float32)
    a[..., :3] = np.where(a[..., 3:4] > 0, a[..., :3], rgb)
    return Image.fromarray(np.clip(a + 0.5, 0, 255).astype(np.uint8), "RGBA")
