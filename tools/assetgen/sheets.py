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
    """Free-rectangle packer choosing the best short-side fit."""

    def __init__(self, w, h):
        self.w, self.h = w, h
        self.free = [(0, 0, w, h)]

    def insert(self, rw, rh):
        best = None
        for fx, fy, fw, fh in self.free:
            if rw <= fw and rh <= fh:
                short = min(fw - rw, fh - rh)
                long_ = max(fw - rw, fh - rh)
                key = (short, long_, fy, fx)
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


def _try_pack(items, w, h):
    packer = MaxRects(w, h)
    places = {}
    for name, img in items:
        p = packer.insert(img.width + PAD, img.height + PAD)
        if p is None:
            return None
        places[name] = (p[0] + PAD // 2 + 0, p[1] + PAD // 2 + 0)
    return places


def pack(frames):
    """Pack {name: full picture} on the smallest power-of-two sheet; returns (sheet, entries)."""
    trimmed = {}
    for name, img in frames.items():
        timg, rect = trim(img)
        trimmed[name] = (timg, rect, img.size)
    items = sorted(((n, t[0]) for n, t in trimmed.items()),
                   key=lambda it: (-max(it[1].width, it[1].height), -it[1].width * it[1].height, it[0]))
    area = sum((i.width + PAD) * (i.height + PAD) for _, i in items)
    sizes = sorted({(w, h) for w in (128, 256, 512, 1024, 2048) for h in (128, 256, 512, 1024, 2048)
                    if w * h >= area and max(w, h) <= 2 * min(w, h)},
                   key=lambda s: (s[0] * s[1], max(s), s[1]))
    for w, h in sizes:
        places = _try_pack(items, w - PAD // 2, h - PAD // 2)
        if places is not None:
            break
    else:
        raise RuntimeError("frames do not fit on one %dx%d sheet" % (MAX_SIDE, MAX_SIDE))
    sheet = Image.new("RGBA", (w, h), (0, 0, 0, 0))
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
