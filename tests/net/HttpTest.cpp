#include "NetTestSupport.h"

#include "engine/core/LogCapture.h"
#include "engine/lua/LuaFixture.h"
#include "net/CertHandler.h"
#include "net/HttpUtil.h"
#include "support/PlayerFixture.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace Game;

namespace {

// Answers each connection on 127.0.0.1 with a fixed response and keeps the requests it read.
class LocalHttpServer {
public:
    // With answer false the server reads requests but never replies, which is how a test brings
    // about a client time-out.
    explicit LocalHttpServer(std::string response, bool answer = true)
        : _response(std::move(response)), _answer(answer), _thread([this] { Serve(); }) {}
    // Serve looks at _stop between waits of about 20 ms, so an idle server ends soon. A request
    // still being read is finished or timed out first.
    ~LocalHttpServer() {
        _stop = true;
        _thread.join();
    }
    std::uint16_t port() const { return _port.port; }
    std::string url(const std::string& path = "/") const {
        return "http://127.0.0.1:" + std::to_string(port()) + path;
    }
    std::vector<std::string> requests() const {
        std::lock_guard lock(_mutex);
        return _requests;
    }

private:
    void Serve() {
        while (!_stop) {
            pollfd p{_port.fd, POLLIN, 0};
            if (::poll(&p, 1, 20) != 1) continue;
            const int fd = ::accept(_port.fd, nullptr, nullptr);
            if (fd < 0) continue;
            std::string request = ReadRequest(fd);
            {
                // The request is stored before the reply is sent, so a client that has its reply
                // will find the request in requests(). The tests that compare the count right
                // after a blocking Get depend on this order.
                std::lock_guard lock(_mutex);
                _requests.push_back(request);
            }
            if (_answer) {
                ::send(fd, _response.data(), _response.size(), MSG_NOSIGNAL);
            } else {
                // The connection stays open without a byte sent until the destructor sets _stop.
                // Closing it earlier would show the client a dropped connection instead of a
                // time-out.
                while (!_stop)
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            ::close(fd);
        }
    }
    // Reads until the headers and the announced body are in. If the peer closes, recv fails or
    // NetTest::kBound runs out, it returns what has arrived, so the result can be a partial
    // request.
    std::string ReadRequest(int fd) {
        std::string in;
        char buffer[4096];
        const auto until = std::chrono::steady_clock::now() + NetTest::kBound;
        while (std::chrono::steady_clock::now() < until) {
            const std::size_t end = in.find("\r\n\r\n");
            if (end != std::string::npos) {
                std::size_t length = 0;
                const std::size_t at = in.find("Content-Length: ");
                // 16 is the length of "Content-Length: ". For the body "a=1&b=x y" the number read
                // is 9, so with the blank line at offset 150 the request is complete at 150 + 4 +
                // 9 = 163 bytes. Without the header the length stays 0 and the request ends at its
                // blank line.
                if (at != std::string::npos) length = std::stoul(in.substr(at + 16));
                if (in.size() >= end + 4 + length) return in;
            }
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 20) != 1) continue;
            const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
            if (got <= 0) break;
            in.append(buffer, static_cast<std::size_t>(got));
        }
        return in;
    }

    std::string _response;
    bool _answer;
    NetTest::Port _port{true};
    std::atomic<bool> _stop{false};
    mutable std::mutex _mutex;
    std::vector<std::string> _requests;
    // Declared last, because members are initialised in declaration order and Serve uses the port,
    // the flag, the mutex and the list as soon as the thread starts.
    std::thread _thread;
};

// The length counts bytes, not characters: "hello \xC3\xA9" shows 7 characters but announces 8.
std::string Ok(const std::string& body) {
    return "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}

std::string BodyOf(const std::string& request) {
    const std::size_t end = request.find("\r\n\r\n");
    return end == std::string::npos ? std::string() : request.substr(end + 4);
}

// A self-signed certificate for 127.0.0.1 made for this run, and a TLS server that offers it.
class SelfSignedTlsServer {
public:
    SelfSignedTlsServer() {
        _key = EVP_EC_gen("P-256");
        _cert = X509_new();
        ASN1_INTEGER_set(X509_get_serialNumber(_cert), 1);
        // Valid from a minute ago until an hour ahead, so that the dates are not what gets the
        // certificate refused.
        X509_gmtime_adj(X509_getm_notBefore(_cert), -60);
        X509_gmtime_adj(X509_getm_notAfter(_cert), 3600);
        X509_set_pubkey(_cert, _key);
        X509_NAME* name = X509_get_subject_name(_cert);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
        // Issuer and subject are the same name and the signature uses the certificate's own key,
        // which makes it self-signed. Signing comes last because the signature covers the fields
        // set before it.
        X509_set_issuer_name(_cert, name);
        X509_sign(_cert, _key, EVP_sha256());
        _context = SSL_CTX_new(TLS_server_method());
        SSL_CTX_use_certificate(_context, _cert);
        SSL_CTX_use_PrivateKey(_context, _key);
        _thread = std::thread([this] { Serve(); });
    }
    ~SelfSignedTlsServer() {
        _stop = true;
        // The thread must end before the context is freed, since Serve makes an SSL object from it
        // for each connection.
        _thread.join();
        SSL_CTX_free(_context);
        X509_free(_cert);
        EVP_PKEY_free(_key);
    }
    std::uint16_t port() const { return _port.port; }
    std::vector<std::uint8_t> Der() const {
        // With a null pointer i2d_X509 allocates the buffer itself, and the caller has to release
        // it with OPENSSL_free.
        unsigned char* out = nullptr;
        const int n = i2d_X509(_cert, &out);
        std::vector<std::uint8_t> der(out, out + n);
        OPENSSL_free(out);
        return der;
    }
    int handshakes() const { return _handshakes; }

private:
    void Serve() {
        while (!_stop) {
            pollfd p{_port.fd, POLLIN, 0};
            if (::poll(&p, 1, 20) != 1) continue;
            const int fd = ::accept(_port.fd, nullptr, nullptr);
            if (fd < 0) continue;
            SSL* ssl = SSL_new(_context);
            SSL_set_fd(ssl, fd);
            // Counted before SSL_accept, so a handshake that the client breaks off over the
            // certificate counts too.
            ++_handshakes;
            if (SSL_accept(ssl) == 1) SSL_write(ssl, "HTTP/1.0 200 OK\r\n\r\nsecret", 25);
            SSL_free(ssl);
            ::close(fd);
        }
    }

    EVP_PKEY* _key = nullptr;
    X509* _cert = nullptr;
    SSL_CTX* _context = nullptr;
    NetTest::Port _port{true};
    std::atomic<bool> _stop{false};
    std::atomic<int> _handshakes{0};
    std::thread _thread;
};

} // namespace

TEST(HttpGetThreadTest, AnEmptyUrlIsAnArgumentErrorNamingIt) {
    try {
        HttpUtil::Get("");
        FAIL() << "accepted";
    } catch (const std::invalid_argument& e) {
        EXPECT_NE(std::string(e.what()).find("url"), std::string::npos);
    }
}

TEST(HttpGetThreadTest, SendsTheUserAgentAndExactlyTheGivenCookies) {
    LocalHttpServer server(Ok("hello \xC3\xA9"));
    struct Row {
        const char* what;
        std::string agent;
        std::optional<std::vector<Cookie>> cookies;
        std::string expectAgent;
        std::string expectCookie; // empty: no Cookie header
    } rows[] = {
        {"defaults", "", std::nullopt, HttpUtil::DefaultUserAgent, ""},
        {"own agent and cookies", "TankTest/1",
         std::vector<Cookie>{{"session", "abc", "", "/"}, {"lang", "fr", "", "/"}}, "TankTest/1",
         "Cookie: session=abc; lang=fr"},
        {"empty cookie list", "", std::vector<Cookie>{}, HttpUtil::DefaultUserAgent, ""},
    };
    // One server serves all rows and its list keeps growing, so seen tracks the expected total and
    // back() is the current row's request.
    std::size_t seen = 0;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(HttpUtil::Get(server.url("/get"), 5000, r.agent, r.cookies), "hello \xC3\xA9");
        const auto requests = server.requests();
        ASSERT_EQ(requests.size(), ++seen);
        const std::string& request = requests.back();
        EXPECT_EQ(request.rfind("GET /get HTTP/1.1\r\n", 0), 0u) << request;
        EXPECT_NE(request.find("User-Agent: " + r.expectAgent + "\r\n"), std::string::npos) << request;
        // The line end is part of the searched text, so an extra cookie after the last expected
        // one fails the check.
        if (r.expectCookie.empty())
            EXPECT_EQ(request.find("Cookie:"), std::string::npos) << request;
        else
            EXPECT_NE(request.find(r.expectCookie + "\r\n"), std::string::npos) << request;
    }
}

TEST(HttpGetThreadTest, ErrorStatusesAndTimeOutsRaise) {
    LocalHttpServer missing("HTTP/1.0 404 Not Found\r\nContent-Length: 4\r\n\r\nnope");
    EXPECT_THROW(HttpUtil::Get(missing.url()), std::runtime_error);
    // This server accepts and reads but stays silent, so only the 100 ms limit can end the call,
    // and the message has to name the host.
    LocalHttpServer silent("", false);
    try {
        HttpUtil::Get(silent.url(), 100);
        FAIL() << "no time-out";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("127.0.0.1"), std::string::npos) << e.what();
    }
    // Here the connection itself fails, which must raise the same type as a bad status or a
    // time-out.
    NetTest::Port closed(false);
    EXPECT_THROW(HttpUtil::Get("http://127.0.0.1:" + std::to_string(closed.port) + "/"), std::runtime_error);
}

TEST(HttpsThreadTest, ASelfSignedCertificateIsRejectedByGetAndByTheCertificateHandler) {
    SelfSignedTlsServer server;
    // The upper-case scheme must meet the same certificate check as the lower-case one.
    for (const char* scheme : {"https", "HTTPS"}) {
        SCOPED_TRACE(scheme);
        const std::string url = std::string(scheme) + "://127.0.0.1:" + std::to_string(server.port()) + "/";
        EXPECT_THROW(HttpUtil::Get(url, 5000), std::runtime_error);
    }
    EXPECT_GE(server.handshakes(),
              2); // the refusal came from the certificate, not from an unreachable server

    Engine::LogCapture log;
    // The handler now gets the same certificate directly, without a host and then with the host it
    // names: a matching name does not make up for missing trust.
    const std::vector<std::uint8_t> der = server.Der();
    EXPECT_FALSE(CertHandler().ValidateCertificate(der));
    EXPECT_FALSE(CertHandler("127.0.0.1").ValidateCertificate(der));
    // OpenSSL spells the reason with or without a hyphen depending on its release, so either form
    // will do.
    EXPECT_TRUE(log.Contains("self-signed", Engine::LogLevel::Warning) || log.Contains("self signed"));
    const std::vector<std::uint8_t> garbage = {1, 2, 3};
    EXPECT_FALSE(CertHandler().ValidateCertificate(garbage));
    EXPECT_FALSE(CertHandler().ValidateCertificate({}));
}

class HttpPostThreadTest : public PlayerFixture {};

TEST_F(HttpPostThreadTest, SendsTheFormBodyAsItIsAndHandsTheReplyOverOnALaterFrame) {
    LocalHttpServer server(Ok("posted"));
    struct Row {
        const char* what;
        std::vector<std::pair<std::string, std::string>> pairs;
        std::string body;
    } rows[] = {
        {"two pairs", {{"a", "1"}, {"b", "x y"}}, "a=1&b=x y"},
        {"no pairs", {}, ""},
        {"one pair, nothing encoded", {{"k&", "=v%"}}, "k&==v%"},
    };
    std::size_t seen = 0;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // FormBody joins the pairs in the given order and escapes nothing: the key "k&" with the
        // value "=v%" gives "k&==v%".
        EXPECT_EQ(HttpUtil::FormBody(r.pairs), r.body);
        std::vector<std::string> replies;
        auto operation = HttpUtil::Post(server.url("/post"), r.pairs,
                                        [&](const std::string& text) { replies.push_back(text); });
        EXPECT_TRUE(replies.empty()); // never within the call
        // Each round runs one frame, since the reply is handed over there. The callback must have
        // run by the time isDone turns true, as the replies are compared right after.
        ASSERT_TRUE(NetTest::WaitUntil([&] {
            player->RunFrame();
            return operation->isDone();
        }));
        EXPECT_EQ(replies, std::vector<std::string>{"posted"});
        const auto requests = server.requests();
        ASSERT_EQ(requests.size(), ++seen);
        EXPECT_EQ(requests.back().rfind("POST /post HTTP/1.1\r\n", 0), 0u);
        EXPECT_EQ(BodyOf(requests.back()), r.body);
    }
}

TEST_F(HttpPostThreadTest, FailuresAreLoggedAndTheCallbackGetsWhateverTextCame) {
    Engine::LogCapture log;
    LocalHttpServer failing("HTTP/1.0 500 Internal Server Error\r\nContent-Length: 6\r\n\r\nbroken");
    std::vector<std::string> replies;
    auto operation = HttpUtil::Post(failing.url(), {{"a", "1"}},
                                    [&](const std::string& text) { replies.push_back(text); });
    ASSERT_TRUE(NetTest::WaitUntil([&] {
        player->RunFrame();
        return operation->isDone();
    }));
    // A status of 500 counts as a failure, yet its body still goes to the callback as well as into
    // the error log.
    EXPECT_EQ(replies, std::vector<std::string>{"broken"});
    EXPECT_TRUE(log.Contains(":broken", Engine::LogLevel::Error));

    NetTest::Port closed(false);
    replies.clear();
    auto refused = HttpUtil::Post("http://127.0.0.1:" + std::to_string(closed.port) + "/", {},
                                  [&](const std::string& text) { replies.push_back(text); });
    ASSERT_TRUE(NetTest::WaitUntil([&] {
        player->RunFrame();
        return refused->isDone();
    }));
    EXPECT_TRUE(replies.empty()); // no text, so only the log tells
    // The capture spans both posts, so two errors are the least: one for the status 500 and one
    // for the refused connection.
    EXPECT_GE(log.Count(Engine::LogLevel::Error), 2);
}

// What the scripts pass: tables keyed by text, and nil for any optional argument.
class HttpScriptThreadTest : public LuaFixture {};

TEST_F(HttpScriptThreadTest, PostSendsTheTextKeyedPairsOfAScriptTableAndGetTakesNilForOptionalArguments) {
    LocalHttpServer server(Ok("answer"));
    Run("url = '" + server.url("/form") + "'");
    Engine::LogCapture log;
    struct PostRow {
        const char* code;
        // The expected text has its keys sorted, because a Lua table has no dependable order: n,
        // f, t must come out as f, n, t. Numbers and booleans become text, and the entry with the
        // number key 1 is left out with the warning checked below.
        const char* body;
        bool replies;
    } posts[] = {
        {"HttpUtil.Post(url, {a = '1', b = 'x y'}, function(t) reply = t end)", "a=1&b=x y", true},
        {"HttpUtil.Post(url, {n = 2, f = 1.5, t = true, [1] = 'not a field'})", "f=1.5&n=2&t=true", false},
        {"HttpUtil.Post(url, {}, nil)", "", false},
    };
    std::size_t seen = 0;
    for (const PostRow& r : posts) {
        SCOPED_TRACE(r.code);
        // Clearing reply first keeps an answer from an earlier row from satisfying the wait.
        Run("reply = nil " + std::string(r.code));
        ++seen;
        ASSERT_TRUE(NetTest::WaitUntil([&] {
            player->RunFrame();
            // Rows without a callback can only wait for the request to reach the server; the
            // others also wait until the script has its answer.
            return server.requests().size() == seen && (!r.replies || Bool("return reply ~= nil"));
        }));
        EXPECT_EQ(BodyOf(server.requests().back()), r.body);
        if (r.replies) {
            EXPECT_EQ(String("return reply"), "answer");
        }
    }
    EXPECT_TRUE(log.Contains("not text", Engine::LogLevel::Warning));

    struct GetRow {
        const char* code;
        const char* cookie; // empty: no Cookie header
    } gets[] = {
        {"return HttpUtil.Get(url, 3000, nil, {Cookie('s', 'v')})", "Cookie: s=v\r\n"},
        {"return HttpUtil.Get(url, nil, nil, nil)", ""},
        {"return HttpUtil.Get(url, 3000, nil)", ""},
        {"return HttpUtil.Get(url, nil)", ""},
    };
    for (const GetRow& r : gets) {
        SCOPED_TRACE(r.code);
        EXPECT_EQ(String(r.code), "answer");
        ++seen;
        const auto requests = server.requests();
        ASSERT_EQ(requests.size(), seen);
        EXPECT_NE(requests.back().find("User-Agent: " + HttpUtil::DefaultUserAgent + "\r\n"),
                  std::string::npos);
        if (*r.cookie) {
            EXPECT_NE(requests.back().find(r.cookie), std::string::npos) << requests.back();
        } else {
            EXPECT_EQ(requests.back().find("Cookie:"), std::string::npos) << requests.back();
        }
    }

    // Each message must name the argument at fault. For a bad value inside the table that is the
    // path "parameters.a", not just the table.
    struct ErrorRow {
        const char* code;
        const char* names;
    } errors[] = {
        {"HttpUtil.Get(nil)", "url"},
        {"HttpUtil.Get(nil, 3000, nil, nil)", "url"},
        {"HttpUtil.Post(nil, {a = '1'})", "url"},
        {"HttpUtil.Post('', {a = '1'}, nil)", "url"},
        {"HttpUtil.Get(url, 'soon')", "timeout"},
        {"HttpUtil.Get(url, 2.5)", "timeout"},
        {"HttpUtil.Get(url, 1000, nil, 'c')", "cookies"},
        {"HttpUtil.Post(url, {a = {}})", "parameters.a"},
    };
    for (const ErrorRow& r : errors) {
        SCOPED_TRACE(r.code);
        const std::string message = Error(r.code);
        EXPECT_NE(message.find(r.names), std::string::npos) << message;
    }
    // A frame runs before the count, so that the check also covers work a call might have put off
    // until then.
    player->RunFrame();
    EXPECT_EQ(server.requests().size(), seen); // none of them reached the network
}

TEST_F(HttpScriptThreadTest, AFailedGetNamesTheCallOnce) {
    NetTest::Port closed(false);
    const std::string url = "http://127.0.0.1:" + std::to_string(closed.port) + "/";
    const std::string message = Error("HttpUtil.Get('" + url + "', 3000)");
    // The message must open with the call and the address. The second search starts at position 1
    // to step over that mention, so it finds a prefix that was added twice.
    EXPECT_EQ(message.rfind("HttpUtil.Get: " + url + ": ", 0), 0u) << message;
    EXPECT_EQ(message.find("HttpUtil.Get", 1), std::string::npos) << message;
}

// A trusted root of this machine validates as itself; a host name OpenSSL cannot take (an embedded NUL)
// is a refusal, not a check that quietly skips the host.
TEST(CertHandlerTest, AHostNameWithANulIsRefusedNotIgnored) {
    // If the bundle cannot be opened the pointer is null, the loop does not run and the test is
    // skipped.
    std::unique_ptr<BIO, decltype(&BIO_free)> bundle(BIO_new_file(X509_get_default_cert_file(), "r"),
                                                     BIO_free);
    std::vector<std::uint8_t> root;
    Engine::LogCapture log;
    // Takes the first certificate in the bundle that the handler accepts and passes over refused
    // ones. Each read goes on where the last one stopped, and a null result ends the search.
    while (bundle && root.empty()) {
        X509* cert = PEM_read_bio_X509(bundle.get(), nullptr, nullptr, nullptr);
        if (!cert) break;
        unsigned char* der = nullptr;
        const int n = i2d_X509(cert, &der);
        X509_free(cert);
        if (n <= 0) continue;
        std::vector<std::uint8_t> bytes(der, der + n);
        OPENSSL_free(der);
        if (CertHandler().ValidateCertificate(bytes)) root = std::move(bytes);
    }
    if (root.empty()) GTEST_SKIP() << "no trusted root in " << X509_get_default_cert_file();
    EXPECT_TRUE(CertHandler().ValidateCertificate(root)); // the same verdict again
    // The explicit length is needed, as the string would otherwise stop at the NUL: 9 bytes of
    // "localhost", 1 NUL and 4 of "evil" make 14.
    EXPECT_FALSE(CertHandler(std::string("localhost\0evil", 14)).ValidateCertificate(root));
    // Plain "localhost" is refused for this root as well, so only the warning shows that the NUL
    // was the reason.
    EXPECT_TRUE(log.Contains("holds a NUL", Engine::LogLevel::Warning));
    EXPECT_FALSE(CertHandler("localhost").ValidateCertificate(root)); // a root is no certificate for a host
}
