-- physics.lua: a ground box and a crate that falls onto it.
--   tankclient --exec content/examples/physics.lua [HEIGHT]
-- Casts rays at the crate while it hangs at HEIGHT metres (5 by default), prints the hits, then lets it
-- fall, waits until it rests on the ground and prints where. Quits with 0 when it came to rest on the
-- ground, with 1 when it did not within 20 seconds of game time.
local height = tonumber(arg[1] or "5")
if not height or height < 1 then
    print("usage: physics.lua [HEIGHT], HEIGHT at least 1")
    Application.Quit(2)
    return
end

-- Centimetres are plenty; a tiny negative prints as 0.00, not -0.00.
local function cm(x)
    local r = math.floor(x * 100 + 0.5) / 100
    return r == 0 and 0 or r
end
local function v3(v)
    return string.format("(%.2f, %.2f, %.2f)", cm(v.x), cm(v.y), cm(v.z))
end

-- The ground: a static 20 m x 1 m x 20 m box whose top is at y = 0.
local ground = GameObject("Ground")
ground.transform.position = Vector3(0, -0.5, 0)
ground:AddComponent(BoxCollider).size = Vector3(20, 1, 20)

-- The crate: a 1 m cube with a rigid body of 10 kg.
local crate = GameObject("Crate")
crate.transform.position = Vector3(0, height, 0)
crate:AddComponent(BoxCollider)
local body = crate:AddComponent(Rigidbody)
body.mass = 10

-- Straight down from above: the crate is in the way; a line beside it reaches the ground.
local down = Ray(Vector3(0, height + 10, 0), Vector3.down)
local found, hit = Physics.Raycast(down, 100)
if found then
    print(string.format("ray hit %s at %s, %.2f m away", hit.collider.name, v3(hit.point), hit.distance))
end
local beside = GameUtil.Linecast(Vector3(3, 10, 0), Vector3(3, -10, 0), Physics.DefaultRaycastLayers,
    QueryTriggerInteraction.Ignore)
print("linecast beside it hit " .. (beside.collider and beside.collider.name or "nothing"))

-- Every collider on the ray into a hit buffer; the nearest one that is not the crate.
local buffer = GameUtil.CreateRaycastHitArr(20)
local count = Physics.RaycastNonAlloc(down, buffer, 100, Physics.DefaultRaycastLayers)
print("ray hits " .. count .. " colliders")
local any, nearest = GameUtil.GetNearestHitInfo(buffer, "Crate", count)
if any then
    print(string.format("nearest past the crate: %s at %.2f m", nearest.collider.name, nearest.distance))
end

-- Let it fall; it rests once it has stayed still for half a second.
local still, steps = 0, 0
Managers.BehaviorCallback = {
    Update = function(self, dt) end,
    FixedUpdate = function(self, dt)
        steps = steps + 1
        if body.velocity.magnitude < 0.01 and crate.transform.position.y < height - 0.5 then
            still = still + dt
        else
            still = 0
        end
        if still >= 0.5 then
            local p = crate.transform.position
            print(string.format("the crate came to rest at %s after %.2f s", v3(p), steps * dt))
            Managers.BehaviorCallback = nil
            Application.Quit(math.abs(p.y - 0.5) < 0.05 and 0 or 1)
        elseif steps * dt > 20 then
            print("the crate did not come to rest; it is at " .. v3(crate.transform.position))
            Managers.BehaviorCallback = nil
            Application.Quit(1)
        end
    end,
    LateUpdate = function(self) end,
    OnEscape = function(self) end,
}
