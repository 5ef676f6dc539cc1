#!/usr/bin/env python3
"""Writes the sample projectile and scenery content: the archives `weapons` and `scenery`.

    python3 content/sample/tools/make_weapons.py [--stage]

`weapons`: a shell with a tracer line, a trail and a glow, a missile, a rocket and a nuke with their
exhaust and trail, a laser beam with its impact marker and muzzle flash, a hit effect (particles, an
animator with the bool "Start", a sound) and a parachute drop. `scenery`: a destroyable crate with its
"destroy" clip, a crashable fence (intact body and wreck), a fall-down tree and a capture point with its
circle and line renderers. The files are committed, so the build never runs this; run it again after
changing a number here. The shared helpers are make_vehicles.py's.
"""
import math
import os
import sys

import make_vehicles as mv
from make_vehicles import box_mesh, mesh_asset, png, r3, ref, renderer, wav, write_json

# The project's layers from 8 upward, as the host installs them (shell/ProjectLayers.h: "UI" is the
# engine's own layer 5 and takes no number here).
PROJECT_LAYERS = ["Terrain", "Tree", "Building", "Trigger", "Bullet", "Road", "Touch", "Aim",
                  "MyVehicle", "GroupVehicle", "EnemyVehicle", "DestroyVehicle", "VehicleHiden", "Perticles",
                  "Props", "Crashable", "Missile", "ShadowCaster", "ShadowReceives", "Vehicle"]


def layer(name):
    return 8 + PROJECT_LAYERS.index(name)


PARTICLES = "Universal Render Pipeline/Particles/Unlit"
UNLIT = "Universal Render Pipeline/Unlit"


def prefab_dir(folder):
    return folder.replace(mv.BUNDLES, mv.PREFABS)


def particles(rate, lifetime, material, loop=True, duration=1.0, seed=1):
    """A particle system with its renderer; it never plays on its own: the projectile or effect starts it."""
    return [
        {"type": "ParticleSystem", "duration": duration, "loop": loop, "playOnAwake": False,
         "startLifetimeMin": lifetime[0], "startLifetimeMax": lifetime[1], "emissionRate": rate,
         "useAutoRandomSeed": False, "randomSeed": seed, "maxParticles": 200},
        {"type": "ParticleSystemRenderer", "sharedMaterial": {"asset": material}},
    ]


def sound(clip, loop=False, volume=1.0):
    return {"type": "AudioSource", "clip": {"asset": clip}, "playOnAwake": False, "loop": loop,
            "volume": volume}


def trail(time, width):
    return {"type": "TrailRenderer", "time": time, "minVertexDistance": 0.5, "emitting": True,
            "startWidth": width, "endWidth": 0.0, "startColor": [1, 1, 1, 0.6], "endColor": [1, 1, 1, 0],
            "sharedMaterial": {"asset": "trail.mat"}}


def line(points, width, color, material, loop=False):
    return {"type": "LineRenderer", "positions": [r3(p) for p in points], "useWorldSpace": False,
            "startWidth": width, "endWidth": width, "startColor": color, "endColor": color, "loop": loop,
            "sharedMaterial": {"asset": material}}


# --- weapons ---------------------------------------------------------------------------------------------

def shell(out):
    """A straight shot: the body, the fire and fly sounds, a tracer line that grows back towards the muzzle
    (its node faces backwards, so the line's +z runs behind the shell), a trail and a glow."""
    write_json(os.path.join(out, "shell.mesh"), mesh_asset(*box_mesh([0.12, 0.12, 0.4])))
    return {
        "name": "Shell", "layer": layer("Bullet"),
        "components": renderer("shell.mesh", "shell.mat") + [
            sound("shell_fire.wav"), sound("shell_fly.wav", loop=True, volume=0.5), {"type": "Bullet"}],
        "children": [
            {"name": "Tracer", "transform": {"rotation": [0, 180, 0]},
             "components": [line([[0, 0, 0], [0, 0, 0]], 0.05, [1, 0.85, 0.4, 1], "tracer.mat")]},
            {"name": "Trail", "components": [trail(0.25, 0.08)]},
            {"name": "Glow", "components": particles(40, [0.1, 0.2], "glow.mat", seed=11)},
        ],
    }


def guided(name, component, size, out, seed):
    """A missile kind: the body, launch and fly sounds, the exhaust behind it and a smoke trail."""
    lower = name.lower()
    write_json(os.path.join(out, lower + ".mesh"), mesh_asset(*box_mesh(size)))
    back = -size[2] / 2
    return {
        "name": name, "layer": layer("Missile"),
        "components": renderer(lower + ".mesh", "missile.mat") + [
            sound(lower + "_launch.wav"), sound(lower + "_fly.wav", loop=True, volume=0.6),
            {"type": component}],
        "children": [
            {"name": "Exhaust", "transform": {"position": [0, 0, round(back, 3)]},
             "components": particles(60, [0.2, 0.4], "glow.mat", seed=seed)},
            {"name": "Trail", "transform": {"position": [0, 0, round(back, 3)]},
             "components": [trail(1.0, size[0])]},
        ],
    }


def laser(out):
    """The beam: its line on the laser's own object (to 50 m until the first step sizes it), the hum, an
    impact marker and a muzzle flash; the beam texture scrolls by UVTime a second."""
    return {
        "name": "LaserBeam", "layer": layer("Bullet"),
        "components": [
            line([[0, 0, 0], [0, 0, 50]], 0.15, [0.4, 0.9, 1, 1], "beam.mat"),
            sound("laser_beam.wav", loop=True, volume=0.7),
            {"type": "Laser", "UVTime": 2.0, "RayImpact": ref("LaserBeam/Impact", "Transform"),
             "RayMuzzle": ref("LaserBeam/MuzzleFlash", "Transform")},
        ],
        "children": [
            {"name": "Impact", "components": particles(50, [0.1, 0.3], "glow.mat", seed=21)},
            {"name": "MuzzleFlash", "components": particles(30, [0.05, 0.1], "glow.mat", seed=22)},
        ],
    }


def hit_effect():
    """A one-off burst: flash, sparks and smoke, an animator whose bool "Start" the effect switches, and the
    blast sound."""
    return {
        "name": "HitEffect", "layer": layer("Perticles"),
        "components": particles(200, [0.1, 0.2], "glow.mat", loop=False, duration=0.2, seed=31) + [
            {"type": "Animator", "parameters": [{"name": "Start", "type": "Bool"}],
             "states": [{"name": "Idle"}, {"name": "Burst", "length": 0.6, "loop": False}],
             "transitions": [{"from": "Idle", "to": "Burst", "parameter": "Start", "mode": "If"},
                             {"from": "Burst", "to": "Idle", "parameter": "Start", "mode": "IfNot"}]},
            sound("hit_blast.wav"),
            {"type": "Particle"},
        ],
        "children": [
            {"name": "Sparks", "components": particles(120, [0.2, 0.5], "glow.mat", loop=False, duration=0.3,
                                                       seed=32)},
            {"name": "Smoke", "components": particles(40, [0.8, 1.5], "smoke.mat", loop=False, duration=0.5,
                                                      seed=33)},
        ],
    }


def parachute(out):
    """A supply crate under a canopy; it sinks and turns on its own once Set."""
    write_json(os.path.join(out, "canopy.mesh"), mesh_asset(*box_mesh([3.0, 0.4, 3.0], [0, 4.0, 0])))
    write_json(os.path.join(out, "supply.mesh"), mesh_asset(*box_mesh([1.0, 1.0, 1.0], [0, 0.5, 0])))
    return {
        "name": "ParachuteDrop", "layer": layer("Props"),
        "components": [{"type": "Parachute"}],
        "children": [
            {"name": "Canopy", "components": renderer("canopy.mesh", "canopy.mat")},
            {"name": "Supply", "components": renderer("supply.mesh", "shell.mat")},
        ],
    }


def weapons(folder):
    write_json(os.path.join(folder, "bundle.json"), {"dependencies": []})
    png(os.path.join(folder, "beam.png"), 16, 4, lambda x, y: (80, 200, 255, 255 if x % 8 < 5 else 90))
    png(os.path.join(folder, "glow.png"), 8, 8,
        lambda x, y: (255, 220, 150, int(255 - 30 * max(abs(x - 3.5), abs(y - 3.5)))))
    png(os.path.join(folder, "smoke.png"), 8, 8, lambda x, y: (120, 120, 120, 160))
    materials = {
        "shell.mat": {"shader": UNLIT, "colors": {"_Color": [0.7, 0.6, 0.3, 1]}},
        "missile.mat": {"shader": UNLIT, "colors": {"_Color": [0.8, 0.8, 0.8, 1]}},
        "canopy.mat": {"shader": UNLIT, "colors": {"_Color": [0.9, 0.9, 0.85, 1]}},
        "tracer.mat": {"shader": PARTICLES, "textures": {"_MainTex": "glow.png"},
                       "colors": {"_TintColor": [1, 0.8, 0.4, 1]}},
        "trail.mat": {"shader": PARTICLES, "textures": {"_MainTex": "smoke.png"}},
        "glow.mat": {"shader": PARTICLES, "textures": {"_MainTex": "glow.png"}},
        "smoke.mat": {"shader": PARTICLES, "textures": {"_MainTex": "smoke.png"}},
        "beam.mat": {"shader": PARTICLES, "textures": {"_MainTex": "beam.png"},
                     "textureOffsets": {"_MainTex": [0, 0]}, "colors": {"_TintColor": [0.4, 0.9, 1, 1]}},
    }
    for name, mat in materials.items():
        write_json(os.path.join(folder, name), mat)
    for clip, seconds, hz in (("shell_fire", 0.3, 220), ("shell_fly", 0.5, 700), ("missile_launch", 0.5, 150),
                              ("missile_fly", 1.0, 400), ("rocket_launch", 0.3, 180), ("rocket_fly", 1.0, 500),
                              ("nuke_launch", 0.8, 90), ("nuke_fly", 1.0, 250), ("laser_beam", 1.0, 900),
                              ("hit_blast", 0.6, 60)):
        wav(os.path.join(folder, clip + ".wav"), seconds, hz)
    prefabs = [shell(folder),
               guided("Missile", "Missile", [0.2, 0.2, 1.2], folder, 41),
               guided("Rocket", "Rocket", [0.14, 0.14, 0.8], folder, 42),
               guided("Nuke", "Nuke", [0.4, 0.4, 1.8], folder, 43),
               laser(folder), hit_effect(), parachute(folder)]
    for p in prefabs:
        write_json(os.path.join(prefab_dir(folder), p["name"] + ".prefab"), p)


# --- scenery ---------------------------------------------------------------------------------------------

def crate(folder):
    """A wooden crate (layer "Props"): collider, body and lid renderers, the break sound and the legacy clip
    "destroy" that plays when it is hit."""
    write_json(os.path.join(folder, "crate.mesh"), mesh_asset(*box_mesh([1.2, 1.0, 1.2], [0, 0.5, 0])))
    write_json(os.path.join(folder, "lid.mesh"), mesh_asset(*box_mesh([1.25, 0.1, 1.25], [0, 1.05, 0])))
    write_json(os.path.join(folder, "destroy.anim"), {"length": 1.0, "wrapMode": "Once", "frameRate": 30})
    return {
        "name": "Crate", "layer": layer("Props"),
        "components": renderer("crate.mesh", "wood.mat") + [
            {"type": "BoxCollider", "center": [0, 0.5, 0], "size": [1.2, 1.0, 1.2]},
            sound("crate_break.wav"),
            {"type": "Animation", "clips": [{"asset": "destroy"}], "playAutomatically": False},
            {"type": "DestroyableObject"},
        ],
        "children": [{"name": "Lid", "components": renderer("lid.mesh", "wood.mat")}],
    }


def fence(folder):
    """A fence panel (layer "Crashable") 4 m long and 2 m high: the intact body with its collider, and the wreck, flat on
    the ground, inactive until the hit."""
    write_json(os.path.join(folder, "fence.mesh"), mesh_asset(*box_mesh([4.0, 2.0, 0.3], [0, 1.0, 0])))
    write_json(os.path.join(folder, "fence_wreck.mesh"), mesh_asset(*box_mesh([4.2, 0.1, 1.2], [0, 0.05, 0.6])))
    return {
        "name": "Fence", "layer": layer("Crashable"),
        "components": [
            sound("fence_crash.wav"),
            {"type": "CrashableObject", "body": ref("Fence/Body", "Transform"),
             "crash": ref("Fence/Crash", "Transform")},
        ],
        "children": [
            {"name": "Body", "layer": layer("Crashable"),
             "components": renderer("fence.mesh", "wood.mat") + [
                 {"type": "BoxCollider", "center": [0, 1.0, 0], "size": [4.0, 2.0, 0.3]}]},
            {"name": "Crash", "active": False, "components": renderer("fence_wreck.mesh", "wood.mat")},
        ],
    }


def tree(folder):
    """A tree (layer "Tree") 6 m tall with its pivot at the foot of the trunk, so that it tips about it."""
    write_json(os.path.join(folder, "trunk.mesh"), mesh_asset(*box_mesh([0.4, 4.0, 0.4], [0, 2.0, 0])))
    write_json(os.path.join(folder, "crown.mesh"), mesh_asset(*box_mesh([2.4, 2.4, 2.4], [0, 4.8, 0])))
    return {
        "name": "Tree", "layer": layer("Tree"),
        "components": renderer("trunk.mesh", "bark.mat") + [
            {"type": "BoxCollider", "center": [0, 2.0, 0], "size": [0.4, 4.0, 0.4]},
            sound("tree_fall.wav"),
            {"type": "FallDownObject"},
        ],
        "children": [
            {"name": "Crown", "layer": layer("Tree"),
             "components": renderer("crown.mesh", "leaves.mat") + [
                 {"type": "BoxCollider", "center": [0, 4.8, 0], "size": [2.4, 2.4, 2.4]}]},
        ],
    }


def capture_point(folder, radius=8.0, segments=24):
    """A capture zone of radius 8 m: the disc "circle", a ring and four beacon posts under "Line Renderers",
    and the zone's trigger volume (a Trigger room object, layer "Trigger")."""
    def rim(i, y):
        a = 2 * math.pi * i / segments
        return r3([radius * math.sin(a), y, radius * math.cos(a)])

    disc_v = [[0, 0.02, 0]] + [rim(i, 0.02) for i in range(segments)]
    # Clockwise seen from above, so the disc faces up.
    disc_t = []
    for i in range(segments):
        disc_t += [0, 1 + i, 1 + (i + 1) % segments]
    write_json(os.path.join(folder, "circle.mesh"), mesh_asset(disc_v, disc_t))
    ring = [rim(i, 0.1) for i in range(segments)]
    white = [1, 1, 1, 1]
    posts = []
    for i, (x, z) in enumerate(((radius, 0), (0, radius), (-radius, 0), (0, -radius))):
        posts.append({"name": f"Post{i}", "transform": {"position": r3([x, 0, z])},
                      "components": [line([[0, 0, 0], [0, 4, 0]], 0.2, white, "zone_line.mat")]})
    return {
        "name": "CapturePoint",
        "components": [{"type": "CapturePoint"}],
        "children": [
            {"name": "circle", "components": renderer("circle.mesh", "zone_circle.mat")},
            {"name": "Line Renderers", "children": [
                {"name": "Ring", "components": [line(ring, 0.25, white, "zone_line.mat", loop=True)]}] + posts},
            {"name": "Zone", "layer": layer("Trigger"),
             "components": [{"type": "BoxCollider", "isTrigger": True, "center": [0, 2, 0],
                             "size": [2 * radius, 4, 2 * radius]}, {"type": "Trigger"}]},
        ],
    }


def scenery(folder):
    write_json(os.path.join(folder, "bundle.json"), {"dependencies": []})
    png(os.path.join(folder, "wood.png"), 8, 8, lambda x, y: (130 + 10 * (y % 2), 95, 55, 255))
    png(os.path.join(folder, "zone.png"), 8, 8, lambda x, y: (255, 255, 255, 200))
    materials = {
        "wood.mat": {"shader": UNLIT, "textures": {"_MainTex": "wood.png"}},
        "bark.mat": {"shader": UNLIT, "colors": {"_Color": [0.35, 0.25, 0.15, 1]}},
        "leaves.mat": {"shader": UNLIT, "colors": {"_Color": [0.2, 0.45, 0.15, 1]}},
        "zone_circle.mat": {"shader": PARTICLES, "textures": {"_MainTex": "zone.png"},
                            "colors": {"_TintColor": [1, 1, 1, 0.5]}},
        "zone_line.mat": {"shader": PARTICLES, "textures": {"_MainTex": "zone.png"},
                          "colors": {"_TintColor": [1, 1, 1, 1]}},
    }
    for name, mat in materials.items():
        write_json(os.path.join(folder, name), mat)
    for clip, seconds, hz in (("crate_break", 0.5, 160), ("fence_crash", 0.6, 120), ("tree_fall", 1.2, 70)):
        wav(os.path.join(folder, clip + ".wav"), seconds, hz)
    for p in (crate(folder), fence(folder), tree(folder), capture_point(folder)):
        write_json(os.path.join(prefab_dir(folder), p["name"] + ".prefab"), p)


def main():
    if "--stage" in sys.argv[1:]:
        mv.PREFABS = mv.STAGING
    weapons(os.path.join(mv.BUNDLES, "weapons"))
    scenery(os.path.join(mv.BUNDLES, "scenery"))


if __name__ == "__main__":
    main()
