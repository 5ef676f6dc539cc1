/*
 * Simulates an ads service whose outcomes come from settings and whose clock is the player's frame
 * end. Initialize and Show check their input, change the one shared AdsState and queue
 * notifications, but call no listener themselves. AdsService::FrameEnd advances the step counter,
 * ends a show that is due, settles waiting placements and then delivers the queue through Deliver.
 * Join puts the service under the current player and Leave takes it out, so without a player
 * nothing moves on. Reset returns to the uninitialised state, after which Initialize may be called
 * again.
 */
#include "engine/app/ads/Advertisement.h"

#include "engine/app/Settings.h"
#include "engine/core/Debug.h"
#include "engine/core/MainThread.h"
#include "engine/core/Text.h"
#include "engine/loop/Player.h"
#include "engine/reflect/Declare.h"

#include <fmt/format.h>

#include <algorithm>
#include <stdexcept>
#include <vector>
#include <exception>

namespace Engine {

namespace R = Reflect;

namespace {

// The parse functions search these two lists, so a new enumerator must be added here as well as to
// the name switches before its text is accepted.
constexpr ShowResult ALL_RESULTS[] = {ShowResult::Failed, ShowResult::Skipped, ShowResult::Finished};
constexpr PlacementState ALL_STATES[] = {PlacementState::Ready, PlacementState::NotAvailable,
                                         PlacementState::Disabled, PlacementState::Waiting,
                                         PlacementState::NoFill};

// One ad slot. state is what callers see now, while settle is the state from the settings that it
// takes on once the step counter reaches settleAt.
struct Placement {
    std::string id;
    PlacementState state = PlacementState::Waiting;
    PlacementState settle = PlacementState::Ready;
    int settleAt = -1; // the step at which it settles; -1 when it is not waiting to
};

// A queued event, delivered at a frame end. result matters for Finish; the other kinds carry
// Failed as a filler and a null callback.
struct Notification {
    enum class Kind { Ready, Error, Start, Finish } kind;
    std::string text; // placement id, or the error message
    ShowResult result = ShowResult::Failed;
    std::function<void(ShowResult)> callback;
};

class AdsService final : public IPlayerService {
public:
    void FrameEnd() override;
};

// Everything the service knows, reached through State() by the static methods and by FrameEnd.
struct AdsState {
    bool initialized = false;
    bool testMode = false;
    std::string gameId;
    int readyFrames = 1;
    int showFrames = 30;
    std::vector<Placement> placements;
    // Counts FrameEnd calls. finishAt and settleAt are absolute values of this counter, computed
    // from its current value, so Reset can leave it running.
    int step = 0;
    bool showing = false;
    std::string showPlacement;
    int finishAt = 0;
    ShowResult showResult = ShowResult::Finished;
    std::function<void(ShowResult)> showCallback;
    std::vector<Notification> pending;
    std::vector<std::shared_ptr<IAdsListener>> listeners;
    // Category, then key, then value. std::less<> allows lookups by string_view without building a
    // string.
    std::map<std::string, std::map<std::string, std::string, std::less<>>, std::less<>> metadata;
    AdsService service;
    // The queue of the player stepping the service: it is unique to that player and outlives it, so a
    // new player is told from the old one.
    std::weak_ptr<MainThreadQueue> steppedBy;
};

AdsState& State() {
    static AdsState state;
    return state;
}

// The pointer goes into the placements vector, so it holds only until Initialize or Reset replaces
// or clears that vector. Null means the id is unknown.
Placement* Find(std::string_view id) {
    for (Placement& p : State().placements)
        if (p.id == id) return &p;
    return nullptr;
}

void Leave() {
    AdsState& s = State();
    // The service is removed only from the player it was added to. If another player has become
    // current since, the queues differ and just the record is dropped.
    if (Player* player = Player::Current(); player && s.steppedBy.lock() == player->mainThreadQueue())
        player->RemoveService(&s.service);
    s.steppedBy.reset();
}

// Under the current player, once.
void Join() {
    AdsState& s = State();
    Player* player = Player::Current();
    // Without a player steppedBy stays as it was, and the next Show tries again. Notifications
    // queued in the meantime wait in pending.
    if (!player) return;
    if (s.steppedBy.lock() == player->mainThreadQueue()) return;
    player->AddService(&s.service);
    s.steppedBy = player->mainThreadQueue();
}

// Reads a frame count between least and 1000000. The upper bound also keeps the cast to int within
// range and leaves room when the count is added to the step counter.
int FramesSetting(std::string_view key, long long fallback, long long least) {
    const long long v = Settings::GetInt(key, fallback);
    if (v < least || v > 1'000'000)
        throw std::invalid_argument(fmt::format("setting {}: {} is outside {}..1000000", key, v, least));
    return static_cast<int>(v);
}

// A result set for the placement itself wins over the general ads.result, and with neither the
// show ends as Finished. The chosen key is kept so that the error names the setting that is
// actually wrong.
ShowResult ResultSetting(std::string_view placementId) {
    const std::string own = fmt::format("ads.result.{}", placementId);
    const std::string key = Settings::Get(own) ? own : std::string("ads.result");
    const std::string text = Settings::GetString(key, "Finished");
    try {
        return ParseShowResult(text);
    } catch (const std::invalid_argument& e) {
        throw std::invalid_argument(fmt::format("setting {}: {}", key, e.what()));
    }
}

// Splits at commas, trims spaces and drops empty and repeated ids, keeping the order because the
// first id is the default placement. " a, b,,a" gives "a" and "b".
std::vector<std::string> SplitIds(std::string_view list) {
    std::vector<std::string> ids;
    std::size_t start = 0;
    // The <= lets the last piece through: for "a,b" the pieces start at 0 and 2, then start
    // becomes 4, past the size of 3, and the loop ends. An empty list makes one pass with an empty
    // id and yields nothing.
    while (start <= list.size()) {
        std::size_t end = list.find(',', start);
        if (end == std::string_view::npos) end = list.size();
        std::string_view id = list.substr(start, end - start);
        while (!id.empty() && id.front() == ' ')
            id.remove_prefix(1);
        while (!id.empty() && id.back() == ' ')
            id.remove_suffix(1);
        // Find returns the first match, so a repeated id would be a placement that can never be
        // shown yet still announces itself as ready.
        if (!id.empty() && std::find(ids.begin(), ids.end(), id) == ids.end()) ids.emplace_back(id);
        start = end + 1;
    }
    return ids;
}

// Queues the error before the finish, so listeners learn the reason first. The callback travels
// with the finish and gets Failed at a frame end, not inside the Show that failed.
void Fail(const std::string& placementId, std::string message, std::function<void(ShowResult)> callback) {
    AdsState& s = State();
    s.pending.push_back({Notification::Kind::Error, std::move(message), ShowResult::Failed, nullptr});
    s.pending.push_back({Notification::Kind::Finish, placementId, ShowResult::Failed, std::move(callback)});
}

// Runs one listener call or callback and logs what it throws, so that the remaining listeners and
// notifications still get their turn.
template <class F> void Guarded(const char* where, F&& f) {
    try {
        f();
    } catch (const std::exception& e) {
        Debug::LogException(e, where);
    } catch (...) {
        if (!std::current_exception()) throw; // LuaJIT unwinding to its pcall (a foreign exception)
        Debug::LogError(fmt::format("{}: unknown error", where));
    }
}

// Passes one notification to each listener in the order they were added, then runs its callback.
// The copied shared_ptrs also keep a listener alive if it removes itself during its own call.
void Deliver(const Notification& n) {
    // Listeners added or removed by a listener take effect from the next notification.
    const std::vector<std::shared_ptr<IAdsListener>> listeners = State().listeners;
    for (const auto& l : listeners) {
        switch (n.kind) {
        case Notification::Kind::Ready:
            Guarded("ads listener OnAdsReady", [&] { l->OnAdsReady(n.text); });
            break;
        case Notification::Kind::Error:
            Guarded("ads listener OnAdsDidError", [&] { l->OnAdsDidError(n.text); });
            break;
        case Notification::Kind::Start:
            Guarded("ads listener OnAdsDidStart", [&] { l->OnAdsDidStart(n.text); });
            break;
        case Notification::Kind::Finish:
            Guarded("ads listener OnAdsDidFinish", [&] { l->OnAdsDidFinish(n.text, n.result); });
            break;
        }
    }
    if (n.callback) Guarded("ads show result callback", [&] { n.callback(n.result); });
}

// One step of the simulation. The order matters: an ended show is queued before placements settle,
// so its Finish comes before the Ready of the same placement, and delivery comes last so both go
// out in this frame.
void AdsService::FrameEnd() {
    AdsState& s = State();
    ++s.step;
    if (s.showing && s.step >= s.finishAt) {
        s.showing = false;
        // The state is cleared and the callback moved out before delivery, so a listener or
        // callback hearing of the finish can already start another show.
        s.pending.push_back(
            {Notification::Kind::Finish, s.showPlacement, s.showResult, std::move(s.showCallback)});
        // A moved-from std::function has an unspecified value, so it is emptied explicitly.
        s.showCallback = nullptr;
        // The placement refills after the show. With readyFrames at 0, settleAt equals the current
        // step and the loop below settles it in this same frame.
        if (Placement* p = Find(s.showPlacement)) p->settleAt = s.step + s.readyFrames;
    }
    for (Placement& p : s.placements) {
        // A negative settleAt marks a placement with no change due. One waiting for step 5 is
        // passed over at step 4 and settles at step 5.
        if (p.settleAt < 0 || s.step < p.settleAt) continue;
        p.settleAt = -1;
        p.state = p.settle;
        // Only Ready is announced. A placement that settles at NoFill, Disabled or NotAvailable
        // changes silently and has to be queried.
        if (p.state == PlacementState::Ready)
            s.pending.push_back({Notification::Kind::Ready, p.id, ShowResult::Failed, nullptr});
    }
    // What a notification causes waits for the next frame.
    std::vector<Notification> due;
    // Delivery runs on a local list, so listeners may queue more or call Reset, which clears
    // pending, without disturbing the loop below.
    due.swap(s.pending);
    for (const Notification& n : due)
        Deliver(n);
}

} // namespace

std::string_view ShowResultName(ShowResult result) {
    switch (result) {
    case ShowResult::Failed:
        return "Failed";
    case ShowResult::Skipped:
        return "Skipped";
    case ShowResult::Finished:
        return "Finished";
    }
    // Reached only by a value that is none of the enumerators, such as one cast from an integer.
    return {};
}

std::string_view PlacementStateName(PlacementState state) {
    switch (state) {
    case PlacementState::Ready:
        return "Ready";
    case PlacementState::NotAvailable:
        return "NotAvailable";
    case PlacementState::Disabled:
        return "Disabled";
    case PlacementState::Waiting:
        return "Waiting";
    case PlacementState::NoFill:
        return "NoFill";
    }
    return {};
}

ShowResult ParseShowResult(std::string_view name) {
    for (ShowResult r : ALL_RESULTS)
        if (EqualsIgnoreCase(name, ShowResultName(r))) return r;
    // At most 64 characters are quoted, which keeps a long bad setting from flooding the message.
    throw std::invalid_argument(fmt::format("'{}' is not a show result", name.substr(0, 64)));
}

PlacementState ParsePlacementState(std::string_view name) {
    for (PlacementState p : ALL_STATES)
        if (EqualsIgnoreCase(name, PlacementStateName(p))) return p;
    throw std::invalid_argument(fmt::format("'{}' is not a placement state", name.substr(0, 64)));
}

// Setting a key again replaces its value.
void MetaData::Set(std::string_view key, std::string_view value) {
    if (key.empty()) throw std::invalid_argument(fmt::format("MetaData '{}': key is empty", _category));
    _values.insert_or_assign(std::string(key), std::string(value));
}

std::string MetaData::Get(std::string_view key) const {
    auto it = _values.find(key);
    return it == _values.end() ? std::string() : it->second;
}

// Reads and checks the settings, then commits them to the state in one go. The game id is checked
// first, so an empty one throws even when the service is already running.
void Advertisement::Initialize(const std::string& gameId, bool testMode) {
    ENGINE_ASSERT_MAIN_THREAD();
    AdsState& s = State();
    if (gameId.empty()) throw std::invalid_argument("Advertisement.Initialize: gameId is empty");
    if (s.initialized) {
        Debug::LogWarning(fmt::format("Advertisement.Initialize: already initialized with '{}'", s.gameId));
        return;
    }
    // Everything is read before anything changes, so a bad setting leaves the service as it was.
    const int readyFrames = FramesSetting("ads.readyFrames", 1, 0);
    const int showFrames = FramesSetting("ads.showFrames", 30, 1);
    const std::string initError = Settings::GetString("ads.initError");
    std::vector<Placement> placements;
    for (std::string& id : SplitIds(Settings::GetString("ads.placements", "video,rewardedVideo"))) {
        Placement p;
        // The key is built while id still holds its text; id is moved into the placement further
        // down.
        const std::string key = "ads.state." + id;
        try {
            p.settle = ParsePlacementState(Settings::GetString(key, "Ready"));
        } catch (const std::invalid_argument& e) {
            throw std::invalid_argument(fmt::format("setting {}: {}", key, e.what()));
        }
        // Waiting is the state a placement leaves by settling, so it makes no sense as the target.
        if (p.settle == PlacementState::Waiting)
            throw std::invalid_argument(fmt::format("setting {}: a placement cannot settle at Waiting", key));
        p.id = std::move(id);
        placements.push_back(std::move(p));
    }
    s.initialized = true;
    s.gameId = gameId;
    s.testMode = testMode;
    s.readyFrames = readyFrames;
    s.showFrames = showFrames;
    s.placements = std::move(placements);
    // A configured error still counts as initialized. The placements become NotAvailable and their
    // settleAt stays -1, so none of them ever settles, and each Show fails as not ready.
    if (!initError.empty()) {
        for (Placement& p : s.placements)
            p.state = PlacementState::NotAvailable;
        s.pending.push_back({Notification::Kind::Error, initError, ShowResult::Failed, nullptr});
    } else {
        // Values 0 and 1 act alike here: at step 7 both give settleAt 8, which the next FrameEnd
        // reaches. A value of 3 gives 10.
        for (Placement& p : s.placements)
            p.settleAt = s.step + std::max(readyFrames, 1); // the earliest delivery is this frame's end
    }
    Join();
}

bool Advertisement::isInitialized() {
    return State().initialized;
}
bool Advertisement::isShowing() {
    return State().showing;
}
bool Advertisement::testMode() {
    return State().testMode;
}
std::string Advertisement::gameId() {
    return State().gameId;
}
std::string Advertisement::version() {
    return "headless-1.0";
}

// The first id in ads.placements, or an empty string before Initialize or when the list names
// none.
std::string Advertisement::defaultPlacement() {
    const AdsState& s = State();
    return s.placements.empty() ? std::string() : s.placements.front().id;
}

bool Advertisement::IsReady(std::string_view placementId) {
    return GetPlacementState(placementId) == PlacementState::Ready;
}

PlacementState Advertisement::GetPlacementState(std::string_view placementId) {
    const Placement* p = Find(placementId);
    return p ? p->state : PlacementState::NotAvailable;
}

// Starts a show, or queues an error and a Failed finish when it cannot. It calls no listener or
// callback itself, and a bad result setting throws without starting or queueing anything.
void Advertisement::Show(const std::string& placementId, const std::shared_ptr<ShowOptions>& options) {
    ENGINE_ASSERT_MAIN_THREAD();
    AdsState& s = State();
    // The callback is copied now, so later changes to the options object do not affect this show.
    std::function<void(ShowResult)> callback = options ? options->resultCallback : nullptr;
    // Joining comes before the checks because failures are also delivered by FrameEnd, even when
    // the service was never initialized.
    Join();
    if (!s.initialized) {
        Fail(placementId, "Advertisement.Show: the ads service is not initialized", std::move(callback));
        return;
    }
    if (s.showing) {
        Fail(placementId,
             fmt::format("Advertisement.Show('{}'): '{}' is still showing", placementId, s.showPlacement),
             std::move(callback));
        return;
    }
    Placement* p = Find(placementId);
    if (!p || p->state != PlacementState::Ready) {
        Fail(placementId,
             fmt::format("Advertisement.Show: placement '{}' is not ready ({})", placementId,
                         PlacementStateName(p ? p->state : PlacementState::NotAvailable)),
             std::move(callback));
        return;
    }
    // This may throw, so it is read before the placement or the show changes; the placement then
    // stays Ready.
    const ShowResult result = ResultSetting(placementId);
    // settleAt is -1 for a Ready placement, so it remains Waiting for the whole show, until
    // FrameEnd schedules the refill.
    p->state = PlacementState::Waiting;
    s.showing = true;
    s.showPlacement = placementId;
    s.showResult = result;
    s.showCallback = std::move(callback);
    // The start is delivered at the end of this frame; the show then lasts showFrames frames.
    s.finishAt = s.step + 1 + s.showFrames;
    s.pending.push_back({Notification::Kind::Start, placementId, ShowResult::Failed, nullptr});
}

void Advertisement::AddListener(const std::shared_ptr<IAdsListener>& listener) {
    if (!listener) throw std::invalid_argument("Advertisement.AddListener: listener is null");
    auto& list = State().listeners;
    if (std::find(list.begin(), list.end(), listener) == list.end()) list.push_back(listener);
}

void Advertisement::RemoveListener(const std::shared_ptr<IAdsListener>& listener) {
    // If this happens during a delivery, the notification being delivered still reaches the
    // listener through the copy in Deliver.
    std::erase(State().listeners, listener);
}

void Advertisement::SetMetaData(const MetaData& metaData) {
    // Indexing creates the category even when metaData holds no values, so GetMetaData then
    // returns an empty object instead of null.
    auto& kept = State().metadata[metaData.category()];
    for (const auto& [key, value] : metaData.Values())
        kept.insert_or_assign(key, value);
}

std::shared_ptr<MetaData> Advertisement::GetMetaData(std::string_view category) {
    const auto& all = State().metadata;
    auto it = all.find(category);
    if (it == all.end()) return nullptr;
    auto copy = std::make_shared<MetaData>(std::string(category));
    for (const auto& [key, value] : it->second)
        copy->Set(key, value);
    return copy;
}

// Leaves the player first, while steppedBy still tells which one it is. A show in progress and
// queued failures are dropped without their callbacks being called.
void Advertisement::Reset() {
    Leave();
    AdsState& s = State();
    s.initialized = false;
    s.testMode = false;
    s.gameId.clear();
    s.placements.clear();
    s.showing = false;
    s.showPlacement.clear();
    s.showCallback = nullptr;
    s.pending.clear();
    s.listeners.clear();
    s.metadata.clear();
}

ENGINE_DECLARE(Advertisement) {
    R::Enum<ShowResult>("Engine.ShowResult")
        .Value("Failed", ShowResult::Failed)
        .Value("Skipped", ShowResult::Skipped)
        .Value("Finished", ShowResult::Finished);
    R::Enum<PlacementState>("Engine.PlacementState")
        .Value("Ready", PlacementState::Ready)
        .Value("NotAvailable", PlacementState::NotAvailable)
        .Value("Disabled", PlacementState::Disabled)
        .Value("Waiting", PlacementState::Waiting)
        .Value("NoFill", PlacementState::NoFill);
    R::Record<ShowOptions>("Engine.ShowOptions")
        .Constructor<>()
        .Field<&ShowOptions::resultCallback>("resultCallback");
    R::Record<MetaData>("Engine.MetaData")
        .Constructor<std::string>()
        .Property<&MetaData::category>("category")
        .Method("Set", [](MetaData& m, std::string_view key, std::string_view value) { m.Set(key, value); },
                {"key", "value"})
        .Method("Get", [](const MetaData& m, std::string_view key) { return m.Get(key); }, {"key"});
    using A = Advertisement;
    // The overloads without a placement id fall back to the default placement, including the Show
    // that takes only options.
    R::Static<A>("Engine.Advertisement")
        .Static<&A::Initialize>("Initialize", {"gameId", "testMode"})
        .Static("Initialize", [](const std::string& gameId) { A::Initialize(gameId); }, {"gameId"})
        .StaticProperty<&A::isInitialized>("isInitialized")
        .StaticProperty<&A::isSupported>("isSupported")
        .StaticProperty<&A::isShowing>("isShowing")
        .StaticProperty<&A::testMode>("testMode")
        .StaticProperty<&A::gameId>("gameId")
        .StaticProperty<&A::version>("version")
        .Static("IsReady", [] { return A::IsReady(); })
        .Static("IsReady", [](std::string_view placementId) { return A::IsReady(placementId); },
                {"placementId"})
        .Static("GetPlacementState", [] { return A::GetPlacementState(); })
        .Static("GetPlacementState", [](std::string_view id) { return A::GetPlacementState(id); },
                {"placementId"})
        .Static("Show", [] { A::Show(); })
        .Static("Show", [](const std::string& id) { A::Show(id); }, {"placementId"})
        .Static("Show", [](const std::string& id, std::shared_ptr<ShowOptions> o) { A::Show(id, o); },
                {"placementId", "showOptions"})
        .Static("Show", [](std::shared_ptr<ShowOptions> o) { A::Show(A::defaultPlacement(), o); },
                {"showOptions"})
        .Static<&A::AddListener>("AddListener", {"listener"})
        .Static<&A::RemoveListener>("RemoveListener", {"listener"})
        .Static("SetMetaData",
                [](std::shared_ptr<MetaData> m) {
                    // SetMetaData takes a reference, so a null object from the caller has to be
                    // stopped before it is dereferenced.
                    if (!m) throw std::invalid_argument("Advertisement.SetMetaData: metaData is null");
                    A::SetMetaData(*m);
                },
                {"metaData"})
        .Static("GetMetaData", [](std::string_view category) { return A::GetMetaData(category); },
                {"category"});
}

} // namespace Engine
