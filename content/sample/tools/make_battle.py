#!/usr/bin/env python3
"""Writes the sample battle ground: the archive `battle` (prefab `Battle`) and the scene archive
`scenes/battle` (scene `Battle`) holding the same objects.

    python3 content/sample/tools/make_battle.py

A height-field terrain 160 m square with a few hills, a perimeter wall, buildings and walls, and the
empty marker objects the round module reads: "SpawnA1".."SpawnA4" and "SpawnB1".."SpawnB4" (the two
sides' starting places, facing each other), "CapturePoint1" and "CapturePoint2", "Crate1".. and "Tree1"..
(where the round puts the destroyable crates and the fall-down trees of the `scenery` archive). The files
are committed, so the build never runs this; run it again after changing a number here.
"""
import math
import os

import make_vehicles as mv
from make_vehicles import box_mesh, mesh_asset, renderer, write_json

TERRAIN, BUILDING = 9, 11  # the project layers "Terrain" and "Building"

SIZE = 160.0  # the terrain's side, centred on the origin
RES = 41  # height samples per side: 4 m apart
TOP = 6.0  # the height of a sample of 1
# Hills: centre x, z, radius and peak (0..1 of TOP). Each falls smoothly to 0 at its radius, so the
# spawns, the capture points and the buildings stand on flat ground at y = 0.
HILLS = [(-55, -15, 18, 0.8), (55, 15, 18, 0.8), (-18, 38, 12, 0.4), (18, -38, 12, 0.4)]

SPAWNS = {
    "A": [(-12, -62), (-4, -62), (4, -62), (12, -62)],
    "B": [(-12, 62), (-4, 62), (4, 62), (12, 62)],
}
CAPTURE_POINTS = [(-35, 0), (35, 0)]
BUILDINGS = [  # centre x, z, size x, y, z
    (0, 0, 10, 8, 10), (-50, 30, 8, 6, 12), (50, -30, 8, 6, 12), (-15, -20, 6, 4, 6), (15, 20, 6, 4, 6),
]
WALLS = [  # centre x, z, length along x, yaw
    (0, -34, 16, 0), (0, 34, 16, 0), (-30, -40, 10, 90), (30, 40, 10, 90),
]
CRATES = [(-8, -28), (8, -28), (-8, 28), (8, 28), (-40, 10), (40, -10)]
TREES = [(-25, -10), (25, 10), (-60, 20), (60, -20), (-5, 45), (5, -45), (-70, -40), (70, 40)]


def height(x, z):
    h = 0.0
    for cx, cz, r, peak in HILLS:
        d = math.hypot(x - cx, z - cz) / r
        if d < 1:
            h += peak * (1 - d * d) ** 2
    return min(1.0, h)


def marker(name, x, z, yaw=0):
    return {"name": name, "transform": {"position": [x, round(height(x, z) * TOP, 3), z], "rotation": [0, yaw, 0]}}


def box(name, layer, position, size, yaw=0, mesh=None):
    out = {"name": name, "static": True, "layer": layer,
           "transform": {"position": position, "rotation": [0, yaw, 0]},
           "components": [{"type": "BoxCollider", "size": size}]}
    if mesh:
        out["components"] += renderer(mesh, "building.mat")
    return out


def terrain_mesh():
    vertices, triangles = [], []
    for j in range(RES):
        for i in range(RES):
            x, z = SIZE * i / (RES - 1), SIZE * j / (RES - 1)
            vertices.append([round(x, 3), round(height(x - SIZE / 2, z - SIZE / 2) * TOP, 3), round(z, 3)])
    for j in range(RES - 1):
        for i in range(RES - 1):
            a, b = j * RES + i, j * RES + i + 1
            c, d = a + RES, b + RES
            triangles += [a, c, b, b, c, d]
    return vertices, triangles


def battle(out):
    heights = []
    for j in range(RES):
        for i in range(RES):
            x, z = SIZE * i / (RES - 1) - SIZE / 2, SIZE * j / (RES - 1) - SIZE / 2
            heights.append(round(height(x, z), 4))
    objects = [
        {"name": "Terrain", "static": True, "layer": TERRAIN,
         "transform": {"position": [-SIZE / 2, 0, -SIZE / 2]},
         "components": [{"type": "TerrainCollider", "resolutionX": RES, "resolutionZ": RES,
                         "heights": heights, "size": [SIZE, TOP, SIZE]}] + renderer("terrain.mesh", "terrain.mat")},
    ]
    half = SIZE / 2
    for name, pos, size in [("WallNorth", [0, 2, half], [SIZE, 4, 1]), ("WallSouth", [0, 2, -half], [SIZE, 4, 1]),
                            ("WallEast", [half, 2, 0], [1, 4, SIZE]), ("WallWest", [-half, 2, 0], [1, 4, SIZE])]:
        objects.append(box(name, BUILDING, pos, size))
    for n, (x, z, sx, sy, sz) in enumerate(BUILDINGS, 1):
        mesh = "building%d.mesh" % n
        v, t = box_mesh([sx, sy, sz])
        write_json(os.path.join(out, mesh), mesh_asset(v, t))
        objects.append(box("Building%d" % n, BUILDING, [x, sy / 2, z], [sx, sy, sz], mesh=mesh))
    for n, (x, z, length, yaw) in enumerate(WALLS, 1):
        mesh = "wall%d.mesh" % n
        v, t = box_mesh([length, 3, 1])
        write_json(os.path.join(out, mesh), mesh_asset(v, t))
        objects.append(box("Wall%d" % n, BUILDING, [x, 1.5, z], [length, 3, 1], yaw, mesh))
    markers = []
    for side, places in SPAWNS.items():
        for n, (x, z) in enumerate(places, 1):
            markers.append(marker("Spawn%s%d" % (side, n), x, z, 0 if side == "A" else 180))
    for n, (x, z) in enumerate(CAPTURE_POINTS, 1):
        markers.append(marker("CapturePoint%d" % n, x, z))
    for n, (x, z) in enumerate(CRATES, 1):
        markers.append(marker("Crate%d" % n, x, z))
    for n, (x, z) in enumerate(TREES, 1):
        markers.append(marker("Tree%d" % n, x, z))
    objects.append({"name": "Markers", "children": markers})

    tv, tt = terrain_mesh()
    write_json(os.path.join(out, "terrain.mesh"), mesh_asset(tv, tt))
    write_json(os.path.join(out, "terrain.mat"), {"shader": "Shader Graphs/Tank", "colors": {"_Color": [0.45, 0.5, 0.3, 1]}})
    write_json(os.path.join(out, "building.mat"), {"shader": "Shader Graphs/Tank", "colors": {"_Color": [0.6, 0.55, 0.5, 1]}})
    root = {"name": "Battle", "static": True, "children": objects}
    write_json(os.path.join(out, "bundle.json"), {"dependencies": ["vehicles"]})
    write_json(os.path.join(out, "Battle.prefab"), root)
    scenes = os.path.join(mv.BUNDLES, "scenes", "battle")
    write_json(os.path.join(scenes, "bundle.json"), {"dependencies": ["battle"]})
    write_json(os.path.join(scenes, "Battle.scene"), {"objects": [root]})


def main():
    battle(os.path.join(mv.BUNDLES, "battle"))


if __name__ == "__main__":
    main()
