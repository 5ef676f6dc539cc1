-- battle.Status: the round's log. A status line once a second of game time:
--   Match: t=12 s: alive A 4 B 3, shots 5, capture 1:A 2:-, frame 0.82 ms, latency 3 ms
-- (capture: each point's holder, a lower-case side while that side is taking it, "-" for nobody), the
-- round's events as they happen, and at the end the summary, whose first line is the same on every run
-- of the same settings, and the frame times measured on this machine:
--   Match: summary: winner: A, destroyed A 1 B 4, shots fired 120, hits 40, frames 7200
--   Match: frame time median 0.80 ms, p99 2.10 ms, worst 5.00 ms
local Status = {}
Status.__index = Status

-- `latency`: a function giving the connection's latency in ms, or a negative number without one.
function Status.New(match, latency)
    local s = setmetatable({ match = match, latency = latency, frames = 0, elapsed = 0, nextLine = 1,
        times = {}, last = nil }, Status)
    return s
end

local clock = os and os.clock or function() return GameUtil.GetTime() / 1000 end

-- Once per frame of the round, after its work: counts the frame and its time on this machine.
function Status:Frame(dt)
    local now = clock()
    if self.last then self.times[#self.times + 1] = (now - self.last) * 1000 end
    self.last = now
    self.frames = self.frames + 1
    self.elapsed = self.elapsed + dt
    while self.elapsed >= self.nextLine do
        self:Line(self.nextLine)
        self.nextLine = self.nextLine + 1
    end
end

function Status:Line(second)
    local m = self.match
    local frame = self.times[#self.times] or 0
    local ms = self.latency and self.latency() or -1
    print(string.format("Match: t=%d s: alive A %d B %d, shots %d, capture %s, frame %.2f ms, latency %s",
        second, m:AliveCount("A"), m:AliveCount("B"), m:ShotsInFlight(), m:CaptureState(), frame,
        (ms >= 0 and ms < 999) and (string.format("%d ms", ms)) or "none"))
end

function Status:Event(text)
    print(string.format("Match: %.2f s: %s", self.match.Time, text))
end

-- The value below which `p` of the sorted list lies (nearest rank).
local function percentile(sorted, p)
    if #sorted == 0 then return 0 end
    local i = math.max(1, math.min(#sorted, math.ceil(p * #sorted)))
    return sorted[i]
end

function Status:Summary()
    local m = self.match
    print(string.format("Match: summary: winner: %s, destroyed A %d B %d, shots fired %d, hits %d, frames %d",
        m.winner or "none", m.destroyed.A, m.destroyed.B, m.fired, m.hits, self.frames))
    local sorted = {}
    for i, t in ipairs(self.times) do sorted[i] = t end
    table.sort(sorted)
    print(string.format("Match: frame time median %.2f ms, p99 %.2f ms, worst %.2f ms", percentile(sorted, 0.5),
        percentile(sorted, 0.99), sorted[#sorted] or 0))
    if m.RemoteSummary then print("Match: remote vehicles: " .. m:RemoteSummary()) end
end

return Status
