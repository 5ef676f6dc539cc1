-- camera.lua: the battle camera following a vehicle on the proving ground, then the garage.
--   tankclient --exec content/examples/camera.lua --input content/examples/camera-input.txt
-- The player's LightTank drives towards an enemy HeavyTank (named by its guid, 2001). The battle camera
-- follows it in orbit (0 to 4 s), snipe (4 to 7 s) and watch (7 to 10 s); the aim listener hears the
-- enemy's guid whenever the player's turret takes or drops it. Once a second it prints the camera's pose,
-- where the aim pointers and the head-up displays sit on screen, and the minimap icons. Then the garage
-- scene loads and its camera eases in from 17 m to 12 m. It quits with 0 when every mode placed the
-- camera as it should and the garage camera arrived; else with 1.
local Spawn = require "battle.Spawn"

-- The host's BattleCameraMode values; the constants class itself is not exported.
local ORBIT, SNIPE, WATCH = 1, 2, 3
local MODE_NAMES = { [ORBIT] = "orbit", [SNIPE] = "snipe", [WATCH] = "watch" }
local SCHEDULE = { { 0, ORBIT }, { 4, SNIPE }, { 7, WATCH } } -- game seconds -> mode
local BATTLE_SECONDS = 10
local GARAGE_SECONDS = 3
local ENEMY_GUID = 2001
local FOLLOW_DISTANCE, FOLLOW_HEIGHT = 9, 3.5

local function cm(x)
    local r = math.floor(x * 100 + 0.5) / 100
    return r == 0 and 0 or r
end
local function v3(v)
    return string.format("(%.2f, %.2f, %.2f)", cm(v.x), cm(v.y), cm(v.z))
end
local function xy(v)
    return string.format("(%.1f, %.1f)", cm(v.x), cm(v.y))
end

local failures = {}
local function check(ok, text)
    if not ok then
        failures[#failures + 1] = text
        print("  check failed: " .. text)
    end
end

local function finish()
    Managers.BehaviorCallback = nil
    local ok = #failures == 0
    print(ok and "camera.lua: ok" or ("camera.lua: failed (" .. #failures .. " checks)"))
    Application.Quit(ok and 0 or 1)
end

-- The garage: its scene replaces the battle; the GarageCamera on its main camera orbits the
-- TankUnitGarage and eases in.
local function garage()
    local rm = Managers.ResourceManager
    rm:LoadAsset("garage", function()
        local main = Camera.main
        local cam = not IsNull(main) and main:GetComponent(GarageCamera) or nil
        local tank = GameObject.Find("LightTank")
        check(cam ~= nil and not IsNull(cam), "the garage's main camera carries a GarageCamera")
        check(tank ~= nil and not IsNull(tank:GetComponent(TankUnitGarage)), "the garage shows a TankUnitGarage")
        if cam == nil or IsNull(cam) then return finish() end
        cam:Init(17, 7, 60, 100, 100, -30, 30, 0, 1, 0, 0, 7, -17, 20, 0, 0)
        cam:SetLookDH(12, 5)
        local elapsed, nextPrint = 0, 1
        Managers.BehaviorCallback = {
            Update = function(self, dt)
                elapsed = elapsed + dt
                if elapsed >= nextPrint then
                    local t = cam.transform
                    print(string.format("garage t=%d s camera %s yaw %.1f pitch %.1f distance %.2f", nextPrint,
                        v3(t.position), cm(cam.YOrbit), cm(cam.XOrbit), cm(cam.OrbitDistance)))
                    nextPrint = nextPrint + 1
                end
                if elapsed >= GARAGE_SECONDS then
                    check(math.abs(cam.OrbitDistance - 12) <= 0.1, "the garage camera eased in to 12 m")
                    local d = (cam.transform.position - cam.LookPos).magnitude
                    check(math.abs(d - math.sqrt(cam.OrbitDistance ^ 2 + 7 ^ 2)) < 0.01,
                        "the garage camera keeps its orbit about the look point")
                    finish()
                end
            end,
            FixedUpdate = function(self, dt) end,
            LateUpdate = function(self) end,
            OnEscape = function(self) Application.Quit(0) end,
        }
    end, { "Garage" })
end

local function run()
    Spawn.ProvingGround()
    local aim = 0
    local camera, panel = Spawn.BattleInterface({
        AimChanged = function(self, guid)
            print(string.format("  aim changed: %s", tostring(guid)))
            aim = guid
        end,
    })
    GlobalData.OpMode = 1

    local me = Spawn.Vehicle("LightTank", TankControlType.MODE_OWNER, 1, 1001, 1, 0, 0, -10, 0)
    local enemy = Spawn.Vehicle("HeavyTank", TankControlType.MODE_AI, 2, ENEMY_GUID, 2, 0, 0, 25, 180)
    -- The camera reports an aimed object's name read as its id.
    enemy.gameObject.name = tostring(ENEMY_GUID)
    panel:SetTank(me)
    local huds = { Spawn.HUD(me, 4), Spawn.HUD(enemy, 5) }
    local icons = { Spawn.MinimapIcon(me), Spawn.MinimapIcon(enemy), Spawn.MinimapIcon(nil, 0, 30) }
    camera:SetFollow(me.transform, me.gameObject.name, FOLLOW_DISTANCE, FOLLOW_HEIGHT, ORBIT)
    check(camera.mode == ORBIT and Camera.main.fieldOfView == camera.OrbitFOV, "SetFollow snaps to the orbit FOV")

    local myBit = bit.lshift(1, bit.band(LayerMask.NameToLayer("MyVehicle"), 31))
    local function ownShown() return bit.band(Camera.main.cullingMask, myBit) ~= 0 end

    local elapsed, nextPrint, step = 0, 1, 1
    local aimedTarget = 0

    -- Each mode's pose rule, checked once a second.
    local function checkPose()
        local t = camera.transform
        local f = me.transform.position
        local mode = camera.mode
        if mode == ORBIT then
            local look = f + Vector3(0, FOLLOW_HEIGHT, 0)
            check(math.abs((t.position - f - t.rotation * camera.CameraLocalPos).magnitude) < 0.01,
                "orbit: the camera sits at its offset from the vehicle")
            check(math.abs(t.eulerAngles.x - camera.OrbitAngleX) < 0.5, "orbit: the camera keeps its pitch")
            -- The probe ran at the last fixed step, before that step's physics moved the vehicle.
            check((camera.CameraLookPos - look).magnitude < 0.2, "orbit: the probe starts above the vehicle")
            check(ownShown(), "orbit: the own vehicle is drawn")
        elseif mode == SNIPE then
            check((t.position - f).magnitude < 0.01, "snipe: the camera sits at the vehicle's root")
            check(not ownShown(), "snipe: the own vehicle is hidden")
        elseif mode == WATCH then
            check(math.abs(t.eulerAngles.y - camera.WatchAngleY) < 0.01, "watch: the camera keeps its bearing")
            check(ownShown(), "watch: the own vehicle is drawn again")
        end
    end

    local function report()
        local t = camera.transform
        local e = t.eulerAngles
        print(string.format("t=%d s %s camera %s pitch %.1f yaw %.1f fov %.1f distance %.2f", nextPrint,
            MODE_NAMES[camera.mode] or tostring(camera.mode), v3(t.position), cm(e.x), cm(e.y),
            cm(Camera.main.fieldOfView), cm(-camera.CameraDistance)))
        local pointers = { panel.DefaultAimPointer }
        for i = 0, panel.GunAimPointers.Count - 1 do pointers[#pointers + 1] = panel.GunAimPointers[i] end
        for _, p in ipairs(pointers) do
            if p.gameObject.activeSelf then
                local on = IsNull(p.Unit) and "no vehicle" or ("vehicle " .. p.Unit.ObjId)
                print(string.format("  aim pointer %s on %s at %s%s", p.gameObject.name, on, xy(p.ScreenPosition),
                    p.InScreen and "" or " (off screen)"))
            end
        end
        for _, hud in ipairs(huds) do
            print(string.format("  HUD %s at %s %s", hud.gameObject.name, xy(hud.screenPosition),
                hud.InScreen and "on screen" or "off screen"))
        end
        for _, icon in ipairs(icons) do
            print(string.format("  minimap %s at %s", icon.gameObject.name, xy(icon.MiniHull.localPosition)))
        end
        checkPose()
    end

    Managers.BehaviorCallback = {
        Update = function(self, dt)
            elapsed = elapsed + dt
            local nextMode = SCHEDULE[step + 1]
            if nextMode and elapsed >= nextMode[1] then
                step = step + 1
                camera:SetMode(nextMode[2])
                print(string.format("mode %s at %.2f s, fov target %.1f", MODE_NAMES[nextMode[2]], cm(elapsed),
                    cm(camera.targetFOV)))
            end
        end,
        FixedUpdate = function(self, dt)
            -- Tell the camera what the player's turret holds, as the battle scripts do.
            local objId = me:GetLOSAimPosition()
            if objId ~= aimedTarget then
                aimedTarget = objId
                local target = objId ~= 0 and GlobalData.GetRoomObj(objId) or nil
                if target ~= nil and not IsNull(target) then
                    camera:SetAim(target.transform, target.transform.position)
                else
                    camera:ClearAim()
                end
            end
        end,
        -- After every Update: the camera has followed the vehicle and the interface has caught up.
        LateUpdate = function(self)
            -- The battle scripts move the icons as positions arrive; here every frame.
            for i = 1, 2 do
                local p = icons[i].Tank.transform.position
                icons[i]:SetWorldPoint(p.x, p.z)
            end
            if elapsed >= nextPrint then
                report()
                nextPrint = nextPrint + 1
            end
            if elapsed >= BATTLE_SECONDS then
                check(aim == ENEMY_GUID, "the aim listener heard the enemy's guid")
                Managers.BehaviorCallback = nil
                garage()
            end
        end,
        OnEscape = function(self) Application.Quit(0) end,
    }
end

Spawn.Load(function(err)
    if err then
        print(err)
        Application.Quit(1)
        return
    end
    local ok, why = pcall(run)
    if not ok then
        print("camera.lua: " .. tostring(why))
        Application.Quit(1)
    end
end)
