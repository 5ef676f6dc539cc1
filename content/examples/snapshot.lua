-- snapshot.lua: the vehicles example with a small battle interface, for pictures of a run.
--   tankclient --exec content/examples/snapshot.lua --input content/examples/vehicles-input.txt
--              --seconds 8 --snapshot out/battle.png
-- It puts an aim pointer, a head-up bar and a minimap panel on a screen-space canvas, then runs
-- vehicles.lua as it stands (its arguments are passed on).
local here = arg[0]:match("^(.*/)") or "./"

local function rect(parent, name, anchor, position, size, colour)
    local object = GameObject(name)
    local t = object:AddComponent(RectTransform)
    t:SetParent(parent, false)
    t.anchorMin = anchor
    t.anchorMax = anchor
    t.pivot = Vector2(0.5, 0.5)
    t.anchoredPosition = position
    t.sizeDelta = size
    local image = object:AddComponent(Image)
    image.color = colour
    return t, image
end

local canvasObject = GameObject("BattleCanvas")
canvasObject:AddComponent(Canvas)
local root = canvasObject.transform
-- The aim pointer in the middle of the screen: a ring of four ticks.
local aim = rect(root, "AimPointer", Vector2(0.5, 0.5), Vector2(0, 0), Vector2(64, 64), Color(1, 1, 1, 0))
rect(aim, "Up", Vector2(0.5, 1), Vector2(0, -6), Vector2(4, 14), Color(1, 1, 1, 0.9))
rect(aim, "Down", Vector2(0.5, 0), Vector2(0, 6), Vector2(4, 14), Color(1, 1, 1, 0.9))
rect(aim, "Left", Vector2(0, 0.5), Vector2(6, 0), Vector2(14, 4), Color(1, 1, 1, 0.9))
rect(aim, "Right", Vector2(1, 0.5), Vector2(-6, 0), Vector2(14, 4), Color(1, 1, 1, 0.9))
-- The head-up bar: health on a dark back, with the vehicle's name.
local hud = rect(root, "HUD", Vector2(0.5, 0), Vector2(0, 60), Vector2(320, 28), Color(0, 0, 0, 0.6))
local _, health = rect(hud, "Health", Vector2(0, 0.5), Vector2(122, 0), Vector2(236, 16), Color(0.2, 0.85, 0.3, 1))
health.type = 3 -- filled
local labelObject = GameObject("Name")
local label = labelObject:AddComponent(RectTransform)
label:SetParent(hud, false)
label.anchorMin = Vector2(1, 0.5)
label.anchorMax = Vector2(1, 0.5)
label.anchoredPosition = Vector2(-34, 0)
label.sizeDelta = Vector2(60, 16)
local text = labelObject:AddComponent(Text)
text.text = "LT-1"
text.color = Color(1, 1, 1, 1)
-- The minimap panel in the top-right corner.
rect(root, "Minimap", Vector2(1, 1), Vector2(-110, -110), Vector2(200, 200), Color(0.05, 0.1, 0.15, 0.7))

arg = { [0] = here .. "vehicles.lua", arg[1] }
dofile(here .. "vehicles.lua")
