"""Sprite sheets: trim frames, pack them (max-rects), write the picture and its property-list description."""

import os
from xml.sax.saxutils import escape

from PIL import Image

from .canvas import bleed

PAD = 2
MAX_SIDE = 2048


def trim(img):
    """The trimmed picture and its rectangle (l, t, w, h) inside the full one.

    The rectangle is widened by a transparent pixel where needed so that the offset of its centre
    from the picture's centre comes out in whole pixels."""
    W, H = img.size
    bb = img.getchannel("A").getbbox()
    if bb is None:
        bb = (W // 2, H // 2, W // 2 + 1, H // 2 + 1)
    l, t, r, b = bb
    if (2 * l + (r - l) - W) % 2:
        if r < W:
            r += 1
        else:
            l -= 1
    if (H - 2 * t - (b - t)) % 2:
        if b < H:
            b += 1
        else:
            t -= 1
    return img.crop((l, t, r, b)), (l, t, r - l, b - t)


class MaxRects:
    """Free-rectangle packer for a bin w wide and h tall.

    "bottom-left" puts each rectangle where its bottom edge is highest up the bin (then leftmost),
    which keeps the used height low in a tall bin; "best-area" picks the free rectangle that it
    fills best (then the shorter leftover side)."""

    def __init__(self, w, h, heuristic="bottom-left"):
        self.w, self.h = w, h
        self.heuristic = heuristic
        self.free = [(0, 0, w, h)]

    def insert(self, rw, rh):
        best = None
        for fx, fy, fw, fh in self.free:
            if rw <= fw and rh <= fh:
                if self.heuristic == "bottom-left":
                    key = (fy + rh, fx)
                else:
                    key = (fw * fh - rw * rh, min(fw - rw, fh - rh), fy, fx)
                if best is None or key < best[0]:
                    best = (key, fx, fy)
        if best is None:
            return None
        _, x, y = best
        self._split(x, y, rw, rh)
        return x, y

    def _split(self, x, y, w, h):
        out = []
        for fx, fy, fw, fh in self.free:
            if x >= fx + fw or x + w <= fx or y >= fy + fh or y + h <= fy:
                out.append((fx, fy, fw, fh))
                continue
            if x > fx:
                out.append((fx, fy, x - fx, fh))
            if x + w < fx + fw:
                out.append((x + w, fy, fx + fw - x - w, fh))
            if y > fy:
                out.append((fx, fy, fw, y - fy))
            if y + h < fy + fh:
                out.append((fx, y + h, fw, fy + fh - y - h))
        # drop rectangles contained in others
        pruned = []
        for i, a in enumerate(out):
            contained = False
            for j, b in enumerate(out):
                if i != j and a[0] >= b[0] and a[1] >= b[1] and a[0] + a[2] <= b[0] + b[2] \
                        and a[1] + a[3] <= b[1] + b[3] and (a != b or i > j):
                    contained = True
                    break
            if not contained:
                pruned.append(a)
        self.free = pruned


def round4(n):
    return (n + 3) // 4 * 4


# Orders in which the frames go in: the packers do best with the big ones first, and which "big"
# wins depends on the frames, so each is tried.
_ORDERS = (
    lambda i: (-max(i[1], i[2]), -i[1] * i[2], i[0]),
    lambda i: (-i[2], -i[1], i[0]),
    lambda i: (-i[1] * i[2], i[0]),
)
_HEURISTICS = ("bottom-left", "best-area")


def _try_pack(items, w, h, heuristic):
    """Places of the frames in a bin w x h and the height used, or None when one does not fit."""
    packer = MaxRects(w, h, heuristic)
    places = {}
    used = 0
    for name, fw, fh in items:
        p = packer.insert(fw + PAD, fh + PAD)
        if p is None:
            return None
        places[name] = (p[0] + PAD // 2, p[1] + PAD // 2)
        used = max(used, p[1] + fh + PAD)
    return places, used


def layout(sizes):
    """The smallest sheet for {name: (w, h)} trimmed frames: returns ((width, height), {name: (x, y)}).

    Sides are multiples of 4, not powers of two (the renderer neither mipmaps nor repeats). For
    each width from the widest frame up, the frames are packed into a bin as tall as a sheet may
    be, the used height is rounded up, and the smallest area wins (on a tie the squarer sheet).
    Each frame keeps PAD // 2 clear pixels on its top and left and more on its right and bottom
    (the bin is PAD // 2 narrower and shorter than the sheet), so frames are at least PAD apart,
    also across the sheet's edges, round which the bleed wraps."""
    items = [(n, w, h) for n, (w, h) in sizes.items()]
    edge = PAD // 2
    rects = [(w + PAD, h + PAD) for _, w, h in items]
    area = sum(w * h for w, h in rects)
    widest = max(w for w, _ in rects)
    tallest = max(h for _, h in rects)
    orders = [sorted(items, key=k) for k in _ORDERS]
    best = None
    for sw in range(round4(widest + edge), MAX_SIDE + 1, 4):
        # no layout at this width can beat the best one so far
        floor_h = round4(max(tallest, -(-area // (sw - edge))) + edge)
        if best is not None and (sw * floor_h, max(sw, floor_h), sw) >= best[0]:
            continue
        for order in orders:
            for heuristic in _HEURISTICS:
                got = _try_pack(order, sw - edge, MAX_SIDE - edge, heuristic)
                if got is None:
                    continue
                places, used = got
                sh = round4(used + edge)
                key = (sw * sh, max(sw, sh), sw)
                if best is None or key < best[0]:
                    best = (key, (sw, sh), places)
    if best is None:
        raise RuntimeError("frames do not fit on one %dx%d sheet" % (MAX_SIDE, MAX_SIDE))
    return best[1], best[2]


def pack(frames):
    """Pack {name: full picture} on the smallest sheet (see layout); returns (sheet, entries)."""
    trimmed = {}
    for name, img in frames.items():
        timg, rect = trim(img)
        trimmed[name] = (timg, rect, img.size)
    size, places = layout({n: t[0].size for n, t in trimmed.items()})
    sheet = Image.new("RGBA", size, (0, 0, 0, 0))
    entries = []
    for name, (timg, rect, full) in sorted(trimmed.items()):
        x, y = places[name]
        sheet.paste(timg, (x, y))
        entries.append((name, (x, y, timg.width, timg.height), rect, full))
    return bleed(sheet, 2), entries


def plist_text(sheet_name, size, entries):
    """The sheet description in the common texture-packer property-list layout (format 2)."""
    out = ['<?xml version="1.0" encoding="UTF-8"?>',
           '<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">',
           '<plist version="1.0">', "    <dict>", "        <key>frames</key>", "        <dict>"]
    for name, (x, y, w, h), (l, t, tw, th), (W, H) in entries:
        ox2 = 2 * l + tw - W
        oy2 = H - 2 * t - th
        assert ox2 % 2 == 0 and oy2 % 2 == 0, name
        out += [f"            <key>{escape(name)}.png</key>", "            <dict>",
                "                <key>frame</key>", f"                <string>{{{{{x},{y}}},{{{w},{h}}}}}</string>",
                "                <key>offset</key>", f"                <string>{{{ox2 // 2},{oy2 // 2}}}</string>",
                "                <key>rotated</key>", "                <false/>",
                "                <key>sourceColorRect</key>",
                f"                <string>{{{{{l},{t}}},{{{tw},{th}}}}}</string>",
                "                <key>sourceSize</key>", f"                <string>{{{W},{H}}}</string>",
                "            </dict>"]
    out += ["        </dict>", "        <key>metadata</key>", "        <dict>",
            "            <key>format</key>", "            <integer>2</integer>",
            "            <key>realTextureFileName</key>", f"            <string>{sheet_name}.png</string>",
            "            <key>size</key>", f"            <string>{{{size[0]},{size[1]}}}</string>",
            "            <key>textureFileName</key>", f"            <string>{sheet_name}.png</string>",
            "        </dict>", "    </dict>", "</plist>"]
    return "\n".join(out) + "\n"


def write_sheet(out_dir, sheet_name, frames):
    """Pack frames and write sheet_name.png and sheet_name.plist; returns the entries."""
    sheet, entries = pack(frames)
    sheet.save(os.path.join(out_dir, sheet_name + ".png"), optimize=True)
    with open(os.path.join(out_dir, sheet_name + ".plist"), "w", newline="\n") as f:
        f.write(plist_text(sheet_name, sheet.size, entries))
    return sheet, entries
