"""Bitmap fonts in the AngelCode text format, rendered from League Spartan with outline and gradient."""

import math
import os

from PIL import Image

from .canvas import Canvas, bleed, load_font
from .sheets import round4

CHARS = [chr(i) for i in range(32, 127)]


class FontStyle:
    def __init__(self, face, size, outline, drop, top, bottom, ink, line_height, extra_advance):
        self.face, self.size, self.outline, self.drop = face, size, outline, drop
        self.top, self.bottom, self.ink = top, bottom, ink
        self.line_height, self.extra_advance = line_height, extra_advance


def _render_glyph(style, ch, cap_h, ss=4):
    """Render one glyph; returns (picture, x0, y0) with (x0, y0) its top-left relative to the pen on the baseline."""
    f = load_font(style.face, style.size * ss)
    l, t, r, b = f.getbbox(ch, anchor="ls")
    o, d = style.outline, style.drop
    x0 = math.floor(l / ss - o - 1)
    y0 = math.floor(t / ss - o - 1)
    x1 = math.ceil(r / ss + o + 1)
    y1 = math.ceil(b / ss + o + d + 1)
    c = Canvas(x1 - x0, y1 - y0, ss)
    px, py = -x0, -y0  # pen position inside the glyph picture
    fill = c.text(ch, style.face, style.size, px, py, anchor="ls")
    outer = c.text(ch, style.face, style.size, px, py, stroke=o, anchor="ls")
    # a deeper copy of the outline below gives the letters some weight
    c.fill(c.shift(outer, 0, d), style.ink, 0.85)
    c.fill(outer, style.ink)
    c.fill(fill, c.vgrad(py - cap_h, py, [(0, style.top), (1, style.bottom)]))
    gl = Canvas.inter(fill, c.vfade(fill, py - cap_h, py - cap_h * 0.45, 0.35, 0.0))
    c.fill(gl, (255, 255, 255))
    img = c.finish()
    bb = img.getchannel("A").getbbox()
    if bb is None:
        return None, 0, 0
    return img.crop(bb), x0 + bb[0], y0 + bb[1]


def _kernings(style):
    """Kerning pairs from the font's own layout, in whole pixels at the font's size."""
    ss = 4
    f = load_font(style.face, style.size * ss)
    single = {ch: f.getlength(ch) for ch in CHARS}
    out = []
    for a in CHARS[1:]:
        for b in CHARS[1:]:
            k = (f.getlength(a + b) - single[a] - single[b]) / ss
            k = int(round(k))
            if k != 0:
                out.append((ord(a), ord(b), k))
    return out


def _shelf(order, pw, pad):
    """Rows of glyphs on a page pw wide; returns their places and the height used."""
    x = y = pad
    row_h = 0
    pos = {}
    for ch, img, *_ in order:
        gw, gh = img.size
        if gw + 2 * pad > pw:
            return None, 0
        if x + gw + pad > pw:
            x = pad
            y += row_h + pad
            row_h = 0
        pos[ch] = (x, y)
        x += gw + pad
        row_h = max(row_h, gh)
    return pos, y + row_h + pad


def build_font(style, out_dir, name, face_name):
    """Write name.fnt and name.png into out_dir; returns the page picture."""
    ss = 4
    fh = load_font(style.face, style.size * ss)
    cap_top = fh.getbbox("H", anchor="ls")[1] / ss  # negative: above the baseline
    cap_h = -cap_top
    lh = style.line_height
    # digits and capitals centre on the middle of the line box, so centred labels look centred
    base = int(round(lh / 2 + cap_h / 2))
    glyphs = []
    for ch in CHARS:
        adv = fh.getlength(ch) / ss
        xadv = int(round(adv + style.extra_advance))
        if ch == " ":
            glyphs.append((ch, None, 0, 0, xadv))
            continue
        img, gx, gy = _render_glyph(style, ch, cap_h, ss)
        glyphs.append((ch, img, gx, gy, xadv))

    # shelf-pack the glyphs, tallest first, 2 px apart, on the page of least area: any width that
    # is a multiple of 4 (the renderer neither mipmaps nor repeats), the height used rounded up to
    # one; on a tie the squarer page
    pad = 2
    order = sorted([g for g in glyphs if g[1] is not None], key=lambda g: (-g[1].height, g[0]))
    best = None
    widest = max(g[1].width for g in order) + 2 * pad
    for pw in range(round4(widest), 2048 + 1, 4):
        pos, used_h = _shelf(order, pw, pad)
        if pos is None:
            continue
        ph = round4(used_h)
        key = (pw * ph, max(pw, ph), pw)
        if ph <= 2048 and (best is None or key < best[0]):
            best = (key, pw, ph, pos)
    _, pw, ph, pos = best
    page = Image.new("RGBA", (pw, ph), (0, 0, 0, 0))
    for g in order:
        page.paste(g[1], pos[g[0]])
    page = bleed(page, 2)

    kerns = _kernings(style)
    lines = [
        f'info face="{face_name}" size={style.size} bold=1 italic=0 charset="" unicode=1 stretchH=100 '
        f'smooth=1 aa=1 padding=0,0,0,0 spacing={pad},{pad} outline={int(round(style.outline))}',
        f"common lineHeight={lh} base={base} scaleW={pw} scaleH={ph} pages=1 packed=0 "
        f"alphaChnl=0 redChnl=0 greenChnl=0 blueChnl=0",
        f'page id=0 file="{name}.png"',
        f"chars count={len(glyphs)}",
    ]
    for ch, img, gx, gy, xadv in glyphs:
        if img is None:
            lines.append(f"char id={ord(ch)} x=0 y=0 width=0 height=0 xoffset=0 yoffset=0 "
                         f"xadvance={xadv} page=0 chnl=15")
            continue
        px, py = pos[ch]
        lines.append(f"char id={ord(ch)} x={px} y={py} width={img.width} height={img.height} "
                     f"xoffset={gx} yoffset={base + gy} xadvance={xadv} page=0 chnl=15")
    if kerns:
        lines.append(f"kernings count={len(kerns)}")
        for a, b, k in kerns:
            lines.append(f"kerning first={a} second={b} amount={k}")
    with open(os.path.join(out_dir, name + ".fnt"), "w", newline="\n") as fo:
        fo.write("\n".join(lines) + "\n")
    page.save(os.path.join(out_dir, name + ".png"), optimize=True)
    return page


def render_sample(fnt_path, text, scale=1.0, bg=(60, 50, 110)):
    """Lay out a text line from a written .fnt file (a check that the file reads back right)."""
    d = os.path.dirname(fnt_path)
    chars, kern, common, page_file = {}, {}, {}, None
    with open(fnt_path) as f:
        for line in f:
            parts = line.split()
            if not parts:
                continue
            kv = {}
            for p in parts[1:]:
                if "=" in p:
                    k, v = p.split("=", 1)
                    kv[k] = v.strip('"')
            if parts[0] == "char":
                chars[int(kv["id"])] = {k: int(v) for k, v in kv.items()}
            elif parts[0] == "kerning":
                kern[(int(kv["first"]), int(kv["second"]))] = int(kv["amount"])
            elif parts[0] == "common":
                common = {k: int(v) for k, v in kv.items()}
            elif parts[0] == "page":
                page_file = kv["file"]
    page = Image.open(os.path.join(d, page_file)).convert("RGBA")
    width = 0
    prev = None
    for ch in text:
        cd = chars[ord(ch)]
        width += cd["xadvance"] + (kern.get((prev, ord(ch)), 0) if prev else 0)
        prev = ord(ch)
    out = Image.new("RGBA", (width + 20, common["lineHeight"] + 20), bg + (255,))
    x = 10
    prev = None
    for ch in text:
        cd = chars[ord(ch)]
        if prev:
            x += kern.get((prev, ord(ch)), 0)
        if cd["width"] > 0:
            g = page.crop((cd["x"], cd["y"], cd["x"] + cd["width"], cd["y"] + cd["height"]))
            out.alpha_composite(g, (x + cd["xoffset"], 10 + cd["yoffset"]))
        x += cd["xadvance"]
        prev = ord(ch)
    if scale != 1.0:
        out = out.resize((max(1, int(out.width * scale)), max(1, int(out.height * scale))), Image.LANCZOS)
    return out
