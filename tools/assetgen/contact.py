"""A contact sheet: every frame at its size on a checkerboard, its name and size under it."""

from PIL import Image, ImageDraw

from .canvas import font_path, load_font

MAX_SHOW = 380  # wider frames are shown scaled down (the caption says so)


def _checker(w, h, a=(78, 70, 112), b=(92, 84, 128), step=12):
    img = Image.new("RGBA", (w, h), a + (255,))
    d = ImageDraw.Draw(img)
    for y in range(0, h, step):
        for x in range((y // step) % 2 * step, w, 2 * step):
            d.rectangle((x, y, x + step - 1, y + step - 1), fill=b + (255,))
    return img


def contact_sheet(items, width=1800, title="Quillory frames"):
    """items: list of (caption, picture). Returns the sheet picture."""
    f = load_font(font_path("Bold"), 18)
    fs = load_font(font_path("Bold"), 15)
    ft = load_font(font_path("Black"), 34)
    gap = 18
    cells = []
    for name, img in items:
        k = min(1.0, MAX_SHOW / max(img.width, img.height))
        shown = img if k == 1.0 else img.resize((int(img.width * k), int(img.height * k)), Image.LANCZOS)
        label_w = max(f.getlength(name), fs.getlength("000x000 @0.00")) + 8
        cw = int(max(shown.width, label_w)) + 8
        ch = shown.height + 50
        cells.append((name, img, shown, k, cw, ch))
    # shelf layout
    x, y, row_h = gap, 70, 0
    places = []
    for cell in cells:
        cw, ch = cell[4], cell[5]
        if x + cw + gap > width:
            x = gap
            y += row_h + gap
            row_h = 0
        places.append((x, y))
        x += cw + gap
        row_h = max(row_h, ch)
    height = y + row_h + gap
    sheet = Image.new("RGBA", (width, height), (36, 30, 58, 255))
    d = ImageDraw.Draw(sheet)
    d.text((gap, 18), title, font=ft, fill=(255, 236, 170))
    for (name, img, shown, k, cw, ch), (px, py) in zip(cells, places):
        bw, bh = shown.width, shown.height
        ox = px + (cw - bw) // 2
        sheet.paste(_checker(bw, bh), (ox, py))
        sheet.alpha_composite(shown, (ox, py))
        d.rectangle((ox - 1, py - 1, ox + bw, py + bh), outline=(140, 130, 190, 255))
        d.text((px + cw / 2, py + bh + 6), name, font=f, fill=(255, 255, 255), anchor="ma")
        size = f"{img.width}x{img.height}" + ("" if k == 1.0 else f" @{k:.2f}")
        d.text((px + cw / 2, py + bh + 28), size, font=fs, fill=(190, 180, 230), anchor="ma")
    return sheet.convert("RGB")
