#!/usr/bin/env python3
"""Writes the sample camera content: the archive `cameras` and the garage scene archive `garage`.

    python3 content/sample/tools/make_cameras.py

`cameras` holds the interface camera "UICamera" (tagged "UICamera") and the battle's main camera
"MainCamera" with its BattleCamera; `garage` is a scene with both cameras (the main one carrying a
GarageCamera), a floor and the LightTank model as a TankUnitGarage. The files are committed, so the build
never runs this. Run it again after changing a number here, and after make_vehicles.py.
"""
import copy
import json
import os

HERE = os.path.dirname(os.path.abspath(__file__))
BUNDLES = os.path.join(os.path.dirname(HERE), "bundles")

UI_LAYER, TERRAIN = 5, 9  # the engine's "UI" and the project layer "Terrain"

# The battle camera's tuning; Spawn.BattleInterface passes the same values to Init.
BATTLE_CAMERA = {
    "OrbitFOV": 60, "OrbitAngleX": 12, "XOrbitSpeed": 2, "YOrbitSpeed": 2, "XOrbitMin": -30, "XOrbitMax": 30,
    "SnipeHeight": 0, "SnipeFOV": 30, "SnipeAngleX": 0, "XSnipeSpeed": 1, "YSnipeSpeed": 1,
    "WatchDistance": 17, "WatchHeight": 7, "WatchFOV": 40, "WatchAngleY": 225, "GunRayLen": 150,
}

# The garage camera orbits the vehicle's middle from 17 m, 7 m up; the scripts call Init with their own.
GARAGE_CAMERA = {
    "OrbitDistance": 17, "TargetOrbitDistance": 17, "OrbitHeight": 7, "TargetOrbitHeight": 7, "OrbitFOV": 60,
    "YOrbitSpeed": 100, "XOrbitSpeed": 100, "XOrbitMin": -30, "XOrbitMax": 30, "LookPos": [0, 1, 0],
    "slowRotate": True,
}


def write_json(path, value):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        f.write(json.dumps(value, indent=1) + "\n")


def ui_camera():
    # Draws only the interface layer, over the main camera.
    return {"name": "UICamera", "tag": "UICamera", "layer": UI_LAYER,
            "components": [{"type": "Camera", "cullingMask": 1 << UI_LAYER, "depth": 10,
                            "clearFlags": "Depth"}]}


def main_camera(name, rig):
    return {"name": name, "tag": "MainCamera", "transform": {"position": [0, 7, -17]},
            "components": [{"type": "Camera", "fieldOfView": 60, "nearClipPlane": 0.3, "farClipPlane": 1000},
                           rig]}


def garage_tank():
    """The LightTank model as make_vehicles.py wrote it, shown still: a TankUnitGarage on a kinematic body."""
    with open(os.path.join(BUNDLES, "vehicles", "LightTank.prefab"), encoding="utf-8") as f:
        tank = copy.deepcopy(json.load(f))
    for component in tank["components"]:
        if component["type"] == "Rigidbody":
            component["isKinematic"] = True
    tank["components"].append({"type": "TankUnitGarage"})
    return tank


def main():
    cameras = os.path.join(BUNDLES, "cameras")
    write_json(os.path.join(cameras, "bundle.json"), {"dependencies": []})
    write_json(os.path.join(cameras, "UICamera.prefab"), ui_camera())
    write_json(os.path.join(cameras, "MainCamera.prefab"),
               main_camera("MainCamera", {"type": "BattleCamera", **BATTLE_CAMERA}))

    garage = os.path.join(BUNDLES, "garage")
    write_json(os.path.join(garage, "bundle.json"), {"dependencies": ["vehicles"]})
    floor = {"name": "Floor", "static": True, "layer": TERRAIN, "transform": {"position": [0, -0.5, 0]},
             "components": [{"type": "BoxCollider", "size": [30, 1, 30]}]}
    write_json(os.path.join(garage, "Garage.scene"), {"objects": [
        ui_camera(),
        main_camera("Main Camera", {"type": "GarageCamera", **GARAGE_CAMERA}),
        floor,
        garage_tank(),
    ]})


if __name__ == "__main__":
    main()
