// What the scripts see of networking. Handlers passed to NetManager.Initialize are script functions; the
// binding wraps them as the delegates, called from the per-frame drain on the main thread.
#include "engine/core/Debug.h"
#include "engine/reflect/Declare.h"
#include "net/CertHandler.h"
#include "net/HttpUtil.h"
#include "net/NetDataEvent.h"
#include "net/NetDelegates.h"
#include "net/NetManager.h"
#include "net/NetStatusEvent.h"
#include "net/TcpGameClient.h"

#include <fmt/format.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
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

// Reinterprets a script string's characters as bytes without copying them, so the span is good
// only while that string lives. NetManager::Send and SendLuaStr copy it into a vector of their own
// before they hand it to the client.
std::span<const std::uint8_t> Bytes(std::string_view data) {
    return {reinterpret_cast<const std::uint8_t*>(data.data()), data.size()};
}

// A script table's keys and values as they come; ordered so that a form is the same text on every run (a
// script table has no order of its own).
struct ScriptValueLess {
    // Orders values that have no natural order by the address of what they refer to. Two
    // references to one table compare equal; the order of different tables may change between
    // runs. The form text does not suffer from that, because FormFields skips keys that are not
    // text.
    static std::uintptr_t Identity(const R::Any& v) {
        if (const auto* t = v.AsTable()) return reinterpret_cast<std::uintptr_t>(t->get());
        if (const auto* f = v.AsFunction()) return reinterpret_cast<std::uintptr_t>(f->get());
        if (const auto* h = v.AsHeld()) return reinterpret_cast<std::uintptr_t>(h->pointer.get());
        return reinterpret_cast<std::uintptr_t>(v.AsObject());
    }
    // The tags are compared first, so the accessors below are reached only for two values of one
    // kind, and the order stays consistent over mixed keys. An Integer 1 and a Number 1 are
    // therefore two separate keys in the map. Text keys compare as text: "10" comes before "9".
    bool operator()(const R::Any& a, const R::Any& b) const {
        if (a.tag() != b.tag()) return a.tag() < b.tag();
        switch (a.tag()) {
        // Two None values are equal, and an ordering must answer false for equals both ways round.
        case R::Any::Tag::None:
            return false;
        case R::Any::Tag::Bool:
            return a.AsBool() < b.AsBool();
        case R::Any::Tag::Number:
            return a.AsNumber() < b.AsNumber();
        case R::Any::Tag::Integer:
            return a.AsInteger() < b.AsInteger();
        case R::Any::Tag::String:
            return a.AsString() < b.AsString();
        default:
            return Identity(a) < Identity(b);
        }
    }
};
using ScriptPairs = std::map<R::Any, R::Any, ScriptValueLess>;

// A form value as text, as the script would print it.
std::string FormText(const std::string_view key, const R::Any& value) {
    switch (value.tag()) {
    case R::Any::Tag::String:
        return std::string(value.AsString());
    case R::Any::Tag::Bool:
        return value.AsBool() ? "true" : "false";
    case R::Any::Tag::Integer:
        return std::to_string(value.AsInteger());
    case R::Any::Tag::Number: {
        const double d = value.AsNumber();
        // A whole number held as a double loses its fraction: 3.0 goes out as "3", while 2.5 falls
        // through to the next line and stays "2.5". The bound keeps the cast within long long,
        // also for an infinity, which equals its own truncation; 1e15 itself is written as
        // "1e+15". NaN fails the first test because it is unequal to itself.
        if (std::trunc(d) == d && std::fabs(d) < 1e15) return fmt::format("{}", static_cast<long long>(d));
        return fmt::format("{:.14g}", d);
    }
    default:
        // The key is named so that a script can find the bad entry. FormFields finishes before
        // HttpUtil::Post is entered, so one such value stops the whole request.
        throw std::invalid_argument(
            fmt::format("HttpUtil.Post: parameters.{} is not text, a number or a boolean", key));
    }
}

// The pairs with text keys, in the order of their keys; entries under other keys are not form fields.
std::vector<std::pair<std::string, std::string>> FormFields(const ScriptPairs& table) {
    std::vector<std::pair<std::string, std::string>> fields;
    std::size_t skipped = 0;
    for (const auto& [key, value] : table) {
        // The key is tested before the value is converted: a nested table under a number key is
        // merely counted, while one under a text key throws from FormText. For {a = 1, [1] = {}}
        // the result is the single field a=1 and a count of 1.
        if (key.tag() != R::Any::Tag::String) {
            ++skipped;
            continue;
        }
        fields.emplace_back(std::string(key.AsString()), FormText(key.AsString(), value));
    }
    // One warning with the total, rather than one for each entry.
    if (skipped > 0)
        Engine::Debug::LogWarningFormat("HttpUtil.Post: {} entries of parameters have keys that are not text "
                                        "and are not sent",
                                        skipped);
    return fields;
}

// Returns a reference into the caller's optional, which must outlive its use. Only absence is
// refused; an empty text passes through. `where` puts the script's function name into the error.
const std::string& Url(const std::optional<std::string>& url, const char* where) {
    if (!url) throw std::invalid_argument(fmt::format("{}: url is absent", where));
    return *url;
}

// An optional time-out in ms: nil is none.
std::optional<std::int32_t> Timeout(const R::Any& timeout) {
    if (timeout.IsNone()) return std::nullopt;
    const bool number = timeout.tag() == R::Any::Tag::Number || timeout.tag() == R::Any::Tag::Integer;
    const double d = timeout.AsNumber();
    // The range is tested before the cast, as converting a double outside the int32 range is
    // undefined. 1500.0 gives 1500, 2.5 throws, and NaN throws because it is unequal to its own
    // truncation. Negative whole numbers pass on to HttpUtil::Get unchanged.
    if (!number || std::trunc(d) != d || d < std::numeric_limits<std::int32_t>::min() ||
        d > std::numeric_limits<std::int32_t>::max())
        throw std::invalid_argument("HttpUtil.Get: timeout must be nil or a whole number of milliseconds");
    return static_cast<std::int32_t>(d);
}

// The script overloads of Get all end here, so the checks and their messages are the same for each
// argument count. A nil user agent becomes an empty string; absent cookies stay absent, distinct
// from an empty sequence.
std::string Get(const std::optional<std::string>& url, const R::Any& timeout,
                const std::optional<std::string>& userAgent,
                const std::optional<std::vector<Cookie>>& cookies) {
    return HttpUtil::Get(Url(url, "HttpUtil.Get"), Timeout(timeout), userAgent.value_or(std::string()),
                         cookies);
}

// Both Post overloads end here. The fields are turned into text of their own before the call, so
// the request does not depend on the script's table afterwards. The callback may be empty.
void Post(const std::optional<std::string>& url, const ScriptPairs& parameters,
          std::function<void(const std::string&)> callback) {
    HttpUtil::Post(Url(url, "HttpUtil.Post"), FormFields(parameters), std::move(callback));
}

} // namespace

ENGINE_DECLARE(NetEvents) {
    using D = Events::NetDataEvent;
    // A packet without a body has no data (nil), unlike one with an empty body; hasData tells the same.
    R::Record<D>("Game.Events.NetDataEvent")
        .Constructor<>()
        .Method<&D::Clear>("Clear")
        .Property<&D::cmd>("cmd")
        .Property<&D::stamp>("stamp")
        .Property("data",
                  [](const D& e) -> std::optional<std::string> {
                      // The bytes are copied into a separate string, zeros included, so a script
                      // may keep the text after the handler returns and the record goes back to
                      // its pool.
                      if (!e.data()) return std::nullopt;
                      return std::string(e.data()->begin(), e.data()->end());
                  })
        .Property("hasData", [](const D& e) { return e.data().has_value(); })
        .Method("Init",
                [](D& e, std::int16_t cmd, std::int16_t stamp, std::vector<std::uint8_t> body) {
                    // The vector converts to a present Body even when it has no elements; this
                    // binding has no way to pass an absent one.
                    e.Init(cmd, stamp, std::move(body));
                },
                {"cmd", "stamp", "body"});

    using S = Events::NetStatusEvent;
    // The codes are bound to the static variables themselves, so a script's change is what the
    // client reads when it queues its next event. An absent message reads as empty text, and
    // assigning one, even an empty one, makes it present.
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
    // The client field is open to scripts, which is why NetManager's methods test it before use.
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
                    // NetManager::Send holds `length` against the string's size: for a string of 4
                    // bytes, 4 is accepted, while 5 or -1 throws.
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

// Optional arguments are spelled out as one overload per argument count; those left out are passed
// as {}, which the helpers above take as absent. Get with four arguments has two overloads, told
// apart by the type of cookies.
ENGINE_DECLARE(NetHttp) {
    R::Static<HttpUtil>("Game.HttpUtil")
        .StaticField<&HttpUtil::DefaultUserAgent>("DefaultUserAgent")
        // Every argument after url may be nil; the time-out is nil or a number.
        .Static("Get", [](const std::optional<std::string>& url) { return Get(url, {}, {}, {}); }, {"url"})
        .Static("Get",
                [](const std::optional<std::string>& url, const R::Any& timeout) {
                    return Get(url, timeout, {}, {});
                },
                {"url", "timeout"})
        .Static("Get",
                [](const std::optional<std::string>& url, const R::Any& timeout,
                   const std::optional<std::string>& userAgent) { return Get(url, timeout, userAgent, {}); },
                {"url", "timeout", "userAgent"})
        .Static("Get",
                [](const std::optional<std::string>& url, const R::Any& timeout,
                   const std::optional<std::string>& userAgent,
                   const std::vector<Cookie>& cookies) { return Get(url, timeout, userAgent, cookies); },
                {"url", "timeout", "userAgent", "cookies"})
        // Chosen only when cookies is no sequence: nil, or something that is an error.
        .Static("Get",
                [](const std::optional<std::string>& url, const R::Any& timeout,
                   const std::optional<std::string>& userAgent, const R::Any& cookies) {
                    // Without this test a wrong value, such as a plain string, would be dropped in
                    // silence and the request sent without its cookies.
                    if (!cookies.IsNone())
                        throw std::invalid_argument(
                            "HttpUtil.Get: cookies must be nil or a sequence of Cookie");
                    return Get(url, timeout, userAgent, {});
                },
                {"url", "timeout", "userAgent", "cookies"})
        .Static("Post",
                [](const std::optional<std::string>& url, const ScriptPairs& parameters) {
                    Post(url, parameters, {});
                },
                {"url", "parameters"})
        .Static("Post",
                [](const std::optional<std::string>& url, const ScriptPairs& parameters,
                   std::function<void(const std::string&)> callback) {
                    Post(url, parameters, std::move(callback));
                },
                {"url", "parameters", "callback"});

    R::Value<Cookie>("Game.Cookie")
        .Constructor<>()
        .Constructor([](std::string name, std::string value) {
            // domain and path keep the defaults of Cookie; a script sets them through the fields
            // below.
            Cookie cookie;
            cookie.name = std::move(name);
            cookie.value = std::move(value);
            return cookie;
        })
        .Field<&Cookie::name>("name")
        .Field<&Cookie::value>("value")
        .Field<&Cookie::domain>("domain")
        .Field<&Cookie::path>("path");

    R::Record<CertHandler>("Game.CertHandler")
        .Constructor<>()
        .Constructor<std::string>()
        .Field<&CertHandler::hostName>("hostName")
        .Method("ValidateCertificate",
                [](const CertHandler& c, std::string_view certificateData) {
                    // The certificate is viewed in place, so the span is good for this call only.
                    return c.ValidateCertificate(Bytes(certificateData));
                },
                {"certificateData"});
}

} // namespace Game
