-- The proving ground as a scene archive, run by SpawnTest.cpp: tankclient --seconds 30 --exec SceneChecks.lua
-- Loads "scenes/provingground" as the active scene (Main kept, as the boot keeps it), builds the navigation
-- mesh from the scene and puts a vehicle on its deck. Prints "ok NAME" or "FAIL NAME: why", then
-- "checks done", and quits with the number of failures.
local Spawn = require "battle.Spawn"

local failures = 0
local function check(name, fn)
    local ok, why = pcall(fn)
    print((ok and "ok " or "FAIL ") .. name .. (ok and "" or ": " .. tostring(why)))
    if not ok then failures = failures + 1 end
end
local function expect(cond, what)
    if not cond then error(what, 2) end
end
local function done()
    print("checks done")
    Application.Quit(failures)
end

GameObject.DontDestroyOnLoad(GameObject.Find("Main"))
local rm = Managers.ResourceManager
rm:LoadIndexFile(false)
rm:LoadAsset("scenes/provingground", function()
    check("the scene replaced the active one with the proving ground", function()
        expect(SceneManager.GetActiveScene().name == "ProvingGround", SceneManager.GetActiveScene().name)
        for _, name in ipairs({ "Ground", "Ramp", "Deck", "Wall", "Hills" }) do
            expect(GameObject.Find(name) ~= nil, "no " .. name)
        end
        expect(GameObject.Find("Main") ~= nil, "Main went with the old scene")
    end)
    Spawn.Load(function(err)
        check("the modules load beside it", function() expect(err == nil, tostring(err)) end)
        if err then return done() end
        check("BuildNavMesh builds the scene's mesh, up to the deck", function()
            local data = Spawn.BuildNavMesh()
            expect(data.polygonCount > 0 and NavMesh.navMeshData == data, "no current mesh")
            local path = NavMeshPath()
            expect(NavMesh.CalculatePath(Vector3(0, 0, 0), Vector3(-30, 2, 32), NavMesh.AllAreas, path), "no path")
            expect(path.status == NavMeshPathStatus.PathComplete, "the deck is not reached")
        end)
        check("a vehicle stands on the scene's deck", function()
            local unit = Spawn.Vehicle("HeavyTank", TankControlType.MODE_AI, 1, 1, 2, -30, 5, 32, 0)
            expect(math.abs(unit.transform.position.y - 2) < 0.02, tostring(unit.transform.position))
            expect(unit.NavMeshAgent.isOnNavMesh, "its agent is off the mesh")
        end)
        done()
    end)
end, { "ProvingGround" })
