#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace Engine {

enum class ShowResult { Failed, Skipped, Finished };
enum class PlacementState { Ready, NotAvailable, Disabled, Waiting, NoFill };

std::string_view ShowResultName(ShowResult result);
std::string_view PlacementStateName(PlacementState state);
// The value of that name (any case); throws std::invalid_argument naming the text otherwise.
ShowResult ParseShowResult(std::string_view name);
PlacementState ParsePlacementState(std::string_view name);

// What the ads service tells its listeners, on the main thread during the frame loop.
class IAdsListener {
public:
    virtual ~IAdsListener() = default;
    virtual void OnAdsReady(const std::string& placementId) = 0;
    virtual void OnAdsDidError(const std::string& message) = 0;
    virtual void OnAdsDidStart(const std::string& placementId) = 0;
    virtual void OnAdsDidFinish(const std::string& placementId, ShowResult showResult) = 0;
};

// Options of one show.
class ShowOptions {
public:
    std::function<void(ShowResult)> resultCallback;
};

// Values the game hands to the service under a category (consent, user info).
class MetaData {
public:
    explicit MetaData(std::string category) : _category(std::move(category)) {}
    const std::string& category() const { return _category; }
    // Throws std::invalid_argument for an empty key.
    void Set(std::string_view key, std::string_view value);
    // Empty when not set.
    std::string Get(std::string_view key) const;
    const std::map<std::string, std::string, std::less<>>& Values() const { return _values; }

private:
    std::string _category;
    std::map<std::string, std::string, std::less<>> _values;
};

// The ads service, headless. Placements and outcomes come from settings, read at Initialize (placements,
// timing) and at each Show (results):
//   ads.placements           comma-separated placement ids, the first the default ("video,rewardedVideo")
//   ads.readyFrames          frames until a placement settles, after Initialize and after each show (1)
//   ads.showFrames           frames a show lasts (30)
//   ads.state.<placement>    the state a placement settles at (Ready); only Ready placements can show
//   ads.result, ads.result.<placement>   how shows end: Finished, Skipped or Failed (Finished)
//   ads.initError            when set, initialisation fails with this message and nothing becomes ready
// The current player steps it once a frame after LateUpdate; notifications and result callbacks are
// delivered there, never from inside a call, so a listener may call anything here. Every Show ends with
// one finished notification and one result callback (Failed, after an error notification, when it cannot
// play). An error in a listener or callback is logged and the others still run. Main thread only.
class Advertisement {
public:
    Advertisement() = delete;

    // Throws std::invalid_argument for an empty game id or a setting that does not parse. A second call
    // is ignored with a warning.
    static void Initialize(const std::string& gameId, bool testMode = false);
    static bool isInitialized();
    static bool isSupported() { return true; }
    static bool isShowing();
    static bool testMode();
    static std::string gameId();
    static std::string version();

    static std::string defaultPlacement();
    static bool IsReady() { return IsReady(defaultPlacement()); }
    static bool IsReady(std::string_view placementId);
    // NotAvailable for a placement the service does not know.
    static PlacementState GetPlacementState() { return GetPlacementState(defaultPlacement()); }
    static PlacementState GetPlacementState(std::string_view placementId);

    // Throws std::invalid_argument naming the setting when the configured result does not parse.
    static void Show(const std::string& placementId, const std::shared_ptr<ShowOptions>& options);
    static void Show(const std::string& placementId) { Show(placementId, nullptr); }
    static void Show() { Show(defaultPlacement(), nullptr); }

    // A listener is added once; removing one that is not there does nothing.
    static void AddListener(const std::shared_ptr<IAdsListener>& listener);
    static void RemoveListener(const std::shared_ptr<IAdsListener>& listener);

    // Merges the values into those kept for the category.
    static void SetMetaData(const MetaData& metaData);
    // A copy of what is kept for the category; null when nothing is.
    static std::shared_ptr<MetaData> GetMetaData(std::string_view category);

    // Back to uninitialised: drops placements, a show in progress, pending notifications, listeners and
    // metadata, and leaves the frame loop.
    static void Reset();
};

} // namespace Engine
