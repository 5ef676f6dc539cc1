#!/usr/bin/env python3
"""Writes the sample vehicle content: the archives `vehicles`, `equips`, `patterns/1` and `provingground`.

    python3 content/sample/tools/make_vehicles.py [--stage]

The models are boxes and prisms with the structure a battle vehicle needs (hull, tracks, road wheels with
wheel colliders, rollers, turret yaw and pitch nodes, muzzles, animator, sounds); the files are committed,
so the build never runs this. Run it again after changing a number here.
"""
import json
import math
import os
import struct
import sys
import wave
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
BUNDLES = os.path.join(os.path.dirname(HERE), "bundles")
# With --stage, the prefabs that name battle components go to staging/ instead, outside the packed tree.
STAGING = os.path.join(os.path.dirname(HERE), "staging")
PREFABS = BUNDLES

# Suspension travel and the rest position of the spring, the same for every road wheel. Each spring
# holds its share of the weight SAG metres short of its rest length, and the wheel objects sit so that a
# vehicle whose root is on the ground stands there with its springs so loaded.
SUSPENSION = 0.3
TARGET_POSITION = 0.5
SAG = 0.05

MODELS = {
    "LightTank": {
        "mass": 8000, "length": 5.0, "width": 2.8, "trackWidth": 0.5, "wheelRadius": 0.33, "wheels": 5,
        "rollers": 2, "rollerRadius": 0.12, "hullBottom": 0.5, "hullTop": 1.2,
        "turret": [1.8, 0.55, 2.0], "turretZ": -0.2, "gunLength": 2.6, "muzzles": [[0, 0]],
        "avoidance": 2.8, "camera": [9, 3.5],
    },
    "HeavyTank": {
        "mass": 16000, "length": 6.5, "width": 3.4, "trackWidth": 0.6, "wheelRadius": 0.38, "wheels": 6,
        "rollers": 3, "rollerRadius": 0.14, "hullBottom": 0.55, "hullTop": 1.4,
        "turret": [2.4, 0.7, 2.6], "turretZ": -0.4, "gunLength": 3.4, "muzzles": [[-0.25, 0], [0.25, 0]],
        "avoidance": 3.6, "camera": [11, 4.2],
    },
}

# The five equipment kinds and their component types.
EQUIPS = {
    "Gatling": "TurretGatling",
    "Laser": "TurretLaser",
    "Missile": "TurretMissile",
    "Nuke": "TurretNuke",
    "Rocket": "TurretRocket",
}


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def write_json(path, value):
    write(path, json.dumps(value, indent=1) + "\n")


def r3(v):
    return [round(x, 4) for x in v]


# --- meshes ------------------------------------------------------------------------------------------------

def box_mesh(size, center=(0, 0, 0)):
    """A box's 8 corners and 12 triangles, faces wound clockwise seen from outside."""
    sx, sy, sz = (s / 2 for s in size)
    cx, cy, cz = center
    v = [[cx + x * sx, cy + y * sy, cz + z * sz] for x in (-1, 1) for y in (-1, 1) for z in (-1, 1)]
    # corner index: x*4 + y*2 + z with -1 -> 0, 1 -> 1
    quads = [
        (0, 1, 3, 2),  # -x
        (4, 6, 7, 5),  # +x
        (0, 4, 5, 1),  # -y
        (2, 3, 7, 6),  # +y
        (0, 2, 6, 4),  # -z
        (1, 5, 7, 3),  # +z
    ]
    tris = []
    for a, b, c, d in quads:
        tris += [a, b, c, a, c, d]
    return [r3(p) for p in v], tris


def prism_mesh(radius, width, sides=8):
    """A wheel: an n-sided prism about the x axis."""
    v = []
    for i in range(sides):
        a = 2 * math.pi * i / sides
        y, z = radius * math.cos(a), radius * math.sin(a)
        v.append([-width / 2, y, z])
        v.append([width / 2, y, z])
    tris = []
    for i in range(sides):
        j = (i + 1) % sides
        a, b, c, d = 2 * i, 2 * i + 1, 2 * j + 1, 2 * j
        tris += [a, b, c, a, c, d]
    for i in range(1, sides - 1):
        tris += [0, 2 * (i + 1), 2 * i]
        tris += [1, 2 * i + 1, 2 * (i + 1) + 1]
    return [r3(p) for p in v], tris


def mesh_asset(vertices, triangles):
    uv = [[(p[0] + p[2]) % 1.0, p[1] % 1.0] for p in vertices]
    return {"vertices": vertices, "uv": [r3(u) for u in uv], "triangles": triangles}


# --- textures and sounds -----------------------------------------------------------------------------------

def png(path, width, height, pixel):
    rows = b""
    for y in range(height):
        rows += b"\x00" + b"".join(bytes(pixel(x, y)) for x in range(width))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    data += chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b"")
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def wav(path, seconds, hz, rate=8000):
    """A quiet 8-bit mono tone, enough for a clip with a length."""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(1)
        w.setframerate(rate)
        n = int(seconds * rate)
        w.writeframes(bytes(128 + int(8 * math.sin(2 * math.pi * hz * i / rate)) for i in range(n)))


# --- vehicles ------------------------------------------------------------------------------------------------

def ref(path, component=None):
    out = {"ref": path}
    if component:
        out["component"] = component
    return out


def renderer(mesh, material):
    return [
        {"type": "MeshFilter", "sharedMesh": {"asset": mesh}},
        {"type": "MeshRenderer", "sharedMaterial": {"asset": material}},
    ]


def mesh_collider(vertices, triangles):
    return {"type": "MeshCollider", "convex": True, "vertices": vertices, "triangles": triangles}


def wheel_collider(radius, mass):
    """`mass`: the share of the vehicle's mass this wheel carries."""
    spring = mass * 9.81 / SAG
    damper = 0.5 * 2 * math.sqrt(spring * mass)  # half the critical damping
    return {
        "type": "WheelCollider", "radius": radius, "suspensionDistance": SUSPENSION, "mass": 40,
        "suspensionSpring": {"spring": round(spring), "damper": round(damper),
                             "targetPosition": TARGET_POSITION},
        "forwardFriction": {"extremumSlip": 0.4, "extremumValue": 1, "asymptoteSlip": 0.8,
                            "asymptoteValue": 0.5, "stiffness": 1},
        "sidewaysFriction": {"extremumSlip": 0.2, "extremumValue": 1, "asymptoteSlip": 0.5,
                             "asymptoteValue": 0.75, "stiffness": 1},
    }


def vehicle(name, m, out):
    L, W, tw, r = m["length"], m["width"], m["trackWidth"], m["wheelRadius"]
    n = m["wheels"]
    lower = name.lower()
    hull_h = m["hullTop"] - m["hullBottom"]
    hull_w = W - 2 * tw
    rest = SUSPENSION * (1 - TARGET_POSITION)
    wheel_top = r + rest - SAG
    track_x = W / 2 - tw / 2
    wheel_z = [(-L / 2 + r + 0.2) + i * (L - 2 * r - 0.4) / (n - 1) for i in range(n)]
    per_wheel = m["mass"] / (2 * n)

    hull_v, hull_t = box_mesh([hull_w, hull_h, L], [0, (m["hullTop"] + m["hullBottom"]) / 2, 0])
    tsx, tsy, tsz = m["turret"]
    tur_v, tur_t = box_mesh([tsx, tsy, tsz], [0, tsy / 2, 0])
    track_size = [tw, 0.55, L + 0.3]
    track_y = 0.35 + track_size[1] / 2
    write_json(os.path.join(out, lower + "_hull.mesh"), mesh_asset(hull_v, hull_t))
    write_json(os.path.join(out, lower + "_turret.mesh"), mesh_asset(tur_v, tur_t))
    tv, tt = box_mesh(track_size)
    write_json(os.path.join(out, lower + "_track.mesh"), mesh_asset(tv, tt))
    wv, wt = prism_mesh(r, tw * 0.8)
    write_json(os.path.join(out, lower + "_wheel.mesh"), mesh_asset(wv, wt))
    rv, rt = prism_mesh(m["rollerRadius"], tw * 0.6)
    write_json(os.path.join(out, lower + "_roller.mesh"), mesh_asset(rv, rt))
    gv, gt = box_mesh([0.18, 0.18, m["gunLength"]], [0, 0, m["gunLength"] / 2])
    write_json(os.path.join(out, lower + "_gun.mesh"), mesh_asset(gv, gt))

    children = []
    hull_children = []
    ground = {"L": [], "R": []}
    up = {"L": [], "R": []}
    for side, sx in (("L", -1), ("R", 1)):
        for i, z in enumerate(wheel_z):
            col = f"WheelCollider{side}{i}"
            bone = f"Wheel{side}{i}"
            children.append({"name": col, "transform": {"position": r3([sx * track_x, wheel_top, z])},
                             "components": [wheel_collider(r, per_wheel)]})
            hull_children.append({"name": bone, "transform": {"position": r3([sx * track_x, r, z])},
                                  "components": renderer(lower + "_wheel.mesh", "track.mat")})
            ground[side].append({"index": i, "wheelBone": ref(f"{name}/Hull/{bone}", "Transform"),
                                 "wheelRadius": r,
                                 "wheelColliderRoot": ref(f"{name}/{col}", "Transform"),
                                 "wheelCollider": ref(f"{name}/{col}", "WheelCollider"),
                                 "trackBone": None})
        roller_y = track_y + track_size[1] / 2 - m["rollerRadius"]
        for i in range(m["rollers"]):
            z = -L / 3 + i * (2 * L / 3) / max(1, m["rollers"] - 1)
            roller = f"Roller{side}{i}"
            hull_children.append({"name": roller, "transform": {"position": r3([sx * track_x, roller_y, z])},
                                  "components": renderer(lower + "_roller.mesh", "track.mat")})
            up[side].append({"index": i, "wheelRoot": ref(f"{name}/Hull/{roller}", "Transform"),
                             "wheelRadius": m["rollerRadius"]})
        track = f"Track{side}"
        hull_children.append({
            "name": track, "transform": {"position": r3([sx * track_x, track_y, 0])},
            "components": renderer(lower + "_track.mesh", "track.mat") + [
                {"type": "BoxCollider", "size": r3(track_size)}]})

    muzzles = [{"name": f"Muzzle{i + 1:02d}", "transform": {"position": r3([mx, my, m["gunLength"]])}}
               for i, (mx, my) in enumerate(m["muzzles"])]
    gun_children = [{"name": f"Gun{i + 1:02d}", "transform": {"position": r3([mx, my, 0])},
                     "components": renderer(lower + "_gun.mesh", "body.mat")}
                    for i, (mx, my) in enumerate(m["muzzles"])]
    fire = [f"fire_{i + 1:02d}" for i in range(len(m["muzzles"]))]
    turret = {
        "name": "Turret",
        "transform": {"position": r3([0, m["hullTop"], m["turretZ"]])},
        "components": renderer(lower + "_turret.mesh", "body.mat") + [
            mesh_collider(tur_v, tur_t),
            animator(fire),
            {"type": "AudioSource", "clip": {"asset": "gun_fire.wav"}, "playOnAwake": False, "volume": 1},
            # Init points the yaw node (Turret) at this component's own node.
            {"type": "TurretBase",
             "Gunbase": ref(f"{name}/Hull/Turret/Gunbase", "Transform"),
             "Muzzles": [ref(f"{name}/Hull/Turret/Gunbase/{mz['name']}", "Transform") for mz in muzzles],
             "TurretRender": ref(f"{name}/Hull/Turret", "MeshRenderer"),
             "TurretCollider": ref(f"{name}/Hull/Turret", "MeshCollider"),
             "Height": tsy,
             "GunAim": ref(f"{name}/Hull/Turret/Gunbase/GunAim", "Transform")},
        ],
        "children": [{
            "name": "Gunbase", "transform": {"position": r3([0, tsy * 0.5, tsz / 2 - 0.1])},
            "children": gun_children + muzzles + [
                {"name": "GunAim", "transform": {"position": [0, 0, round(m["gunLength"] + 20, 2)]}}],
        }],
    }
    hull_children.append(turret)
    total_h = m["hullTop"] + tsy
    children.insert(0, {
        "name": "Hull",
        "components": renderer(lower + "_hull.mesh", "body.mat") + [mesh_collider(hull_v, hull_t)],
        "children": hull_children,
    })

    def wheel_list(side):
        return ground[side]

    chassis_refs = {
        "Hull": ref(f"{name}/Hull", "Transform"),
        "BodyRender": ref(f"{name}/Hull", "MeshRenderer"),
        "Rigidbody": ref(name, "Rigidbody"),
        "HullCollider": ref(f"{name}/Hull", "MeshCollider"),
    }
    wheels = {
        "WheelLU": up["L"], "WheelRU": up["R"], "WheelLD": wheel_list("L"), "WheelRD": wheel_list("R"),
        "FrontWheelL": ground["L"][-1], "FrontWheelR": ground["R"][-1],
        "BackWheelL": ground["L"][0], "BackWheelR": ground["R"][0],
    }
    tracks = {
        "TrackLeftRender": ref(f"{name}/Hull/TrackL", "MeshRenderer"),
        "TrackRightRender": ref(f"{name}/Hull/TrackR", "MeshRenderer"),
        "TrackLCollider": ref(f"{name}/Hull/TrackL", "BoxCollider"),
        "TrackRCollider": ref(f"{name}/Hull/TrackR", "BoxCollider"),
    }
    chassis = {"type": "ChassisTrackBase", **chassis_refs, "Height": round(total_h, 3), "Width": W,
               "Length": L, **wheels, "MoveAudio": "engine_move", "IdleAudio": "engine_idle", **tracks}
    unit_data = {
        "type": "UnitData", "Hull": chassis_refs["Hull"],
        "Turret": ref(f"{name}/Hull/Turret", "Transform"),
        "Gunbase": ref(f"{name}/Hull/Turret/Gunbase", "Transform"),
        "Muzzles": turret["components"][-1]["Muzzles"],
        "BodyRender": chassis_refs["BodyRender"], "TurretRender": ref(f"{name}/Hull/Turret", "MeshRenderer"),
        "TrackLeftRender": tracks["TrackLeftRender"], "TrackRightRender": tracks["TrackRightRender"],
        "Rigidbody": chassis_refs["Rigidbody"], "HullCollider": chassis_refs["HullCollider"],
        "TurretCollider": ref(f"{name}/Hull/Turret", "MeshCollider"),
        "TrackLCollider": tracks["TrackLCollider"], "TrackRCollider": tracks["TrackRCollider"],
        "TurretHeight": tsy, "TotalHeight": round(total_h, 3), "HullLength": L, "HullWidth": W,
        "AvoidanceRadius": m["avoidance"], "BaseCameraDistance": m["camera"][0],
        "BaseCameraHeight": m["camera"][1], **wheels, "GroundWheelCount": 2 * n,
    }
    prefab = {
        "name": name,
        "components": [
            {"type": "Rigidbody", "mass": m["mass"], "angularDrag": 0.5,
             "centerOfMass": [0, round(m["hullBottom"] * 0.8, 3), 0]},
            {"type": "AudioSource", "clip": {"asset": "engine_move.wav"}, "loop": True, "playOnAwake": False,
             "volume": 0},
            {"type": "AudioSource", "clip": {"asset": "engine_idle.wav"}, "loop": True, "playOnAwake": False,
             "volume": 0},
            chassis,
            unit_data,
        ],
        "children": children,
    }
    write_json(os.path.join(out.replace(BUNDLES, PREFABS), name + ".prefab"), prefab)


def animator(fire_triggers, gatling=False):
    parameters = [{"name": "state", "type": "Int"}] + [{"name": t, "type": "Trigger"} for t in fire_triggers]
    states = [{"name": "Idle"}, {"name": "Ready", "loop": False, "length": 0.2}]
    transitions = [{"from": "Idle", "to": "Ready", "parameter": "state", "mode": "Equals", "threshold": 1},
                   {"from": "Ready", "to": "Idle", "parameter": "state", "mode": "Equals", "threshold": 2}]
    for t in fire_triggers:
        state = "Fire" + t[4:]
        states.append({"name": state, "loop": False, "length": 0.3})
        transitions.append({"from": "", "to": state, "parameter": t})
        transitions.append({"from": state, "to": "Idle", "exitTime": 1})
    if gatling:
        parameters.append({"name": "fire", "type": "Bool"})
        states.append({"name": "Spin", "length": 0.5})
        transitions.append({"from": "Idle", "to": "Spin", "parameter": "fire", "mode": "If"})
        transitions.append({"from": "Spin", "to": "Idle", "parameter": "fire", "mode": "IfNot"})
    return {"type": "Animator", "parameters": parameters, "states": states, "transitions": transitions}


def equip(name, component, out):
    """One equipment turret: its own pitch node, muzzles, renderer and collider. Mounted, it shares the
    base turret's yaw node, so the script parents it under that node."""
    lower = name.lower()
    muzzles = 2 if name in ("Gatling", "Rocket") else 1
    body_v, body_t = box_mesh([0.8, 0.4, 1.0], [0, 0.2, 0])
    write_json(os.path.join(out, lower + "_body.mesh"), mesh_asset(body_v, body_t))
    gun_v, gun_t = box_mesh([0.12, 0.12, 1.4], [0, 0, 0.7])
    write_json(os.path.join(out, lower + "_gun.mesh"), mesh_asset(gun_v, gun_t))
    muzzle_nodes = [{"name": f"Muzzle{i + 1:02d}", "transform": {"position": r3([0.15 * (2 * i - muzzles + 1), 0, 1.4])}}
                    for i in range(muzzles)]
    fire = [f"fire_{i + 1:02d}" for i in range(muzzles)]
    prefab = {
        "name": name,
        "transform": {"position": [0, 0.7, 0]},
        "components": renderer(lower + "_body.mesh", "equip.mat") + [
            mesh_collider(body_v, body_t),
            animator(fire, gatling=(name == "Gatling")),
            {"type": "AudioSource", "clip": {"asset": "equip_fire.wav"}, "playOnAwake": False},
            {"type": component,
             "Gunbase": ref(f"{name}/Gunbase", "Transform"),
             "Muzzles": [ref(f"{name}/Gunbase/{mz['name']}", "Transform") for mz in muzzle_nodes],
             "TurretRender": ref(name, "MeshRenderer"),
             "TurretCollider": ref(name, "MeshCollider"),
             "Height": 0.4},
        ],
        "children": [{"name": "Gunbase", "transform": {"position": [0, 0.25, 0.3]},
                      "components": renderer(lower + "_gun.mesh", "equip.mat"),
                      "children": muzzle_nodes}],
    }
    write_json(os.path.join(out.replace(BUNDLES, PREFABS), name + ".prefab"), prefab)


# --- the proving ground --------------------------------------------------------------------------------------

TERRAIN, BUILDING = 8, 10  # the project layers "Terrain" and "Building" ("UI" is the engine's own 5)


def proving_ground(out):
    """Flat ground 160 m square with its top at y = 0, a ramp up to a 2 m deck, a wall, and a height-field
    patch of gentle hills. Everything is static scenery."""
    res = 17
    size = [24, 2, 24]
    heights = []
    for j in range(res):
        for i in range(res):
            x, z = i / (res - 1), j / (res - 1)
            edge = min(x, 1 - x, z, 1 - z) * 4  # 0 at the border, so the patch meets the ground
            heights.append(round(min(1.0, edge) * (0.5 + 0.5 * math.sin(x * 6.28) * math.cos(z * 6.28)), 4))
    ramp_len = 12
    ramp_angle = math.degrees(math.atan2(2, ramp_len))
    objects = [
        {"name": "Ground", "static": True, "layer": TERRAIN, "transform": {"position": [0, -0.5, 0]},
         "components": [{"type": "BoxCollider", "size": [160, 1, 160]}] + renderer("ground.mesh", "ground.mat")},
        {"name": "Ramp", "static": True, "layer": TERRAIN,
         "transform": {"position": [-30, 1 - 0.25, 20], "rotation": [-round(ramp_angle, 3), 0, 0]},
         "components": [{"type": "BoxCollider", "size": [8, 0.5, round(math.hypot(ramp_len, 2), 3)]}]},
        {"name": "Deck", "static": True, "layer": TERRAIN, "transform": {"position": [-30, 1, 32]},
         "components": [{"type": "BoxCollider", "size": [8, 2, 12]}]},
        {"name": "Wall", "static": True, "layer": BUILDING, "transform": {"position": [0, 2, 30]},
         "components": [{"type": "BoxCollider", "size": [20, 4, 1]}]},
        {"name": "Hills", "static": True, "layer": TERRAIN, "transform": {"position": [20, 0, 10]},
         "components": [{"type": "TerrainCollider", "resolutionX": res, "resolutionZ": res,
                         "heights": heights, "size": size}]},
    ]
    gv, gt = box_mesh([160, 1, 160])
    write_json(os.path.join(out, "ground.mesh"), mesh_asset(gv, gt))
    write_json(os.path.join(out, "ground.mat"), {"shader": "Shader Graphs/Tank", "colors": {"_Color": [0.4, 0.5, 0.3, 1]}})
    root = {"name": "ProvingGround", "static": True, "children": objects}
    write_json(os.path.join(out, "ProvingGround.prefab"), root)
    # The same ground as a scene archive, for a battle that loads it as its scene.
    scenes = os.path.join(BUNDLES, "scenes", "provingground")
    write_json(os.path.join(scenes, "bundle.json"), {"dependencies": ["provingground"]})
    write_json(os.path.join(scenes, "ProvingGround.scene"), {"objects": [root]})


def main():
    global PREFABS
    if "--stage" in sys.argv[1:]:
        PREFABS = STAGING
    vehicles = os.path.join(BUNDLES, "vehicles")
    equips = os.path.join(BUNDLES, "equips")
    ground = os.path.join(BUNDLES, "provingground")
    write_json(os.path.join(vehicles, "bundle.json"), {"dependencies": []})
    write_json(os.path.join(vehicles, "Tank.shader"), {
        "name": "Shader Graphs/Tank",
        "properties": ["_MainTex", "_BumpTex", "_CamoTex", "_CamoIntensity", "_Metallic", "_Smoothness",
                       "_Offset", "_Color"]})
    png(os.path.join(vehicles, "body.png"), 8, 8, lambda x, y: (90 + 8 * ((x + y) % 2), 100, 70, 255))
    png(os.path.join(vehicles, "track.png"), 8, 8, lambda x, y: (40, 40, 40 + 20 * (y % 2), 255))
    write_json(os.path.join(vehicles, "body.mat"), {
        "shader": "Shader Graphs/Tank", "textures": {"_MainTex": "body.png", "_CamoTex": None},
        "floats": {"_CamoIntensity": 0, "_Metallic": 0.3, "_Smoothness": 0.4}})
    write_json(os.path.join(vehicles, "track.mat"), {
        "shader": "Shader Graphs/Tank", "textures": {"_MainTex": "track.png", "_CamoTex": None},
        "floats": {"_Offset": 0, "_CamoIntensity": 0, "_Metallic": 0.1, "_Smoothness": 0.2}})
    wav(os.path.join(vehicles, "engine_move.wav"), 1.0, 90)
    wav(os.path.join(vehicles, "engine_idle.wav"), 1.0, 45)
    wav(os.path.join(vehicles, "gun_fire.wav"), 0.4, 200)
    for name, model in MODELS.items():
        vehicle(name, model, vehicles)

    write_json(os.path.join(equips, "bundle.json"), {"dependencies": ["vehicles"]})
    png(os.path.join(equips, "equip.png"), 8, 8, lambda x, y: (70, 80, 90, 255))
    write_json(os.path.join(equips, "equip.mat"), {
        "shader": "Shader Graphs/Tank", "textures": {"_MainTex": "equip.png", "_CamoTex": None},
        "floats": {"_CamoIntensity": 0, "_Metallic": 0.5, "_Smoothness": 0.5}})
    wav(os.path.join(equips, "equip_fire.wav"), 0.3, 300)
    for name, component in EQUIPS.items():
        equip(name, component, equips)

    # Camouflage pattern 1: the asset named like the pattern, in the archive "patterns/1".
    png(os.path.join(BUNDLES, "patterns", "1", "1.png"), 16, 16,
        lambda x, y: (60, 90, 50, 255) if ((x // 4) + (y // 4)) % 2 else (110, 100, 70, 255))

    write_json(os.path.join(ground, "bundle.json"), {"dependencies": ["vehicles"]})
    proving_ground(ground)


if __name__ == "__main__":
    main()
