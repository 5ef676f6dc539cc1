#pragma once

#include "engine/loop/AsyncOperation.h"
#include "engine/web/WWWForm.h"

#include <memory>
#include <string>
#include <string_view>

namespace Engine {

// Reads a URL into bytes: "file://" paths from disk, "http://" and "https://" through libcurl (certificates
// checked). Send starts it and completes it on the main thread in a later frame; Wait blocks until done.
// A failure leaves the bytes empty and says why in error().
class WebRequest final : public AsyncOperation {
public:
    static std::shared_ptr<WebRequest> Get(std::string url);
    // A POST of the form's fields, URL-encoded; only to http:// and https:// URLs (anything else fails).
    static std::shared_ptr<WebRequest> Post(std::string url, const WWWForm& form);
    const std::string& method() const { return _method; }
    ~WebRequest() override;

    const std::string& url() const { return _url; }
    // Whole seconds for a network transfer; 0: no limit. Default 30.
    void SetTimeout(int seconds) { _timeout = seconds; }
    int timeout() const { return _timeout; }

    // Starts the transfer; a second call does nothing.
    void Send();
    // Sends when not yet sent, then blocks until done and completes.
    void Wait();

    bool failed() const { return isDone() && !_error.empty(); }
    const std::string& error() const { return _error; }
    const std::string& bytes() const { return _bytes; }
    std::string_view text() const { return _bytes; }
    // The HTTP status; 0 for a file or when no answer arrived.
    long responseCode() const { return _status; }

    // "file:///a/b" -> "/a/b"; empty when `url` is not a file URL.
    static std::string FilePath(std::string_view url);

    explicit WebRequest(std::string url);

private:
    struct Transfer;
    void ReadFile();
    void StartTransfer();
    // Advances the transfer without blocking; true when it has ended.
    bool PollTransfer(int waitMilliseconds);
    void Finish();

    // The error of a URL this request cannot go to; empty when it can.
    std::string Unsupported() const;

    std::string _url;
    std::string _method = "GET";
    std::string _body, _contentType;
    int _timeout = 30;
    bool _sent = false;
    std::string _bytes, _error;
    long _status = 0;
    std::unique_ptr<Transfer> _transfer;
};

} // namespace Engine
