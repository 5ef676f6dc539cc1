// What the scripts see of networking. Handlers passed to NetManager.Initialize are script functions; the
// binding wraps them as the delegates, called from the per-frame drain on the main thread.
#include "engine/reflect/Declare.h"
#include "net/CertHandler.h"
#include "net/HttpUtil.h"
#include "net/NetDataEvent.h"
#include "net/NetDelegates.h"
#include "net/NetManager.h"
#include "net/NetStatusEvent.h"
#include "net/TcpGameClient.h"

#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Game {

namespace R = Engine::Reflect;

namespace {

// A view of the script's string, not a copy, so it must not outlive that string. The length comes
// from the view, so zero bytes inside the data are kept.
std::span<const std::uint8_t> Bytes(std::string_view data) {
    return {reinterpret_cast<const std::uint8_t*>(data.data()), data.size()};
}

// Form fields as the scripts give them: a sequence of {key, value} pairs, sent in that order.
std::vector<std::pair<std::string, std::string>>
FormFields(const std::vector<std::vector<std::string>>& pairs) {
    std::vector<std::pair<std::string, std::string>> fields;
    fields.reserve(pairs.size());
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        // The index is reported counting from 1, as Lua does. For {{"a","1"},{"b"}} the error
        // names parameters[2] and 1 entry. It is thrown while the arguments of HttpUtil::Post are
        // being evaluated, so nothing has been sent by then.
        if (pairs[i].size() != 2)
            throw std::invalid_argument("HttpUtil.Post: parameters[" + std::to_string(i + 1) +
                                        "] must be a {key, value} pair, got " +
                                        std::to_string(pairs[i].size()) + " entries");
        fields.emplace_back(pairs[i][0], pairs[i][1]);
    }
    return fields;
}

// The result holds a value even for 0, so a script cannot ask for "no limit" by passing 0:
// HttpUtil::Get raises it to 1 ms. The overload with just a url leaves the time-out unset.
std::optional<std::int32_t> Timeout(std::int32_t timeout) {
    return timeout;
}

} // namespace

// Scripts receive these records from a pool, so a handler has to copy out what it needs before it
// returns. Reading data builds a new byte vector, which stays valid after the record is cleared.
ENGINE_DECLARE(NetEvents) {
    using D = Events::NetDataEvent;
    // The binding has no absent string: a packet without a body reads as "", and hasData tells the two apart.
    R::Record<D>("Game.Events.NetDataEvent")
        .Constructor<>()
        .Method<&D::Clear>("Clear")
        .Property<&D::cmd>("cmd")
        .Property<&D::stamp>("stamp")
        .Property("data", [](const D& e) { return e.data() ? *e.data() : std::vector<std::uint8_t>(); })
        .Property("hasData", [](const D& e) { return e.data().has_value(); })
        .Method("Init",
                [](D& e, std::int16_t cmd, std::int16_t stamp, std::vector<std::uint8_t> body) {
                    // The vector becomes a present body even when it is empty, so hasData is true
                    // after this Init. A record without a body comes from Clear, from a fresh
                    // record or from C++ code passing an empty optional.
                    e.Init(cmd, stamp, std::move(body));
                },
                {"cmd", "stamp", "body"});

    using S = Events::NetStatusEvent;
    // An absent message reads as "", with no counterpart to hasData, so scripts cannot tell it
    // from an empty one. The Init overloads differ in their number of arguments, and the one
    // without msg keeps the message already in the record.
    R::Record<S>("Game.Events.NetStatusEvent")
        .Constructor<>()
        .Method<&S::Clear>("Clear")
        .StaticField<&S::EVENT_ALREADY_CONNECT>("EVENT_ALREADY_CONNECT")
        .StaticField<&S::EVENT_CONNECTION_SUCCEED>("EVENT_CONNECTION_SUCCEED")
        .StaticField<&S::EVENT_CONNECTION_FAIL>("EVENT_CONNECTION_FAIL")
        .StaticField<&S::EVENT_DISCONNECT>("EVENT_DISCONNECT")
        .Field<&S::type>("type")
        .Property(
            "message", [](const S& e) { return e.message.value_or(std::string()); },
            [](S& e, std::string text) { e.message = std::move(text); })
        .Method("Init", [](S& e, std::int32_t type) { e.Init(type); }, {"type"})
        .Method("Init", [](S& e, std::int32_t type, std::string msg) { e.Init(type, std::move(msg)); },
                {"type", "msg"});
}

ENGINE_DECLARE(NetManagers) {
    // Scripts hold and hand back the process-wide client; its use goes through NetManager.
    R::Record<Net::TcpGameClient>("Game.Net.TcpGameClient")
        .NoFactory()
        .Static<&Net::TcpGameClient::GetInstance>("GetInstance");

    using M = NetManager;
    // Two ways to send are offered: Send takes an explicit byte count, while SendLuaStr passes on
    // the whole string.
    R::Class<M>("Game.NetManager")
        .Base<Engine::Behaviour>()
        .NoFactory()
        .Field<&M::client>("client")
        .Method<&M::Initialize>("Initialize", {"dataHandler", "statusHandler"})
        .Method<&M::Connect>("Connect", {"ip", "port"})
        .Method<&M::IsConnected>("IsConnected")
        // The script's memory block is its string: the first `length` bytes of it are sent.
        .Method("Send",
                [](M& m, std::int16_t cmd, std::string_view data, std::int32_t length) {
                    // The span covers the entire string and length travels beside it, so
                    // NetManager::Send receives both the real size and the requested one.
                    m.Send(cmd, Bytes(data), length);
                },
                {"cmd", "data", "length"})
        .Method("SendLuaStr",
                [](M& m, std::int16_t cmd, std::string_view data) { m.SendLuaStr(cmd, Bytes(data)); },
                {"cmd", "data"})
        .Property<&M::Ping>("Ping")
        .Method<&M::GetRemoteTime>("GetRemoteTime")
        .Method<&M::GetTimeDiff>("GetTimeDiff")
        .Method<&M::Close>("Close");
}

ENGINE_DECLARE(NetHttp) {
    // Default arguments are not part of a C++ function's type, so each argument count of Get is
    // registered as an overload of its own. Get blocks the calling thread, so a script calling it
    // on the main thread holds up the frame until the transfer ends or throws.
    R::Static<HttpUtil>("Game.HttpUtil")
        .StaticField<&HttpUtil::DefaultUserAgent>("DefaultUserAgent")
        .Static("Get", [](const std::string& url) { return HttpUtil::Get(url); }, {"url"})
        .Static(
            "Get",
            [](const std::string& url, std::int32_t timeout) { return HttpUtil::Get(url, Timeout(timeout)); },
            {"url", "timeout"})
        .Static("Get",
                [](const std::string& url, std::int32_t timeout, const std::string& userAgent) {
                    return HttpUtil::Get(url, Timeout(timeout), userAgent);
                },
                {"url", "timeout", "userAgent"})
        .Static("Get",
                [](const std::string& url, std::int32_t timeout, const std::string& userAgent,
                   const std::vector<Cookie>& cookies) {
                    // The list becomes a present optional, so even an empty one makes Get set up a
                    // cookie store for the request.
                    return HttpUtil::Get(url, Timeout(timeout), userAgent, cookies);
                },
                {"url", "timeout", "userAgent", "cookies"})
        .Static("Post",
                [](const std::string& url, const std::vector<std::vector<std::string>>& parameters,
                   std::function<void(const std::string&)> callback) {
                    // The returned operation is dropped; the request keeps its own shared pointer
                    // to it, so the transfer goes on. A script therefore learns the outcome
                    // through the callback alone, which does not run for an empty response.
                    HttpUtil::Post(url, FormFields(parameters), std::move(callback));
                },
                {"url", "parameters", "callback"});

    R::Value<Cookie>("Game.Cookie")
        .Constructor<>()
        .Constructor([](std::string name, std::string value) {
            // Starting from a default Cookie keeps the domain empty and the path "/", so Get ties
            // the cookie to the requested host unless the script sets domain afterwards.
            Cookie cookie;
            cookie.name = std::move(name);
            cookie.value = std::move(value);
            return cookie;
        })
        .Field<&Cookie::name>("name")
        .Field<&Cookie::value>("value")
        .Field<&Cookie::domain>("domain")
        .Field<&Cookie::path>("path");

    // The constructor without arguments leaves hostName empty, and ValidateCertificate then checks
    // the chain and dates but no name. Scripts can also assign hostName later, as long as they do
    // so before validating.
    R::Record<CertHandler>("Game.CertHandler")
        .Constructor<>()
        .Constructor<std::string>()
        .Field<&CertHandler::hostName>("hostName")
        .Method("ValidateCertificate",
                [](const CertHandler& c, std::string_view certificateData) {
                    // DER data contains zero bytes, so the certificate has to come as a string
                    // with its full length, which Bytes preserves.
                    return c.ValidateCertificate(Bytes(certificateData));
                },
                {"certificateData"});
}

} // namespace Game
