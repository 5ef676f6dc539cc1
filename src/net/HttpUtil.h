#pragma once

#include "engine/loop/AsyncOperation.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Game {

// One cookie sent with a GET.
struct Cookie {
    std::string name;
    std::string value;
    std::string domain; // empty: any host
    std::string path = "/";
};

// HTTP for the scripts outside the game-server connection: a blocking GET and a form POST that completes
// across frames.
class HttpUtil {
public:
    HttpUtil() = delete;

    static inline std::string DefaultUserAgent =
        "Mozilla/5.0 (Windows NT 10.0; WOW64; rv:53.0) Gecko/20100101 Firefox/53.0";

    // The response body. https URLs use HTTP/1.0 and the system's trusted roots. `timeout` in ms for the
    // whole request; the cookies, when given, are the only ones sent. Throws std::invalid_argument naming
    // "url" for an empty url, std::runtime_error for a connection, time-out or HTTP error status.
    static std::string Get(const std::string& url, std::optional<std::int32_t> timeout = std::nullopt,
                           const std::string& userAgent = {},
                           const std::optional<std::vector<Cookie>>& cookies = {});

    // "k1=v1&k2=v2" in the order given, nothing percent-encoded.
    static std::string FormBody(const std::vector<std::pair<std::string, std::string>>& parameters);

    // Posts the form body from the main thread's frame loop; `callback` (may be empty) gets the response
    // text when there is any, also after an error, which is logged. The operation completes on the main
    // thread. Throws std::invalid_argument naming "url" for an empty url.
    static std::shared_ptr<Engine::AsyncOperation>
    Post(const std::string& url, const std::vector<std::pair<std::string, std::string>>& parameters,
         std::function<void(const std::string&)> callback);
};

} // namespace Game
