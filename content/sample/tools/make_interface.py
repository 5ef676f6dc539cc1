#!/usr/bin/env python3
"""Writes the sample battle interface: the archive `interface`.

    python3 content/sample/tools/make_interface.py

Templates the battle scripts instantiate under the interface root: the battle panel (a default aim
pointer, four lock pointers, four attack pointers, the attitude indicator, a minimap and a layer for
capture markers), the head-up display, the pop-up text, the two minimap icons and the capture-point
marker, with the sprites they draw. The files are committed, so the build never runs this.
"""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_vehicles import BUNDLES, png, ref, write_json  # noqa: E402

OUT = os.path.join(BUNDLES, "interface")
ATLAS = "interface.atlas"
# Sprites of the atlas, left to right in one row of 16-pixel cells.
SPRITES = ["circle", "rect", "arrow", "needle", "dot", "hull", "turret", "ring", "bar", "map"]
CELL = 16

# Lock pointers and attack pointers in the panel: the battle's most locked targets and attackers at once.
LOCK_POINTERS = 4
ATTACK_POINTERS = 4
MINIMAP_SIZE = 130
# How far from the screen's centre the attack arrows stand, in pixels.
ARROW_RADIUS = 140


def sprite(name):
    return {"asset": ATLAS, "sprite": name}


def image(name, color=(1, 1, 1, 1), **extra):
    # The image's own field "type" cannot be written in a component entry, whose "type" names the
    # component: fill amounts work on any image, so filled ones only set their fill method.
    return {"type": "Image", "sprite": sprite(name), "color": list(color), "raycastTarget": False, **extra}


def stretch():
    """A rectangle covering its parent: under the screen canvas, world units are screen pixels."""
    return {"anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]}


def box(w, h, **extra):
    return {"sizeDelta": [w, h], **extra}


def cell_pixel(x, y):
    """The atlas: each cell draws its sprite's shape in white, so images tint it with their colour."""
    i, cx, cy = x // CELL, x % CELL - 7.5, y % CELL - 7.5
    r = math.hypot(cx, cy)
    shape = SPRITES[i]
    inside = {
        "circle": 5.5 <= r <= 7.5,
        "rect": max(abs(cx), abs(cy)) >= 6 and max(abs(cx), abs(cy)) <= 7.5,
        "arrow": cy >= -7.5 + 2 * abs(cx) and cy <= 7.5,
        "needle": abs(cx) <= 1.5 or (cy > 3 and abs(cx) <= 7.5 - cy + 3),
        "dot": r <= 4.5,
        "hull": abs(cx) <= 4.5 and abs(cy) <= 7,
        "turret": abs(cx) <= 1.5 and cy >= -2,
        "ring": 4 <= r <= 7.5,
        "bar": True,
        "map": True,
    }[shape]
    alpha = {"map": 96, "bar": 255}.get(shape, 255 if inside else 0)
    return (255, 255, 255, alpha if inside else 0)


def battle_panel():
    root = "PanelBattle"
    mount = f"{root}/GunAimPointMount"
    attack = f"{root}/AttackPointerMount"
    default = {
        "name": "DefaultAimPointer", "rect": box(48, 48),
        "components": [
            image("circle", (0, 1, 0, 1)),
            {"type": "GunAimPointerCircle", "IsDefault": True,
             "Circle": ref(f"{mount}/DefaultAimPointer", "Image"),
             "Root": ref(mount, "RectTransform"),
             "IdleColor": [0, 1, 0, 1], "AimColor": [1, 0, 0, 1]},
        ],
    }
    locks = [{
        "name": f"LockAimPointer{i}", "active": False, "rect": box(40, 40),
        "components": [
            image("rect", (1, 0.6, 0, 1)),
            {"type": "GunAimPointerRect", "Rect": ref(f"{mount}/LockAimPointer{i}", "Image"),
             "Root": ref(mount, "RectTransform")},
        ],
    } for i in range(1, LOCK_POINTERS + 1)]
    # An attack pointer stands at the screen's centre and turns; its arrow sits out on the rim.
    attacks = [{
        "name": f"AttackPointer{i}", "active": False, "rect": box(2 * ARROW_RADIUS, 2 * ARROW_RADIUS),
        "components": [{"type": "AttackPointer", "Arrow": ref(f"{attack}/AttackPointer{i}/Arrow", "Image"),
                        "ShowTime": 2, "AlphaStep": 0.1, "Follow": True}],
        "children": [{"name": "Arrow", "rect": box(32, 32, anchoredPosition=[0, ARROW_RADIUS]),
                      "components": [image("arrow", (1, 0.2, 0.2, 0))]}],
    } for i in range(1, ATTACK_POINTERS + 1)]
    corner = {"anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0]}
    adi = {
        "name": "ADI", "rect": box(96, 96, anchoredPosition=[20, 20], **corner),
        "components": [image("circle", (1, 1, 1, 0.5))],
        "children": [
            {"name": "ADIHull", "rect": box(40, 64), "components": [image("hull", (0.6, 0.9, 0.6, 1))]},
            {"name": "ADITurret", "rect": box(12, 72), "components": [image("needle", (1, 1, 1, 1))]},
        ],
    }
    top_right = {"anchorMin": [1, 1], "anchorMax": [1, 1], "pivot": [1, 1]}
    minimap = {"name": "Minimap",
               "rect": box(MINIMAP_SIZE, MINIMAP_SIZE, anchoredPosition=[-20, -20], **top_right),
               "components": [image("map", (0.2, 0.3, 0.2, 1))]}
    return {
        "name": root, "rect": stretch(),
        "components": [{
            "type": "PanelBattle",
            "HUD": ref(f"{root}/HUD", "RectTransform"),
            "GunAimPointMount": ref(mount, "RectTransform"),
            "AttackPointerMount": ref(attack, "RectTransform"),
            "ADI": ref(f"{root}/ADI", "RectTransform"),
            "ADIHull": ref(f"{root}/ADI/ADIHull", "RectTransform"),
            "ADITurret": ref(f"{root}/ADI/ADITurret", "RectTransform"),
        }],
        "children": [
            {"name": "HUD", "rect": stretch()},
            {"name": "CapturePoints", "rect": stretch()},
            {"name": "GunAimPointMount", "rect": stretch(), "children": [default] + locks},
            {"name": "AttackPointerMount", "rect": stretch(), "children": attacks},
            adi,
            minimap,
            {"name": "Pops", "rect": stretch()},
        ],
    }


def hud():
    return {
        "name": "HUD", "rect": box(120, 28),
        "components": [{"type": "HUD", "Height": 4}],
        "children": [
            {"name": "Name", "rect": box(120, 16, anchoredPosition=[0, 8]),
             "components": [{"type": "Text", "fontSize": 12, "alignment": "MiddleCenter",
                             "raycastTarget": False}]},
            {"name": "Health", "rect": box(100, 6, anchoredPosition=[0, -6]),
             "components": [image("bar", (0.2, 0.9, 0.2, 1), fillMethod="Horizontal")]},
        ],
    }


def popup():
    # Idle pop-ups wait far below the screen until the scripts Set them.
    return {
        "name": "HUDPOP", "rect": box(200, 40, anchoredPosition=[0, -60000]),
        "components": [
            {"type": "Text", "fontSize": 24, "alignment": "MiddleCenter", "raycastTarget": False},
            {"type": "HUDPOP"},
        ],
    }


def minimap_icons():
    item = {
        "name": "MinimapItem", "rect": box(8, 8),
        "components": [image("dot"), {"type": "MinimapItem", "size": 200, "minimapSize": MINIMAP_SIZE,
                                      "lerpSpeed": 5}],
    }
    player = {
        "name": "MinimapPlayer", "rect": box(10, 14),
        "components": [image("hull"), {"type": "MinimapPlayer", "size": 200, "minimapSize": MINIMAP_SIZE,
                                       "lerpSpeed": 5}],
        "children": [{"name": "MiniTurret", "rect": box(6, 12), "components": [image("turret")]}],
    }
    return item, player


def capture_marker():
    return {
        "name": "CapturePointUI", "rect": box(48, 48),
        "components": [{"type": "CapturePointUI", "side": 40}],
        "children": [
            {"name": "Circle1", "rect": box(48, 48),
             "components": [image("ring", fillMethod="Radial360")]},
            {"name": "Circle2", "rect": box(36, 36),
             "components": [image("ring", (1, 1, 1, 0.6), fillMethod="Radial360")]},
            {"name": "Text", "rect": box(32, 32),
             "components": [{"type": "Text", "text": "C", "fontSize": 18, "alignment": "MiddleCenter",
                             "raycastTarget": False}]},
        ],
    }


def main():
    write_json(os.path.join(OUT, "bundle.json"), {"dependencies": []})
    png(os.path.join(OUT, "interface.png"), CELL * len(SPRITES), CELL, cell_pixel)
    write_json(os.path.join(OUT, ATLAS), {
        "texture": "interface.png",
        "sprites": [{"name": n, "rect": [i * CELL, 0, CELL, CELL]} for i, n in enumerate(SPRITES)]})
    item, player = minimap_icons()
    for prefab in (battle_panel(), hud(), popup(), item, player, capture_marker()):
        write_json(os.path.join(OUT, prefab["name"] + ".prefab"), prefab)


if __name__ == "__main__":
    main()
