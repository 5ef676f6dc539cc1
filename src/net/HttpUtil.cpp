/*
 * Sends HTTP requests through libcurl in two ways. Get runs a whole transfer on the calling thread
 * and returns the body or throws. Post prepares a request and hands it to a driver component,
 * whose Update advances the transfers each frame, then completes the operation and calls back.
 * Both run the one-time libcurl setup before making a handle, and both gather the body through the
 * same write function.
 */
#include "net/HttpUtil.h"

#include "engine/core/Debug.h"
#include "engine/core/MainThread.h"
#include "engine/core/Ref.h"
#include "engine/scene/Behaviour.h"
#include "engine/scene/GameObject.h"

#include <curl/curl.h>
#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <mutex>
#include <stdexcept>

namespace Game {

namespace {

// The once flag lets Get and Post call this every time, even from different threads, while the
// setup runs once.
void GlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Ignores case by lowering the URL's characters, so "HTTPS" matches too. The length test comes
// first because std::equal would otherwise read past the end of a short URL.
bool StartsWithHttps(const std::string& url) {
    static constexpr std::string_view https = "https";
    return url.size() >= https.size() &&
           std::equal(https.begin(), https.end(), url.begin(),
                      [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
}

// libcurl delivers the body in pieces, so each is appended. Returning a number other than the
// bytes received would make libcurl abort the transfer. The out pointer must be the std::string
// set as CURLOPT_WRITEDATA.
std::size_t Collect(char* data, std::size_t size, std::size_t count, void* out) {
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}

// Gives an empty string when the URL does not parse. The part pointer starts null, so freeing it
// is harmless when no host was obtained.
std::string HostOf(const std::string& url) {
    std::string host;
    if (CURLU* parsed = curl_url()) {
        char* part = nullptr;
        if (curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
            curl_url_get(parsed, CURLUPART_HOST, &part, 0) == CURLUE_OK)
            host = part;
        curl_free(part);
        curl_url_cleanup(parsed);
    }
    return host;
}

struct EasyFree {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
using Easy = std::unique_ptr<CURL, EasyFree>;

// Carries the POSTs across frames: a libcurl multi handle polled once a frame on the main thread. It lives
// on an object of its own that survives scene changes, and dies with the frame loop's scenes.
class HttpPostDriver : public Engine::Behaviour {
public:
    // Everything one POST needs until it ends. libcurl keeps pointers to body and response, so a
    // request must stay at one address; the list holds it by unique_ptr, and growing the list does
    // not move it.
    struct Request {
        Easy easy;
        std::string body;
        std::string response;
        std::function<void(const std::string&)> callback;
        std::shared_ptr<Engine::AsyncOperation> operation;
    };

    HttpPostDriver() = default;
    HttpPostDriver(const HttpPostDriver&) = delete; // requests in flight are not copied with an object
    // The easy handles are detached before the multi handle is cleaned up; they are freed
    // afterwards, when the request list is destroyed.
    ~HttpPostDriver() override {
        for (auto& r : _requests)
            curl_multi_remove_handle(_multi, r->easy.get());
        curl_multi_cleanup(_multi);
    }

    static HttpPostDriver& Instance() {
        static Engine::Ref<HttpPostDriver> driver;
        // Tested on each call, so a new host object and driver are made whenever the handle is
        // empty, not just the first time.
        if (!driver) {
            Engine::GameObject* host = Engine::GameObject::Create("HttpUtil");
            Engine::GameObject::DontDestroyOnLoad(host);
            driver = host->AddComponent<HttpPostDriver>();
        }
        return *driver;
    }

    void Add(std::unique_ptr<Request> request) {
        curl_multi_add_handle(_multi, request->easy.get());
        _requests.push_back(std::move(request));
    }

    // Advances the transfers without waiting for the network, then drains the messages about
    // finished ones. Several requests can end in the same frame.
    void Update() override {
        int running = 0;
        curl_multi_perform(_multi, &running);
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(_multi, &left)) {
            if (message->msg != CURLMSG_DONE) continue;
            auto it = std::find_if(_requests.begin(), _requests.end(),
                                   [&](const auto& r) { return r->easy.get() == message->easy_handle; });
            if (it == _requests.end()) continue;
            // The request leaves the list before Finish runs, because the callback may call Post,
            // which appends to the same list.
            std::unique_ptr<Request> done = std::move(*it);
            _requests.erase(it);
            curl_multi_remove_handle(_multi, done->easy.get());
            Finish(*done, message->data.result);
        }
    }

private:
    static void Finish(Request& r, CURLcode result) {
        long status = 0;
        curl_easy_getinfo(r.easy.get(), CURLINFO_RESPONSE_CODE, &status);
        // A transfer can succeed and still bring an error status, since Post does not set
        // CURLOPT_FAILONERROR; hence the two separate tests. A 404 with a body is logged and its
        // body still reaches the callback.
        if (result != CURLE_OK)
            Engine::Debug::LogError(fmt::format("{}:{}", curl_easy_strerror(result), r.response));
        else if (status >= 400)
            Engine::Debug::LogError(fmt::format("HTTP/1.1 {}:{}", status, r.response));
        // Completed before the callback, so the callback already finds the operation done. It also
        // completes when the response is empty and no callback is made.
        r.operation->Complete();
        if (!r.response.empty() && r.callback) r.callback(r.response);
    }

    // Created with the driver, which Post first asks for after GlobalInit has run.
    CURLM* _multi = curl_multi_init();
    std::vector<std::unique_ptr<Request>> _requests;
};

} // namespace

std::string HttpUtil::Get(const std::string& url, std::optional<std::int32_t> timeout,
                          const std::string& userAgent, const std::optional<std::vector<Cookie>>& cookies) {
    if (url.empty()) throw std::invalid_argument("HttpUtil.Get: url is empty");
    GlobalInit();
    Easy easy(curl_easy_init());
    if (!easy) throw std::runtime_error("HttpUtil.Get: cannot make a request");
    CURL* e = easy.get();
    std::string response;
    curl_easy_setopt(e, CURLOPT_URL, url.c_str());
    curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    // Keeps libcurl from using signals for time-outs, which matters in a program with several
    // threads.
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    // Turns a status of 400 or above into a failed result, so it ends in the exception below
    // instead of returning the error page as the body.
    curl_easy_setopt(e, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(e, CURLOPT_USERAGENT, (userAgent.empty() ? DefaultUserAgent : userAgent).c_str());
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Collect);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &response);
    if (StartsWithHttps(url)) {
        curl_easy_setopt(e, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_0);
        curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
        // The value 2 requires the certificate to match the host in the URL.
        curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    }
    // libcurl takes 0 as no time limit, so 0 and negative values become 1 ms. With no timeout
    // given, the option is left unset.
    if (timeout) curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(std::max(*timeout, 1)));
    if (cookies) {
        curl_easy_setopt(e, CURLOPT_COOKIEFILE, ""); // a fresh store of this request's own
        const std::string host = HostOf(url);
        // The seven fields are separated by tabs, and expiry 0 makes a session cookie. A cookie
        // sid=7 without a domain and with path "/" becomes: host, FALSE, /, FALSE, 0, sid, 7. With
        // a domain given, the second field is TRUE and subdomains match as well.
        for (const Cookie& c : *cookies) {
            // Netscape cookie-file line: domain, subdomains, path, secure, expiry, name, value. A cookie
            // without a domain belongs to the requested host.
            const std::string line = fmt::format(
                "{}\t{}\t{}\tFALSE\t0\t{}\t{}", c.domain.empty() ? host : c.domain,
                c.domain.empty() ? "FALSE" : "TRUE", c.path.empty() ? "/" : c.path, c.name, c.value);
            curl_easy_setopt(e, CURLOPT_COOKIELIST, line.c_str());
        }
    }
    char error[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, error);
    const CURLcode result = curl_easy_perform(e);
    // The buffer starts zeroed, so an empty first character means libcurl left no detailed text
    // and the general message for the code is used.
    if (result != CURLE_OK)
        throw std::runtime_error(
            fmt::format("HttpUtil.Get: {}: {}", url, error[0] ? error : curl_easy_strerror(result)));
    return response;
}

std::string HttpUtil::FormBody(const std::vector<std::pair<std::string, std::string>>& parameters) {
    std::string body;
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        // The separator goes before every pair but the first, so there is no trailing '&' and an
        // empty list gives an empty body. Names and values go in unchanged, so a caller whose text
        // holds '&' or '=' has to encode it first.
        if (i > 0) body += '&';
        body += parameters[i].first;
        body += '=';
        body += parameters[i].second;
    }
    return body;
}

std::shared_ptr<Engine::AsyncOperation>
HttpUtil::Post(const std::string& url, const std::vector<std::pair<std::string, std::string>>& parameters,
               std::function<void(const std::string&)> callback) {
    // The driver's request list and multi handle have no lock; they are shared with Update, which
    // runs on the main thread.
    ENGINE_ASSERT_MAIN_THREAD();
    if (url.empty()) throw std::invalid_argument("HttpUtil.Post: url is empty");
    GlobalInit();
    auto request = std::make_unique<HttpPostDriver::Request>();
    request->easy.reset(curl_easy_init());
    if (!request->easy) throw std::runtime_error("HttpUtil.Post: cannot make a request");
    request->body = FormBody(parameters);
    request->callback = std::move(callback);
    request->operation = std::make_shared<Engine::AsyncOperation>();
    CURL* e = request->easy.get();
    curl_easy_setopt(e, CURLOPT_URL, url.c_str());
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_POST, 1L);
    // libcurl keeps this pointer instead of copying the text, so the body is built beforehand and
    // must not change until the transfer ends. The explicit size below lets a body containing a
    // NUL go out whole.
    curl_easy_setopt(e, CURLOPT_POSTFIELDS, request->body.c_str());
    curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE, static_cast<long>(request->body.size()));
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Collect);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &request->response);
    // Taken before the move, after which request is empty. The caller and the request share the
    // operation, so it outlives the request when the caller keeps it.
    std::shared_ptr<Engine::AsyncOperation> operation = request->operation;
    HttpPostDriver::Instance().Add(std::move(request));
    return operation;
}

} // namespace Game
