#!/usr/bin/env python3
"""Draws every picture, font and sound of Quillory from code and writes them under assets/."""

import argparse
import os
import shutil
import sys
import time

SYSTEM_PYTHON = "/usr/bin/python3"

try:
    import importlib
    importlib.import_module("numpy")
    from PIL import Image
except ImportError:
    # another interpreter may come first on PATH; Debian's has python3-pil and python3-numpy
    if os.path.exists(SYSTEM_PYTHON) and os.path.realpath(sys.executable) != os.path.realpath(SYSTEM_PYTHON):
        os.execv(SYSTEM_PYTHON, [SYSTEM_PYTHON] + sys.argv)
    sys.exit("generate_assets: needs python3-pil and python3-numpy (run tools/install-deps.sh --assets)")

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

from assetgen import audio, fonts, sheets, textures  # noqa: E402
from assetgen.canvas import font_path  # noqa: E402
from assetgen.contact import contact_sheet  # noqa: E402
from assetgen.fonts import FontStyle  # noqa: E402
from assetgen.frames import SHEETS, draw  # noqa: E402
from assetgen.palette import INK  # noqa: E402

FONT_LICENCE_SRC = "/usr/share/doc/fonts-league-spartan/copyright"
FONT_LICENCE_DST = "LICENSE-LeagueSpartan.txt"


def draw_frames(jobs, workers):
    """Draw all frames, in parallel where possible; the result does not depend on the order."""
    if workers > 1:
        from multiprocessing import Pool
        with Pool(workers) as pool:
            return dict(pool.map(draw, jobs, chunksize=1))
    return dict(draw(j) for j in jobs)


def main():
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("--out", default=os.path.join(os.path.dirname(HERE), "assets"), help="asset root to write")
    ap.add_argument("--no-audio", action="store_true", help="skip the sounds (no lame needed)")
    ap.add_argument("--jobs", type=int, default=min(8, os.cpu_count() or 1), help="worker processes")
    args = ap.parse_args()

    out = args.out
    d_objs = os.path.join(out, "drawable", "objs")
    d_tex = os.path.join(out, "drawable", "textures")
    d_games = os.path.join(out, "drawable", "games")
    d_fonts = os.path.join(out, "fonts")
    d_raw = os.path.join(out, "raw")
    for d in (d_objs, d_tex, d_games, d_fonts, d_raw):
        os.makedirs(d, exist_ok=True)
    t0 = time.time()

    # sprite sheets
    jobs = [(name, fn, a) for sheet in SHEETS.values() for name, (fn, a) in sheet.items()]
    frames = draw_frames(jobs, args.jobs)
    report = []
    for sheet_name, members in SHEETS.items():
        sheet, entries = sheets.write_sheet(d_objs, sheet_name, {n: frames[n] for n in members})
        report.append(f"{sheet_name}.png {sheet.width}x{sheet.height}: {len(entries)} frames")
    print("sheets:", "; ".join(report), f"({time.time() - t0:.1f}s)")

    # full pictures
    textures.background().save(os.path.join(d_tex, "background.jpg"), quality=92, optimize=True)
    textures.loading_logo().save(os.path.join(d_tex, "logo.jpg"), quality=94, optimize=True)
    thumbs = []
    for n in range(1, 5):
        img = textures.game_thumbnail(n)
        img.save(os.path.join(d_games, f"game-{n}.png"), optimize=True)
        thumbs.append((f"game-{n}.png", img))
    print(f"textures done ({time.time() - t0:.1f}s)")

    # bitmap fonts
    main_font = FontStyle(font_path("Bold"), 72, 5.0, 3.0, (255, 255, 255), (222, 228, 255), INK, 80, 2)
    pop_font = FontStyle(font_path("Black"), 110, 8.0, 4.0, (255, 246, 160), (255, 150, 20), (70, 30, 8), 124, 3)
    fonts.build_font(main_font, d_fonts, "font", "League Spartan Bold")
    fonts.build_font(pop_font, d_fonts, "font-3", "League Spartan Black")
    if os.path.exists(FONT_LICENCE_SRC):
        shutil.copyfile(FONT_LICENCE_SRC, os.path.join(d_fonts, FONT_LICENCE_DST))
    else:
        print("warning: font licence not found at", FONT_LICENCE_SRC)
    print(f"fonts done ({time.time() - t0:.1f}s)")

    # contact sheet: the frames in sheet order, then the full pictures and font samples
    items = [(n, frames[n]) for sheet in SHEETS.values() for n in sheet]
    items += thumbs
    items.append(("font.fnt sample", fonts.render_sample(os.path.join(d_fonts, "font.fnt"), "LEVEL : 12  Score 5400")))
    items.append(("font-3.fnt sample", fonts.render_sample(os.path.join(d_fonts, "font-3.fnt"), "+5 +1", 0.6)))
    bg = Image.open(os.path.join(d_tex, "background.jpg")).convert("RGBA")
    items.append(("background.jpg", bg))
    items.append(("logo.jpg", Image.open(os.path.join(d_tex, "logo.jpg")).convert("RGBA")))
    contact_sheet(items).save(os.path.join(out, "contact-sheet.png"), optimize=True)
    print(f"contact sheet done ({time.time() - t0:.1f}s)")

    if not args.no_audio:
        if shutil.which("lame") is None:
            sys.exit("generate_assets: the lame encoder is missing (run tools/install-deps.sh --assets)")
        lengths = audio.build_all(d_raw)
        print("sounds:", ", ".join(f"{k} {v:.2f}s" for k, v in sorted(lengths.items())),
              f"({time.time() - t0:.1f}s)")
    print(f"assets written to {out} in {time.time() - t0:.1f}s")


if __name__ == "__main__":
    main()
