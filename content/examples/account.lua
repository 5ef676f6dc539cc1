-- account.lua: login and payment through the account SDK bridge.
--   tankclient --realtime --exec content/examples/account.lua [--set sdk.login=fail] [--set sdk.delayMs=N]
-- Initialises the SDK, logs in, buys one product and prints every answer in the frame it reaches the main
-- thread. Quits with 0 when the payment went through, 1 when the SDK refused a step and 2 when it did not
-- answer within 10 s of game time. The login token is masked: scripts keep secrets out of their output.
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
-- A delayed item of the dispatch queue stands guard in case the SDK never answers.
MainThreadDispatcher.QueueOnMainThread(function()
    print("no answer within 10 s")
    Application.Quit(2)
end, 10)

print("initialized before Initialize: " .. tostring(VexaSDK.IsInitialized()))
VexaSDK.Initialize(callback)
