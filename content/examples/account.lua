-- account.lua: login and payment through the account SDK bridge.
--   tankclient [--set sdk.login=fail] [--set sdk.delayMs=N] --exec content/examples/account.lua [SECONDS]
-- Initialises the SDK, logs in, buys one product and prints every answer in the frame it reaches the main
-- thread. Quits with 0 when the payment went through, 1 when the SDK refused a step and 2 when it did not
-- answer within SECONDS (10) of wall-clock time. The login token is masked: scripts keep secrets out of
-- their output.
local function show(name, result)
    local masked = result:gsub('"token":"[^"]*"', '"token":"***"')
    print(string.format("frame %d: %s %s", Time.frameCount, name, masked))
end

-- A refused step ends the run.
local callback = {}
for _, name in ipairs({ "initFailed", "loginFailed", "autoLoginFailed", "payFailed" }) do
    callback[name] = function(_, result)
        show(name, result)
        Application.Quit(1)
    end
end
function callback:initSuccess(result)
    show("initSuccess", result)
    print("initialized: " .. tostring(VexaSDK.IsInitialized()))
    VexaSDK.Login()
end
function callback:loginSuccess(result)
    show("loginSuccess", result)
    VexaSDK.Pay("gold_100", "6.00", "USD", "100 gold", "role-7", "server-1", "")
end
function callback:autoLoginSuccess(result)
    show("autoLoginSuccess", result)
end
function callback:paySuccess(result)
    show("paySuccess", result)
    Application.Quit(0)
end
-- A delayed item of the dispatch queue stands guard in case the SDK never answers. It counts wall-clock
-- time: the SDK answers from its own thread, and a deterministic frame takes no real time, so any number
-- of frames may pass before it has.
local waitSeconds = tonumber(arg[1] or "10")
if not waitSeconds or waitSeconds <= 0 then
    error("account.lua: SECONDS must be a positive number, not " .. tostring(arg[1]))
end
local deadline = GameUtil.GetTime() + waitSeconds * 1000
local function guard()
    if GameUtil.GetTime() < deadline then
        MainThreadDispatcher.QueueOnMainThread(guard, 0.1)
        return
    end
    print(string.format("no answer within %g s", waitSeconds))
    Application.Quit(2)
end
MainThreadDispatcher.QueueOnMainThread(guard, 0.1)

print("initialized before Initialize: " .. tostring(VexaSDK.IsInitialized()))
VexaSDK.Initialize(callback)
