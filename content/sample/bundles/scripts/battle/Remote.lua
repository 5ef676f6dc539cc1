-- battle.Remote: the round's link to the other clients of a room of `tankserver --rooms` (docs/net.md,
-- "Rooms"). With the setting net.server=HOST:PORT the main module connects and joins room net.room as
-- vehicle net.vehicle; the round starts once net.players members (this client included) are in the room.
-- Every fixed step it sends the player's vehicle's GetSyncParams as a pose, and each of the player's
-- shots (fire) and hits; every other member's vehicle is shown as a remote vehicle (MODE_NET, driven by
-- ChangeMoveTo with its poses) and is removed when that member leaves or disconnects.
--   Remote.Connect()       -- from the main module's start; errors (naming the setting) on bad settings
--   Remote.Ready()         -- each frame before the round: true once the round may start
--   Remote.Start(match)    -- once the round is built: shows the members already there
--   Remote.FixedUpdate(dt) -- every fixed step of the round
--   Remote.Fired(unit, kind, aim, shot), Remote.Hit(unit, damage, point) -- the round's shots and hits
--   Remote.Summary()       -- the remote vehicles of the round, for the summary
-- Remote vehicles are the other clients' business: they are on the "VehicleHiden" layer, which the local
-- vehicles and shots pass through, so the local round plays as it would alone.
local struct = require "struct"
local Spawn = require "battle.Spawn"

local Remote = {}

-- The room protocol's commands and body layouts (big-endian).
local JOIN, LEAVE, POSE, FIRE, HIT, JOINED, REFUSED = 700, 701, 702, 703, 704, 710, 711
local JOIN_FMT = ">H H B B c0"                   -- room, vehicle, side, model after its length
local POSE_FMT = ">H I4 f f f f f f f f f f f B" -- sender, seq, the eleven sync floats, grounded bits
local FIRE_FMT = ">H H B f f f f f f f H"        -- sender, shot, kind, muzzle, direction, speed, target
local HIT_FMT = ">H H H f f f f"                 -- shooter, shot, target (0: not a room vehicle), damage, point
local JOINED_FMT = ">H H B B"                    -- room, vehicle, others there, room size
local LEAVE_FMT = ">H B"                         -- vehicle, reason
local REFUSED_FMT = ">h B B c0"                  -- refused cmd, code, text after its length

Remote.Reasons = { [0] = "left", [1] = "disconnected", [2] = "dropped by the server" }
Remote.Layer = "VehicleHiden"
Remote.ObjIdFirst = 1001 -- local ids of remote vehicles, one per member seen
Remote.AimDistance = 60  -- how far ahead of its muzzle a remote shot is aimed
Remote.MostDamage = 1000 -- a remote hit's damage above this (or not positive) is dropped
local NOT_CONNECTED = 3

-- The module's one link: a client is in one room at a time.
local S = { enabled = false }

local function log(text) print("Remote: " .. text) end

local function fail(why)
    S.failed = true
    S.deadline = nil
    log(string.format("%s; quitting with exit code %d", why, NOT_CONNECTED))
    Application.Quit(NOT_CONNECTED)
end

local function whole(key, default, low, high)
    local text = Settings.GetString(key, "")
    local v = Settings.GetDouble(key, default)
    if v ~= v or v ~= math.floor(v) or v < low or v > high then
        error(string.format("%s must be a whole number from %d to %d, got %s", key, low, high, text), 0)
    end
    return v
end

function Remote.Enabled()
    return Settings.GetString("net.server", "") ~= ""
end

-- The settings of the link, checked.
function Remote.Settings()
    local server = Settings.GetString("net.server", "")
    local host, port = string.match(server, "^([^:]+):(%d+)$")
    if not host or tonumber(port) < 1 or tonumber(port) > 65535 then
        error("net.server must be HOST:PORT, got '" .. server .. "'", 0)
    end
    local s = { server = server, host = host, port = tonumber(port),
        room = whole("net.room", 1, 0, 65535), vehicle = whole("net.vehicle", 1, 1, 65535),
        players = whole("net.players", 1, 1, 255), model = Settings.GetString("net.model", "LightTank") }
    local seconds = Settings.GetDouble("net.waitSeconds", 30)
    if seconds ~= seconds or seconds <= 0 or seconds == math.huge then
        error("net.waitSeconds must be a positive number of seconds, got " ..
            Settings.GetString("net.waitSeconds", ""), 0)
    end
    s.waitSeconds = seconds
    if #s.model < 1 or #s.model > 64 then error("net.model must be 1 to 64 bytes long", 0) end
    return s
end

local function memberCount()
    local n = 0
    for _ in pairs(S.members) do n = n + 1 end
    return n
end

-- A member's vehicle, made once the round's scene is there.
local function show(m)
    if m.unit or not S.match then return end
    local model = Spawn.Models[m.model] and m.model or "LightTank"
    local p = m.pose
    local x, y, z, yaw = 0, 0, 0, 0
    if p then x, y, z, yaw = p[4], p[5], p[6], p[8] end
    local unit = Spawn.Vehicle(model, TankControlType.MODE_NET, m.objId, m.objId, m.side + 1, x, y, z, yaw)
    unit.gameObject.name = m.name
    unit:SetLayerOnAll(Remote.Layer)
    local body = unit.gameObject:GetComponentInChildren(Rigidbody)
    if body ~= nil and not IsNull(body) then body.isKinematic = true end
    m.unit = unit
    log(string.format("showing %s (vehicle %d, %s, side %d)", m.name, m.vehicle, m.model, m.side))
end

-- Fixed steps between two looks at how far a shown vehicle stands from its last pose.
Remote.OffEvery = 25

local function drive(m)
    local p, unit = m.pose, m.unit
    if not p or not unit or IsNull(unit) then return end
    m.steps = (m.steps or 0) + 1
    if m.steps % Remote.OffEvery == 0 then
        local off = (Vector3(p[4], p[5], p[6]) - unit.transform.position).magnitude
        m.offSamples = (m.offSamples or 0) + 1
        if not m.maxOff or off > m.maxOff then m.maxOff = off end
    end
    -- speed, rpmL, rpmR, x, y, z, rx, ry, rz, turret, gun
    unit:ChangeMoveTo(p[4], p[5], p[6], p[7], p[8], p[9], p[1], p[2], p[3], p[10], p[11])
end

local function remove(m, reason)
    S.members[m.vehicle] = nil
    m.gone = Remote.Reasons[reason] or ("reason " .. tostring(reason))
    if m.unit and not IsNull(m.unit) then GameObject.Destroy(m.unit.gameObject) end
    m.unit = nil
    log(string.format("%s left the room (%s); removed", m.name, m.gone))
end

-- True when every argument is a finite number: another client's floats go into the physics.
local function finite(...)
    for i = 1, select("#", ...) do
        local v = select(i, ...)
        if v ~= v or v == math.huge or v == -math.huge then return false end
    end
    return true
end

local function onJoin(data)
    local _, v, side, model = struct.unpack(JOIN_FMT, data)
    if v == S.settings.vehicle or S.members[v] then return end
    S.nextObjId = S.nextObjId + 1
    local m = { vehicle = v, side = side, model = model, objId = S.nextObjId - 1,
        name = string.format("Remote%d_%s", v, model) }
    S.members[v] = m
    S.seen[#S.seen + 1] = m
    log(string.format("vehicle %d (%s, side %d) is in the room", v, model, side))
    show(m)
end

local function onPose(data)
    local sender, _, speed, rpmL, rpmR, x, y, z, rx, ry, rz, turret, gun = struct.unpack(POSE_FMT, data)
    local m = S.members[sender]
    if not m then return end
    if not finite(speed, rpmL, rpmR, x, y, z, rx, ry, rz, turret, gun) then
        m.badPoses = (m.badPoses or 0) + 1
        if m.badPoses == 1 then log(m.name .. " sent a pose that is not finite; its bad poses are dropped") end
        return
    end
    local p = m.pose or {}
    p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8], p[9], p[10], p[11] =
        speed, rpmL, rpmR, x, y, z, rx, ry, rz, turret, gun
    if not m.pose then
        m.pose = p
        if m.unit then
            -- The first pose puts it where its client is rather than easing from the spawn.
            m.unit:SetStandPoint(x, y, z, rx, ry, rz, turret, gun, 0)
        end
    end
    m.poses = (m.poses or 0) + 1
end

local function onFire(data)
    local sender, _, kind, mx, my, mz, dx, dy, dz = struct.unpack(FIRE_FMT, data)
    local m = S.members[sender]
    if not m or not m.unit or IsNull(m.unit) or not S.match or S.match.over then return end
    local name = S.kindOfType[kind]
    if not name or not finite(mx, my, mz, dx, dy, dz) then return end
    local aim = Vector3(mx + dx * Remote.AimDistance, my + dy * Remote.AimDistance, mz + dz * Remote.AimDistance)
    local shot = Spawn.Shot(name, m.unit, 0, aim)
    S.shots[#S.shots + 1] = { shot = shot, kind = name, age = 0 }
    m.fired = (m.fired or 0) + 1
end

local function onHit(data)
    local shooter, _, target, damage = struct.unpack(HIT_FMT, data)
    local m = S.members[shooter]
    if not m then return end
    m.hits = (m.hits or 0) + 1
    local match = S.match
    -- The most a hit of the sample does is well below this; anything else is not a hit of ours.
    if not finite(damage) or damage <= 0 or damage > Remote.MostDamage then return end
    if target == S.settings.vehicle and match and match.player and not match.over then
        log(string.format("%s hit the player's vehicle for %g", m.name, damage))
        match:ApplyDamage(match.player, damage, nil)
    end
end

local dispatch

local function onData(e)
    if S.failed then return end
    -- A packet this client cannot read is logged and dropped; the round goes on.
    local ok, why = pcall(dispatch, e.cmd, e.data or "")
    if not ok then log(string.format("dropped a cmd %d packet: %s", e.cmd, tostring(why))) end
end

dispatch = function(cmd, data)
    if cmd == JOINED then
        local room, v, others, size = struct.unpack(JOINED_FMT, data)
        S.joined = true
        log(string.format("joined room %d as vehicle %d; %d others there, room for %d", room, v, others, size))
    elseif cmd == JOIN then onJoin(data)
    elseif cmd == POSE then onPose(data)
    elseif cmd == FIRE then onFire(data)
    elseif cmd == HIT then onHit(data)
    elseif cmd == LEAVE then
        local v, reason = struct.unpack(LEAVE_FMT, data)
        if S.members[v] then remove(S.members[v], reason) end
    elseif cmd == REFUSED then
        local refused, code, text = struct.unpack(REFUSED_FMT, data)
        if not S.joined then
            fail(string.format("cmd %d refused, code %d: %s", refused, code, text))
        else
            log(string.format("cmd %d refused, code %d: %s", refused, code, text))
        end
    end
end

local function onStatus(e)
    if S.failed then return end
    if e.type == NetStatusEvent.EVENT_CONNECTION_SUCCEED and not S.connected then
        S.connected = true
        log("connected to " .. S.settings.server)
        local st = S.settings
        S.net:SendLuaStr(JOIN, struct.pack(JOIN_FMT, st.room, st.vehicle, 0, #st.model, st.model))
    elseif e.type == NetStatusEvent.EVENT_CONNECTION_FAIL then
        fail("could not connect to " .. S.settings.server)
    elseif e.type == NetStatusEvent.EVENT_DISCONNECT then
        S.connected = false
        if S.deadline then return fail("disconnected from " .. S.settings.server .. " before the round") end
        -- Mid-round the round goes on alone: the others are gone from this client's view.
        log("disconnected from " .. S.settings.server)
        for _, m in ipairs(S.seen) do
            if S.members[m.vehicle] then remove(m, 1) end
        end
    end
end

-- Reads the settings and connects; errors on bad settings. Nothing happens without net.server.
function Remote.Connect()
    if not Remote.Enabled() then return false end
    local settings = Remote.Settings()
    local net = Managers.NetManager
    if not net then error("net.server is set but there is no NetManager", 0) end
    S = { enabled = true, settings = settings, net = net, members = {}, seen = {}, shots = {},
        nextObjId = Remote.ObjIdFirst, seq = 0, shotSeq = 0, kindOfType = {},
        deadline = GameUtil.GetTime() + settings.waitSeconds * 1000 }
    for name, conf in pairs(Spawn.ShotKinds or {}) do S.kindOfType[conf.Type] = name end
    -- A remote vehicle is kinematic, put where its poses say, and touches nothing: the local round's
    -- vehicles, shots, triggers and scenery go on as if it were not there. Set before the round's bodies
    -- exist, so that their contacts come in the same order as in a round alone.
    local hidden = LayerType[Remote.Layer]
    for layer = 0, 31 do
        Physics.IgnoreLayerCollision(hidden, layer, true)
    end
    net:Initialize(onData, onStatus)
    net:Connect(settings.host, settings.port)
    log(string.format("connecting to %s, room %d as vehicle %d, %d players (waiting up to %g s)",
        settings.server, settings.room, settings.vehicle, settings.players, settings.waitSeconds))
    return true
end

-- Past net.waitSeconds of wall-clock time without a room (with net.players in it) the client quits with
-- exit code 3.
local function checkWait()
    if not S.deadline or S.failed then return end
    if GameUtil.GetTime() >= S.deadline then
        fail(string.format("%s within %g s", S.joined and
            string.format("the room had %d of %d players", memberCount() + 1, S.settings.players) or
            ("not in a room of " .. S.settings.server), S.settings.waitSeconds))
    end
end

-- True once the round may start: at once without net.server or with net.players 1 (the round then plays
-- the same frames as alone while the link joins), else once joined with net.players members in the room.
function Remote.Ready()
    if not S.enabled then return true end
    if S.failed then return false end
    if not S.deadline then return true end
    if S.settings.players <= 1 then
        if S.joined then S.deadline = nil end
        checkWait()
        return not S.failed
    end
    if S.joined and memberCount() + 1 >= S.settings.players then
        S.deadline = nil
        log(string.format("the room has %d players; the round starts", memberCount() + 1))
        return true
    end
    checkWait()
    return false
end

-- The round is built: the members already there show up.
function Remote.Start(match)
    if not S.enabled then return end
    S.match = match
    match.RemoteSummary = Remote.Summary
    if not Spawn.ShotKinds then return end
    for name, conf in pairs(Spawn.ShotKinds) do S.kindOfType[conf.Type] = name end
    for _, m in ipairs(S.seen) do
        if S.members[m.vehicle] then
            show(m)
            drive(m)
        end
    end
end

local function player()
    local match = S.match
    local r = match and match.player
    if not r or IsNull(r.unit) then return nil end
    return r.unit
end

local function isPlayer(unit)
    local me = player()
    return me ~= nil and unit ~= nil and not IsNull(unit) and unit.ObjId == me.ObjId
end

local function send(cmd, body)
    if S.connected and S.joined then S.net:SendLuaStr(cmd, body) end
end

local function sendPose(unit)
    local speed, rpmL, rpmR, x, y, z, rx, ry, rz, turret, gun, gl, gr, gf, gb = unit:GetSyncParams()
    local bits = (gl and 1 or 0) + (gr and 2 or 0) + (gf and 4 or 0) + (gb and 8 or 0)
    S.seq = S.seq + 1
    send(POSE, struct.pack(POSE_FMT, 0, S.seq, speed, rpmL, rpmR, x, y, z, rx, ry, rz, turret, gun, bits))
end

function Remote.FixedUpdate(dt)
    if not S.enabled or not S.match then return end
    if S.deadline then
        if S.joined then S.deadline = nil else checkWait() end
    end
    local me = player()
    if me then sendPose(me) end
    for _, m in pairs(S.members) do drive(m) end
    local shots, kept = S.shots, 0
    for i = 1, #shots do
        local rec = shots[i]
        rec.age = rec.age + dt
        if IsNull(rec.shot) or rec.age >= S.match.ShotLife[rec.kind] then
            if not IsNull(rec.shot) then
                rec.shot:StopAllSounds()
                GameObject.Destroy(rec.shot.gameObject)
            end
        else
            kept = kept + 1
            shots[kept] = rec
        end
    end
    for i = #shots, kept + 1, -1 do shots[i] = nil end
end

-- A shot of the round: sent when the player's vehicle fired it.
function Remote.Fired(unit, kind, aim, shot)
    if not S.enabled or not shot or not isPlayer(unit) then return end
    local conf = Spawn.ShotKinds[kind]
    local from = shot.transform.position
    local to = aim
    if type(aim) == "userdata" and not IsNull(aim) and type(aim.position) == "cdata" then to = aim.position end
    local dir = (to - from).normalized
    S.shotSeq = S.shotSeq % 65535 + 1
    send(FIRE, struct.pack(FIRE_FMT, 0, S.shotSeq, conf.Type, from.x, from.y, from.z, dir.x, dir.y, dir.z,
        conf.Speed or 0, 0))
    return S.shotSeq
end

-- A hit of the player's shot `shotId` on a local vehicle or scenery piece (not a room vehicle: remote
-- vehicles are not hit here, their own clients judge that).
function Remote.Hit(unit, shotId, damage, point)
    if not S.enabled or not shotId or not isPlayer(unit) then return end
    send(HIT, struct.pack(HIT_FMT, 0, shotId, 0, damage, point.x, point.y, point.z))
end

-- The remote vehicles of the round, in the order they came: "Remote2_LightTank (in the room, 812 poses)",
-- or "none".
function Remote.Summary()
    if not S.enabled then return nil end
    local parts = {}
    for _, m in ipairs(S.seen) do
        local state = m.gone and ("gone: " .. m.gone) or "in the room"
        -- A removed vehicle must be out of the scene too.
        local go = GameObject.Find(m.name)
        if m.gone and go ~= nil and not IsNull(go) then state = state .. ", yet still in the scene" end
        local off = m.offSamples and string.format(", at most %.1f m off its poses", m.maxOff) or ""
        parts[#parts + 1] = string.format("%s (%s, %d poses%s)", m.name, state, m.poses or 0, off)
    end
    return #parts > 0 and table.concat(parts, ", ") or "none"
end

return Remote
