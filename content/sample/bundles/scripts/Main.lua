-- The main stage of the sample: connects to the server the settings name and waits for the connection,
-- logs its latency, plays and fades a sound, and plays a round of the battle (battle.Match on the scene
-- "battle", logged by battle.Status) from its first frame. Once the connection is settled (at once without
-- a server) it quits with exit code 0 when the round is over, or after "sample.seconds" of game time when
-- that comes first. It quits with 0 on Escape too.
-- A connection that fails, or does not come within "sample.connectSeconds" of wall-clock time, quits with
-- exit code 3; a round that cannot start (bad settings, missing content) with exit code 4.
local Match = require "battle.Match"
local Status = require "battle.Status"
local Remote = require "battle.Remote"

local Main = {}

local NOT_CONNECTED = 3
local NO_ROUND = 4

local elapsed, frames = 0, 0
local latencyLogged, faded = false, false
local quitAfter = 0
local connected = false
local server = ""
-- Wall-clock milliseconds by which the connection must have come; nil once nothing is waited for.
-- Game time does not serve here: a deterministic frame takes no real time, so any number of frames may
-- pass before the connect thread has done its work.
local connectDeadline = nil
local connectSeconds = 0
-- Game time and frames of the countdown to quit, which runs once nothing is waited for.
local countdown, countdownFrames = 0, 0
-- The round and its log, once started.
local match, status = nil, nil
local roundOver = false

local function netManager()
    return Managers.NetManager
end

local function latency()
    local net = netManager()
    if not net then return -1 end
    local ok, ping = pcall(function() return net.Ping end)
    return ok and ping or -1
end

local function quitNotConnected(why)
    connectDeadline = nil
    print(string.format("Main: %s; quitting with exit code %d", why, NOT_CONNECTED))
    Application.Quit(NOT_CONNECTED)
end

local function startRound()
    local ok, settings = pcall(Match.Settings)
    if not ok then
        print(string.format("Main: %s; quitting with exit code %d", tostring(settings), NO_ROUND))
        Application.Quit(NO_ROUND)
        return
    end
    local m = Match.New(settings, nil)
    local s = Status.New(m, function() return connected and latency() or -1 end)
    m.status = s
    print(string.format("Main: starting a round of %g s, seed %d%s", settings.roundSeconds, settings.seed,
        settings.autoplay and ", the player's vehicle on autoplay" or ""))
    match = m
    m:Start(function(over, why)
        if not over then
            print(string.format("Main: the round could not start: %s; quitting with exit code %d", why, NO_ROUND))
            Application.Quit(NO_ROUND)
            return
        end
        s:Summary()
        print(string.format("Main: the round is over after %d frames", s.frames))
        roundOver = true
    end)
    status = s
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
    -- The round starts with the main stage, whatever the connection does, so that it runs the same
    -- frames on every run; its end quits only once the connection is settled.
    if not match and Remote.Ready() then startRound() end
    if match and match.started and not match.over then
        match:PlayerInput()
        status:Frame(deltaTime)
    end
    if connectDeadline then
        if GameUtil.GetTime() >= connectDeadline then
            quitNotConnected(string.format("not connected to %s within %g s", server, connectSeconds))
        end
        return
    end
    if roundOver then
        roundOver = false
        print("Main: quitting with exit code 0")
        Application.Quit(0)
        return
    end
    countdown = countdown + deltaTime
    countdownFrames = countdownFrames + 1
    if quitAfter > 0 and countdown >= quitAfter then
        print(string.format("Main: time is up after %d frames", countdownFrames))
        Application.Quit(0)
    end
end

function Behavior:FixedUpdate(fixedDeltaTime)
    if match and match.started then match:FixedUpdate(fixedDeltaTime) end
end
function Behavior:LateUpdate() end

function Behavior:OnEscape()
    print("Main: Escape")
    Application.Quit(0)
end

local function onData(e) end

local function onStatus(e)
    print("Main: network status " .. tostring(e.type))
    if e.type == NetStatusEvent.EVENT_CONNECTION_SUCCEED or e.type == NetStatusEvent.EVENT_ALREADY_CONNECT then
        connected = true
        if connectDeadline then
            connectDeadline = nil
            print(string.format("Main: connected to %s after %d frames", server, frames))
        end
    elseif e.type == NetStatusEvent.EVENT_CONNECTION_FAIL then
        connected = false
        if connectDeadline then quitNotConnected("could not connect to " .. server) end
    else
        connected = false
    end
end

function Main.Start(main)
    quitAfter = Settings.GetDouble("sample.seconds", 0)
    connectSeconds = Settings.GetDouble("sample.connectSeconds", 15)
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
    -- With net.server the room link owns the connection.
    local linked, why = pcall(Remote.Connect)
    if not linked then return quitNotConnected(tostring(why)) end
    if why then return end
    server = Settings.GetString("sample.server", "")
    local net = netManager()
    if server ~= "" and net then
        local host, port = string.match(server, "^(.+):(%d+)$")
        if not host then
            quitNotConnected("sample.server '" .. server .. "' is not HOST:PORT")
            return
        end
        if connectSeconds ~= connectSeconds or connectSeconds <= 0 then -- NaN too
            quitNotConnected("sample.connectSeconds must be a positive number of seconds")
            return
        end
        connectDeadline = GameUtil.GetTime() + connectSeconds * 1000
        net:Initialize(onData, onStatus)
        net:Connect(host, tonumber(port))
        print(string.format("Main: connecting to %s (waiting up to %g s)", server, connectSeconds))
    else
        print("Main: no server to connect to")
    end
end

return Main
