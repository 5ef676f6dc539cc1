-- net.lua: a round trip through a game server that echoes.
--   tankserver --echo --port 4000 &  tankclient --realtime --exec content/examples/net.lua 127.0.0.1 4000
-- Connects, waits for a latency sample, sends a packet and waits for it to come back, closes and checks
-- that exactly one EVENT_DISCONNECT arrives. Quits with 0 when all of that happened, else with 1.
local host, port = arg[1] or "127.0.0.1", tonumber(arg[2] or "")
if not port then
    print("usage: net.lua HOST PORT")
    Application.Quit(2)
    return
end

local CMD, BODY = 100, "hello, tank"
local TIMEOUT_MS = 15000

local net = Managers.GameManager:GetComponent(NetManager)
local state, since = "connecting", GameUtil.GetTime()
local disconnects = 0

local function fail(why)
    print("net.lua: " .. why .. " (while " .. state .. ")")
    Application.Quit(1)
    state = "done"
end
local function enter(next)
    state, since = next, GameUtil.GetTime()
end

net:Initialize(function(e)
    print(string.format("received cmd %d: %s", e.cmd, e.data))
    if state == "echo" and e.cmd == CMD and e.data == BODY then
        net:Close()
        enter("closing")
    end
end, function(e)
    print("status " .. e.type)
    if e.type == NetStatusEvent.EVENT_CONNECTION_SUCCEED and state == "connecting" then
        print("connected to " .. host .. ":" .. port)
        enter("latency")
    elseif e.type == NetStatusEvent.EVENT_CONNECTION_FAIL then
        fail("the connection failed")
    elseif e.type == NetStatusEvent.EVENT_DISCONNECT then
        disconnects = disconnects + 1
        if state ~= "closing" then fail("disconnected") end
    end
end)
net:Connect(host, port)

Managers.BehaviorCallback = {
    Update = function(self, dt)
        if state == "done" then return end
        local waited = GameUtil.GetTime() - since
        if state == "latency" and net.Ping < 999 then
            print("latency " .. net.Ping .. " ms")
            net:SendLuaStr(CMD, BODY)
            enter("echo")
        elseif state == "closing" and waited > 500 then
            -- Long enough for a second disconnect to show up if there were one.
            print("disconnects " .. disconnects)
            state = "done"
            Application.Quit(disconnects == 1 and 0 or 1)
        elseif waited > TIMEOUT_MS then
            fail("timed out")
        end
    end,
    FixedUpdate = function(self, dt) end,
    LateUpdate = function(self) end,
    OnEscape = function(self) end,
}
