"""The list of every sprite-sheet frame: its name, how it is drawn, and which sheet holds it."""

from . import buttons, panels, texts, tiles
from .palette import TILE_NAME
from .logo import logo_frame


def _blocks():
    return {f"block-{t}": (tiles.block, (t,)) for t in range(1, 6)}


def _stars():
    return {f"star-{colour}": (tiles.star, (t,)) for t, colour in TILE_NAME.items()}


# name -> (drawing function, arguments), grouped by sheet
SHEETS = {
    # the play screen: tiles, burst, board panel, banners and strips
    "objs0": {
        **_blocks(), **_stars(),
        "dot-light": (tiles.dot_light, ()),
        "panel": (panels.panel, ()),
        "black": (panels.nine_slice, (60, 18, (10, 8, 28), 0.74)),
        "black-area": (panels.nine_slice, (60, 14, (10, 8, 28), 0.62, 0.2, True)),
        "lv-clear": (texts.level_clear, ()),
        **{n: (texts.combo_text, (n,)) for n in texts.COMBO_STYLE},
    },
    # buttons and icons
    "objs1": {
        "bt-play": (buttons.button, (260, "green", "play", 116, True, False, 0.56)),
        "bt-share": (buttons.button, (150, "blue", "share", 66)),
        "bt-rate": (buttons.button, (150, "yellow", "star", 66)),
        "bt-highscore": (buttons.button, (150, "purple", "trophy", 66)),
        "bt-moregame": (buttons.button, (150, "pink", "grid", 66)),
        "bt-setting": (buttons.button, (110, "teal", "gear", 50, False, False, 0.52)),
        "bt-pause": (buttons.button, (120, "orange", "pause", 55)),
        "bt-change": (buttons.button_change, (120,)),
        "bt-back": (buttons.button, (130, "blue", "home", 60)),
        "bt-resume": (buttons.button, (130, "green", "play", 60, False, False, 0.5)),
        "bt-next": (buttons.button, (130, "green", "next", 60)),
        "bt-replay": (buttons.button, (130, "orange", "replay", 60)),
        "bt-ok": (buttons.button, (130, "green", "check", 60)),
        "bt-exit": (buttons.button, (130, "red", "power", 60)),
        "bt-sound-o": (buttons.button, (136, "teal", "speaker", 62)),
        "bt-sound-f": (buttons.button, (136, "teal", "speaker", 62, False, True)),
        "bt-music-o": (buttons.button, (136, "purple", "note", 62)),
        "bt-music-f": (buttons.button, (136, "purple", "note", 62, False, True)),
        "ic-change": (buttons.badge_change, (64,)),
        "ic-crown": (panels.crown, ()),
        "ic-crown-light": (panels.crown_light, ()),
        "ic-holder": (panels.holder, ()),
    },
    # dialogs, titles, the logo and the rank badges
    "objs2": {
        "dialog": (panels.dialog, ()),
        "logo": (logo_frame, ()),
        **{n: (texts.title_text, (n,)) for n in texts.TITLE_STYLE},
        "text-rate": (texts.rate_body, ()),
        "lb-score": (panels.score_row, ("SCORE", (92, 120, 230))),
        "lb-best": (panels.score_row, ("BEST", (240, 160, 30), True)),
        "rank-text": (panels.rank_badge, (0,)),
        "rank-1": (panels.rank_badge, (1,)),
        "rank-2": (panels.rank_badge, (2,)),
        "rank-3": (panels.rank_badge, (3,)),
    },
}


def draw(job):
    """Draw one frame; job is (name, function, arguments). Top-level so worker processes can run it."""
    name, fn, args = job
    return name, fn(*args)
