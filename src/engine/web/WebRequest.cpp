/*
 * Carries out one GET or POST request, reading file URLs from disk and web URLs through a libcurl
 * multi handle. Send starts the work and leaves the rest to RunNextFrame callbacks; Wait does the
 * same steps inline and can take over a request that Send has started. Finish ends the request
 * from either route and acts only once. Bytes, status and error collect in the request itself, so
 * each queued callback holds a shared pointer to keep it alive.
 */
#include "engine/web/WebRequest.h"

#include "engine/assets/FileBytes.h"
#include "engine/assets/NextFrame.h"

#include <curl/curl.h>
#include <fmt/format.h>

#include <optional>

namespace Engine {

namespace {

bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

void InitCurlOnce() {
    static const bool ready = [] { return curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; }();
    (void)ready;
}

// libcurl takes a return value other than size * count as a write error and aborts the transfer.
// The target is _bytes, and a body may arrive over several calls.
std::size_t Append(char* data, std::size_t size, std::size_t count, void* target) {
    static_cast<std::string*>(target)->append(data, size * count);
    return size * count;
}

} // namespace

struct WebRequest::Transfer {
    CURLM* multi = nullptr;
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    char error[CURL_ERROR_SIZE] = {};
    // The easy handle leaves the multi handle before either is cleaned up, and the header list is
    // freed only after the easy handle that refers to it.
    ~Transfer() {
        if (multi && easy) curl_multi_remove_handle(multi, easy);
        if (easy) curl_easy_cleanup(easy);
        if (headers) curl_slist_free_all(headers);
        if (multi) curl_multi_cleanup(multi);
    }
};

WebRequest::WebRequest(std::string url) : _url(std::move(url)) {}
// Defined here because destroying _transfer needs the complete Transfer type, which the header
// only declares.
WebRequest::~WebRequest() = default;

std::shared_ptr<WebRequest> WebRequest::Get(std::string url) {
    return std::make_shared<WebRequest>(std::move(url));
}

std::shared_ptr<WebRequest> WebRequest::Post(std::string url, const WWWForm& form) {
    auto r = std::make_shared<WebRequest>(std::move(url));
    r->_method = "POST";
    r->_body = form.data();
    r->_contentType = form.contentType();
    return r;
}

std::string WebRequest::Unsupported() const {
    const bool http = StartsWith(_url, "http://") || StartsWith(_url, "https://");
    if (http) return {};
    if (StartsWith(_url, "file://") && _method == "GET") return {};
    if (StartsWith(_url, "file://"))
        return fmt::format("{} needs an http:// or https:// URL, not '{}'", _method, _url);
    return fmt::format("unsupported URL '{}'", _url);
}

std::string WebRequest::FilePath(std::string_view url) {
    if (!StartsWith(url, "file://")) return {};
    std::string_view rest = url.substr(7);
    if (StartsWith(rest, "localhost/")) rest.remove_prefix(9);
    return std::string(rest);
}

void WebRequest::Send() {
    if (_sent) return;
    _sent = true;
    if (std::string why = Unsupported(); !why.empty()) {
        _error = std::move(why);
        auto self = std::static_pointer_cast<WebRequest>(shared_from_this());
        // A failure known at once is still reported through RunNextFrame, not within Send. If Wait
        // completes the request first, Finish does nothing.
        RunNextFrame([self] { self->Finish(); });
        return;
    }
    if (StartsWith(_url, "file://")) {
        auto self = std::static_pointer_cast<WebRequest>(shared_from_this());
        RunNextFrame([self] {
            if (self->isDone()) return;
            self->ReadFile();
            self->Finish();
        });
        return;
    }
    StartTransfer();
    if (isDone() || !_transfer) return;
    // Polled once a frame until it ends.
    struct Poll {
        std::shared_ptr<WebRequest> self;
        void operator()() const {
            // Wait may have ended the transfer since the last frame, leaving _transfer null, which
            // PollTransfer would dereference.
            if (self->isDone()) return;
            if (self->PollTransfer(0))
                self->Finish();
            else
                RunNextFrame(Poll{self});
        }
    };
    RunNextFrame(Poll{std::static_pointer_cast<WebRequest>(shared_from_this())});
}

void WebRequest::Wait() {
    if (isDone()) return;
    if (!_sent) {
        _sent = true;
        if (std::string why = Unsupported(); !why.empty())
            _error = std::move(why);
        else if (StartsWith(_url, "file://"))
            ReadFile();
        else
            StartTransfer();
    } else if (StartsWith(_url, "file://")) {
        ReadFile();
    }
    // _transfer is null for files, refused URLs and a failed start, so the loop is skipped.
    // Otherwise each round waits up to 100 ms, less when there is network activity.
    while (_transfer && !PollTransfer(100)) {
    }
    Finish();
}

void WebRequest::ReadFile() {
    const std::string path = FilePath(_url);
    std::string why;
    std::optional<std::string> bytes = FileBytes::TryRead(path, why);
    if (!bytes) {
        _error = fmt::format("cannot read '{}': {}", path, why);
        return;
    }
    _bytes = std::move(*bytes);
}

void WebRequest::StartTransfer() {
    InitCurlOnce();
    _transfer = std::make_unique<Transfer>();
    Transfer& t = *_transfer;
    t.multi = curl_multi_init();
    t.easy = curl_easy_init();
    if (!t.multi || !t.easy) {
        _error = "cannot start a transfer";
        _transfer.reset();
        return;
    }
    curl_easy_setopt(t.easy, CURLOPT_URL, _url.c_str());
    curl_easy_setopt(t.easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(t.easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(t.easy, CURLOPT_TIMEOUT, static_cast<long>(_timeout));
    curl_easy_setopt(t.easy, CURLOPT_WRITEFUNCTION, &Append);
    curl_easy_setopt(t.easy, CURLOPT_WRITEDATA, &_bytes);
    curl_easy_setopt(t.easy, CURLOPT_ERRORBUFFER, t.error);
    if (_method == "POST") {
        // The size must be set before COPYPOSTFIELDS, which then copies that many bytes; without
        // it the copy would stop at the first zero byte.
        curl_easy_setopt(t.easy, CURLOPT_POSTFIELDSIZE, static_cast<long>(_body.size()));
        curl_easy_setopt(t.easy, CURLOPT_COPYPOSTFIELDS, _body.c_str());
        t.headers = curl_slist_append(t.headers, ("Content-Type: " + _contentType).c_str());
        curl_easy_setopt(t.easy, CURLOPT_HTTPHEADER, t.headers);
    }
    curl_multi_add_handle(t.multi, t.easy);
}

bool WebRequest::PollTransfer(int waitMilliseconds) {
    Transfer& t = *_transfer;
    int running = 0;
    if (waitMilliseconds > 0) curl_multi_poll(t.multi, nullptr, 0, waitMilliseconds, nullptr);
    curl_multi_perform(t.multi, &running);
    if (running > 0) return false;
    int left = 0;
    CURLcode result = CURLE_OK;
    while (CURLMsg* msg = curl_multi_info_read(t.multi, &left))
        if (msg->msg == CURLMSG_DONE) result = msg->data.result;
    // The status must be read, and the error text copied into _error, before the reset below frees
    // the handle and its buffer.
    curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &_status);
    if (result != CURLE_OK) {
        _error = t.error[0] ? t.error : curl_easy_strerror(result);
        _bytes.clear();
    } else if (_status >= 400) {
        // An answer such as 404 still ends with CURLE_OK, so the status needs its own check.
        _error = fmt::format("HTTP {}", _status);
    }
    _transfer.reset();
    return true;
}

void WebRequest::Finish() {
    if (isDone()) return;
    // An HTTP error may have come with a body; it is dropped before Complete so that a failed
    // request has no bytes.
    if (!_error.empty()) _bytes.clear();
    Complete();
}

} // namespace Engine
