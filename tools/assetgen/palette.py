"""The game's colours: the five tile colours (shared by tiles and stars) and the interface tones."""

# tile colour types 1..5: green, yellow, red, blue, cyan
TILE = {
    1: (84, 200, 82),
    2: (255, 196, 40),
    3: (238, 68, 86),
    4: (62, 112, 234),
    5: (30, 200, 222),
}
TILE_NAME = {1: "green", 2: "yellow", 3: "red", 4: "blue", 5: "cyan"}

INK = (34, 22, 64)            # dark outline of texts and icons
NIGHT = (26, 24, 62)          # deep panel tone
DUSK = (58, 46, 110)          # lighter panel tone
GOLD = (255, 204, 74)
GOLD_DARK = (196, 120, 24)
CREAM = (255, 246, 232)
WHITE = (255, 255, 255)

# button body colours
BTN = {
    "green": (72, 190, 84),
    "blue": (58, 136, 230),
    "orange": (252, 148, 40),
    "purple": (146, 88, 220),
    "pink": (236, 84, 138),
    "teal": (34, 170, 180),
    "red": (228, 64, 70),
    "grey": (136, 138, 150),
    "yellow": (250, 190, 40),
}
