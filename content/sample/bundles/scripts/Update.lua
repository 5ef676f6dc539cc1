-- The updater stage of the sample. Nothing is downloaded: the shipped index becomes the download folder's
-- index, so the main stage loads the shipped archives. Then it hands over to the main scripts.
local Update = {}

local function copy(from, to)
    local input = io.open(from, "rb")
    if not input then return false end
    local bytes = input:read("*a")
    input:close()
    local output = io.open(to, "wb")
    if not output then return false end
    output:write(bytes)
    output:close()
    return true
end

function Update.Start(main)
    local platform = AppConst.Platform
    local shipped = Application.streamingAssetsPath .. "/" .. platform .. "/files"
    local downloaded = Application.persistentDataPath .. "/assets/" .. platform .. "/files"
    print("Update: push ready " .. tostring(GlobalData.PushReady))
    print("Update: index " .. shipped .. (copy(shipped, downloaded) and " copied to " or " NOT copied to ")
          .. downloaded)
    main:StartMain()
end

return Update
