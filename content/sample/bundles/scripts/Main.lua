-- The main stage of the sample: connects to the server the settings name, logs its latency, plays and
-- fades a sound, quits on Escape or after "sample.seconds" of game time (when set) with exit code 0.
local Main = {}

local elapsed, frames = 0, 0
local latencyLogged, faded = false, false
local quitAfter = 0
local connected = false

local function netManager()
    return Managers.NetManager
end

local function latency()
    local net = netManager()
    if not net then return -1 end
    local ok, ping = pcall(function() return net.Ping end)
    return ok and ping or -1
end

local Behavior = {}

function Behavior:Update(deltaTime)
    frames = frames + 1
    elapsed = elapsed + deltaTime
    if connected and not latencyLogged then
        local ms = latency()
        -- 999 until the first pong has come back.
        if ms >= 0 and ms < 999 then
            print(string.format("Main: latency %d ms after %d frames", ms, frames))
            latencyLogged = true
        end
    end
    if not faded and elapsed >= 2 and Managers.AudioManager then
        faded = true
        print("Main: fading the music out")
        Managers.AudioManager:StopSound("music", 1)
    end
    if quitAfter > 0 and elapsed >= quitAfter then
        print(string.format("Main: time is up after %d frames", frames))
        Application.Quit(0)
    end
end

function Behavior:FixedUpdate(fixedDeltaTime) end
function Behavior:LateUpdate() end

function Behavior:OnEscape()
    print("Main: Escape")
    Application.Quit(0)
end

local function onData(e) end

local function onStatus(e)
    connected = e.type == 2 or e.type == 1
    print("Main: network status " .. tostring(e.type))
end

function Main.Start(main)
    quitAfter = Settings.GetDouble("sample.seconds", 0)
    Managers.BehaviorCallback = Behavior
    if GlobalData.PushToken ~= "" then print("Main: push token " .. GlobalData.PushToken) end
    local audio = Managers.AudioManager
    if audio then
        local names = audio:GetAudioNames()
        print("Main: sounds " .. tostring(type(names) == "table" and #names or names.Length))
        audio:PlaySound("music", 1, 1, true, false, false, 2)
    end
    local input = Managers.InputManager
    if input then
        -- The stick at the bottom left, the drag area over the right half of the screen.
        input:SetJoystick(true, 40, 40, 240, 240)
        input:SetTrack(true, Screen.width / 2, 0, Screen.width / 2, Screen.height)
        print("Main: touch controls placed")
    end
    local server = Settings.GetString("sample.server", "")
    local net = netManager()
    if server ~= "" and net then
        local host, port = string.match(server, "^(.+):(%d+)$")
        net:Initialize(onData, onStatus)
        net:Connect(host, tonumber(port))
        print("Main: connecting to " .. server)
    else
        print("Main: no server to connect to")
    end
end

return Main
