// Web requests as scripts see them: UnityWebRequest with its download handler, and WWWForm.
#include "engine/reflect/Declare.h"
#include "engine/web/WWWForm.h"
#include "engine/web/WebRequest.h"

#include <memory>
#include <stdexcept>
#include <string>

namespace Engine {

// What a request has downloaded so far; the bytes are there once it is done.
class DownloadHandler {
public:
    explicit DownloadHandler(std::shared_ptr<WebRequest> request) : _request(std::move(request)) {}
    virtual ~DownloadHandler() = default;
    bool isDone() const { return _request->isDone(); }
    std::string text() const { return _request->isDone() ? _request->bytes() : std::string(); }
    std::vector<std::uint8_t> data() const {
        const std::string t = text();
        return {t.begin(), t.end()};
    }

private:
    std::shared_ptr<WebRequest> _request;
};

// The handler every request here keeps its answer in: memory.
class DownloadHandlerBuffer final : public DownloadHandler {
public:
    using DownloadHandler::DownloadHandler;
};

namespace {

namespace R = Reflect;

std::shared_ptr<WebRequest> Self(const WebRequest& r) {
    return std::static_pointer_cast<WebRequest>(const_cast<WebRequest&>(r).shared_from_this());
}

ENGINE_DECLARE(WebExports) {
    R::Record<WWWForm>("Engine.WWWForm")
        .Constructor<>()
        .Method("AddField", [](WWWForm& f, std::string_view n, std::string_view v) { f.AddField(n, v); },
                {"fieldName", "value"})
        .Method("AddField", [](WWWForm& f, std::string_view n, int v) { f.AddField(n, v); },
                {"fieldName", "i"})
        .Method("AddBinaryData",
                [](WWWForm& f, std::string_view n, std::string_view b) { f.AddBinaryData(n, b); },
                {"fieldName", "contents"})
        .Method("AddBinaryData",
                [](WWWForm& f, std::string_view n, std::string_view b, std::string_view file) {
                    f.AddBinaryData(n, b, file);
                },
                {"fieldName", "contents", "fileName"})
        .Method<&WWWForm::AddBinaryData>("AddBinaryData", {"fieldName", "contents", "fileName", "mimeType"})
        .Property<&WWWForm::contentType>("contentType")
        .Property<&WWWForm::data>("data");
    R::Record<DownloadHandler>("Engine.DownloadHandler")
        .NoFactory()
        .Property<&DownloadHandler::isDone>("isDone")
        .Property<&DownloadHandler::text>("text")
        .Property<&DownloadHandler::data>("data");
    R::Record<DownloadHandlerBuffer>("Engine.DownloadHandlerBuffer").Base<DownloadHandler>().NoFactory();
    using W = WebRequest;
    R::Record<W>("Engine.UnityWebRequest")
        .NoFactory()
        .Static("Get", [](std::string url) { return W::Get(std::move(url)); }, {"uri"})
        .Static("Post",
                [](std::string url, const std::shared_ptr<WWWForm>& form) {
                    return W::Post(std::move(url), form ? *form : WWWForm());
                },
                {"uri", "formData"})
        .Method<&W::Send>("SendWebRequest")
        .Property<&W::url>("url")
        .Property<&W::method>("method")
        .Property("isDone", [](const W& r) { return r.isDone(); })
        .Property("progress", [](const W& r) { return r.progress(); })
        .Property("error", [](const W& r) { return r.failed() ? r.error() : std::string(); })
        .Property("isNetworkError", [](const W& r) { return r.failed() && r.responseCode() == 0; })
        .Property("isHttpError", [](const W& r) { return r.isDone() && r.responseCode() >= 400; })
        .Property<&W::responseCode>("responseCode")
        .Property(
            "timeout", [](const W& r) { return r.timeout(); },
            [](W& r, int seconds) {
                if (seconds < 0)
                    throw std::invalid_argument("UnityWebRequest.timeout: " + std::to_string(seconds) +
                                                " seconds is negative");
                r.SetTimeout(seconds);
            })
        .Property("downloadHandler", [](const W& r) {
            return std::shared_ptr<DownloadHandler>(std::make_shared<DownloadHandlerBuffer>(Self(r)));
        });
}

} // namespace

} // namespace Engine
