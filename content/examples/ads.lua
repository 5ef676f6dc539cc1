-- ads.lua: a rewarded video through the headless ads service.
--   tankclient --exec content/examples/ads.lua [--set ads.result=Skipped] [--set ads.showFrames=N]
-- Waits for the rewarded placement, shows it, prints every notification and the result, and quits with 0
-- when the reward was earned, 1 otherwise.
local placement = "rewardedVideo"
local names = {
    [ShowResult.Finished] = "Finished",
    [ShowResult.Skipped] = "Skipped",
    [ShowResult.Failed] = "Failed",
}

local listener = {}
function listener:OnAdsReady(id)
    print("ready: " .. id)
    if id == placement and not Advertisement.isShowing then
        local options = ShowOptions()
        options.resultCallback = function(result)
            print("result: " .. names[result])
            Application.Quit(result == ShowResult.Finished and 0 or 1)
        end
        Advertisement.Show(placement, options)
    end
end
function listener:OnAdsDidError(message)
    print("error: " .. message)
end
function listener:OnAdsDidStart(id)
    print("started: " .. id .. " at frame " .. Time.frameCount)
end
function listener:OnAdsDidFinish(id, result)
    print("finished: " .. id .. " " .. names[result] .. " at frame " .. Time.frameCount)
end

Advertisement.AddListener(listener)
Advertisement.Initialize("example", true)
