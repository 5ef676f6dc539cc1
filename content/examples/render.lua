-- render.lua: a camera projects points and reads them back; a clip plays until it stops.
--   tankclient --screen 800x600 --exec content/examples/render.lua
-- Quits with 0 once the short clip has stopped while the looping one still plays, with 1 when the
-- short clip is still playing after 5 seconds of game time.
local function v3(v)
    return string.format("(%.1f, %.1f, %.2f)", v.x, v.y, v.z)
end

-- A camera at the origin looking along +z.
local eye = GameObject("Eye")
local cam = eye:AddComponent(Camera)
cam.fieldOfView = 60

-- Straight ahead lands at the screen centre; a point behind the camera has a negative depth.
for _, p in ipairs({Vector3(0, 0, 10), Vector3(1, 2, 5), Vector3(0, 0, -4)}) do
    local s = cam:WorldToScreenPoint(p)
    print(string.format("%s is on screen at %s", v3(p), v3(s)))
    if s.z > 0 then print(string.format("and reads back as %s", v3(cam:ScreenToWorldPoint(s)))) end
end

-- A clip of 0.1 s plays once and stops at its end; the same clip looping goes on.
local clip = AudioClip.Create("beep", 4410, 1, 44100)
local once = eye:AddComponent(AudioSource)
once.clip = clip
once:Play()
local looping = GameObject("Loop"):AddComponent(AudioSource)
looping.clip = clip
looping.loop = true
looping:Play()

Managers.BehaviorCallback = {
    Update = function()
        if not once.isPlaying then
            local stillPlaying = looping.isPlaying
            print(string.format("the clip stopped after %.2f s; the looping one is %s", Time.time,
                stillPlaying and "still playing" or "stopped"))
            -- A clip made by a script lives until the script destroys it.
            Object.DestroyImmediate(clip)
            Application.Quit(stillPlaying and 0 or 1)
        elseif Time.time > 5 then
            print("the clip is still playing after 5 s")
            Object.DestroyImmediate(clip)
            Application.Quit(1)
        end
    end,
    FixedUpdate = function() end,
    LateUpdate = function() end,
    OnEscape = function() end,
}
