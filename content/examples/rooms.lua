-- rooms.lua: two clients that see each other through `tankserver --rooms` (docs/net.md, "Rooms").
--   tankserver --rooms --port 4000 &
--   tankclient --realtime --exec content/examples/rooms.lua 127.0.0.1 4000 5 11 KV-2 0 &
--   tankclient --realtime --exec content/examples/rooms.lua 127.0.0.1 4000 5 22 Tiger 1
-- Joins room ROOM as vehicle VEHICLE, sends a pose ten times a second and prints the first pose of every
-- other vehicle. Once it has seen another's pose it goes on posing for two seconds (so the other sees
-- its own too), leaves, and quits with 0 when the server confirmed the leave; 1 on any failure.
local host, port = arg[1] or "127.0.0.1", tonumber(arg[2] or "")
local room, vehicle = tonumber(arg[3] or "1"), tonumber(arg[4] or "1")
local model, side = arg[5] or "T-34", tonumber(arg[6] or "0")
if not port or not room or not vehicle or not side then
    print("usage: rooms.lua HOST PORT [ROOM VEHICLE MODEL SIDE]")
    Application.Quit(2)
    return
end

local struct = require "struct"

-- The room protocol's command numbers and the layouts of its bodies (big-endian).
local JOIN, LEAVE, POSE, JOINED, REFUSED = 700, 701, 702, 710, 711
local JOIN_FMT = ">H H B B c0"                -- room, vehicle, side, then the model name after its length
local POSE_FMT = ">H I4 f f f f f f f f f f f B" -- sender, seq, speed, rpm L/R, position, rotation, turret,
                                               -- gun, grounded bits
local JOINED_FMT = ">H H B B"                  -- room, vehicle, others already there, room size
local LEAVE_FMT = ">H B"                       -- vehicle, reason
local REFUSED_FMT = ">h B B c0"                -- refused cmd, code, then the text after its length
local TIMEOUT_MS, LINGER_MS, POSE_EVERY_MS = 20000, 2000, 100

local net = Managers.GameManager:GetComponent(NetManager)
local state, since, lastPose, seq = "connecting", GameUtil.GetTime(), 0, 0
local seen = {}

local function fail(why)
    print("rooms.lua: " .. why .. " (while " .. state .. ")")
    state = "done"
    Application.Quit(1)
end
local function enter(next)
    state, since = next, GameUtil.GetTime()
end

-- This vehicle's made-up pose: it stands at (vehicle, 0, 2 * vehicle), turned by 10 degrees a vehicle.
local function sendPose()
    seq = seq + 1
    -- The sender field is ours to fill, but the server writes the id we joined with over it anyway.
    net:SendLuaStr(POSE, struct.pack(POSE_FMT, 0, seq, 3.5, 100, 100, vehicle, 0, 2 * vehicle, 0,
                                     10 * vehicle, 0, 45, 5, 15))
end

net:Initialize(function(e)
    if e.cmd == JOINED then
        local r, v, others, size = struct.unpack(JOINED_FMT, e.data)
        print(string.format("joined room %d as vehicle %d; %d others there, room for %d", r, v, others, size))
        enter("posing")
    elseif e.cmd == JOIN then
        local _, v, s, name = struct.unpack(JOIN_FMT, e.data)
        print(string.format("vehicle %d (%s, side %d) is in the room", v, name, s))
    elseif e.cmd == POSE then
        local sender, _, speed, _, _, x, y, z, _, ry, _, turret = struct.unpack(POSE_FMT, e.data)
        if not seen[sender] then
            seen[sender] = true
            print(string.format("vehicle %d at (%.1f, %.1f, %.1f) heading %.0f, turret %.0f, speed %.1f",
                                sender, x, y, z, ry, turret, speed))
            if state == "posing" then enter("lingering") end
        end
    elseif e.cmd == LEAVE then
        local v, reason = struct.unpack(LEAVE_FMT, e.data)
        if v == vehicle and state == "leaving" then
            print("left the room")
            state = "done"
            net:Close()
            Application.Quit(0)
        elseif v ~= vehicle then
            print(string.format("vehicle %d left (reason %d)", v, reason))
        end
    elseif e.cmd == REFUSED then
        local cmd, code, text = struct.unpack(REFUSED_FMT, e.data)
        fail(string.format("cmd %d refused, code %d: %s", cmd, code, text))
    end
end, function(e)
    if e.type == NetStatusEvent.EVENT_CONNECTION_SUCCEED and state == "connecting" then
        net:SendLuaStr(JOIN, struct.pack(JOIN_FMT, room, vehicle, side, #model, model))
        enter("joining")
    elseif e.type == NetStatusEvent.EVENT_CONNECTION_FAIL then
        fail("the connection failed")
    elseif e.type == NetStatusEvent.EVENT_DISCONNECT and state ~= "done" then
        fail("disconnected")
    end
end)
net:Connect(host, port)

Managers.BehaviorCallback = {
    Update = function(self, dt)
        if state == "done" then return end
        local now = GameUtil.GetTime()
        if (state == "posing" or state == "lingering") and now - lastPose >= POSE_EVERY_MS then
            sendPose()
            lastPose = now
        end
        if state == "lingering" and now - since >= LINGER_MS then
            net:SendLuaStr(LEAVE, "")
            enter("leaving")
        elseif now - since > TIMEOUT_MS then
            fail("timed out")
        end
    end,
    FixedUpdate = function(self, dt) end,
    LateUpdate = function(self) end,
    OnEscape = function(self) end,
}
