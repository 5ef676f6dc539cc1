-- The check helpers the client-run check scripts share. A script loads it with
--   local C = dofile(arg[0]:match("^(.*/)") .. "<path to tests/support>/Checks.lua")
-- and quits with C.failures() once its checks are done.
local C = {}

local failures = 0

-- Runs fn; prints "ok NAME", or "FAIL NAME: why" and counts a failure.
function C.check(name, fn)
    local ok, why = pcall(fn)
    if ok then
        print("ok " .. name)
    else
        failures = failures + 1
        print("FAIL " .. name .. ": " .. tostring(why))
    end
end

function C.expect(cond, what)
    if not cond then error(what, 2) end
end

-- The error that fn raises contains `text`.
function C.raises(fn, text)
    local ok, why = pcall(fn)
    C.expect(not ok, "no error; expected one with '" .. text .. "'")
    C.expect(string.find(tostring(why), text, 1, true), "the error '" .. tostring(why) .. "' lacks '" .. text .. "'")
end

function C.near(a, b, tolerance)
    return math.abs(a - b) <= tolerance
end

function C.failures()
    return failures
end

return C
