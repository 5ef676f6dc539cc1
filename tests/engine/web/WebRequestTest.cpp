/*
 * Runs web requests against real files and a small local HTTP server, both from C++ and from Lua
 * scripts. A request is either waited for on the spot or sent and then finished by running frames,
 * and the tests check its bytes, response code and error afterwards. The server answers one
 * connection on its own thread and keeps the request it got, so a test can compare what was sent
 * with what the form says it holds. Reading that request joins the thread, so it has to come after
 * the client has connected.
 */
#include "engine/web/WebRequest.h"
#include "engine/lua/LuaFixture.h"
#include "engine/web/WWWForm.h"
#include "support/PlayerFixture.h"
#include "support/TempDir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

using Engine::WebRequest;

// One HTTP answer on 127.0.0.1, an ephemeral port, for one connection.
class OneShotServer {
public:
    // Listens before the constructor returns, so a client may connect at once: the connection
    // waits in the backlog until the thread accepts it.
    explicit OneShotServer(std::string answer) {
        _fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        // The port stays 0 from the zeroed struct, which lets the system pick a free one;
        // getsockname reads back which one it was.
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::bind(_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        EXPECT_EQ(::listen(_fd, 1), 0);
        socklen_t len = sizeof addr;
        ::getsockname(_fd, reinterpret_cast<sockaddr*>(&addr), &len);
        port = ntohs(addr.sin_port);
        // Started last, when `_fd` and `port` are set. The thread holds `this`, so the object must
        // stay where it is until the thread is joined.
        _thread = std::thread([this, answer = std::move(answer)] {
            const int client = ::accept(_fd, nullptr, nullptr);
            if (client < 0) return;
            char buffer[4096];
            std::string request;
            // TCP may deliver the request in pieces, so reading goes on until the blank line that
            // ends the headers, or until the client closes or an error occurs.
            while (request.find("\r\n\r\n") == std::string::npos) {
                const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
                if (n <= 0) break;
                request.append(buffer, static_cast<std::size_t>(n));
            }
            // A body as long as the request says.
            const std::size_t end = request.find("\r\n\r\n");
            const std::size_t length = request.find("Content-Length: ");
            // The header counts just when it stands before the blank line, not when the same text
            // turns up in a body. 16 is the length of "Content-Length: " and 4 that of the blank
            // line's "\r\n\r\n": with `end` at 120 and a length of 30, reading goes on up to 154
            // bytes.
            if (end != std::string::npos && length != std::string::npos && length < end) {
                const std::size_t want = end + 4 + std::stoul(request.substr(length + 16));
                while (request.size() < want) {
                    const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
                    if (n <= 0) break;
                    request.append(buffer, static_cast<std::size_t>(n));
                }
            }
            // Written before the answer goes out and read after the join in Received, so it needs
            // no lock.
            _received = request;
            ::send(client, answer.data(), answer.size(), 0);
            ::close(client);
        });
    }
    // The order matters. If no client came, the thread still sits in accept, and on Linux the
    // shutdown wakes it with an error so that the join can return. The descriptor is closed last,
    // when the thread no longer uses it.
    ~OneShotServer() {
        ::shutdown(_fd, SHUT_RDWR);
        if (_thread.joinable()) _thread.join();
        ::close(_fd);
    }
    // The request as it arrived, once the answer has gone.
    std::string Received() {
        // Blocks until a client has been served. A second call finds the thread already joined and
        // returns the same text.
        if (_thread.joinable()) _thread.join();
        return _received;
    }
    // In host byte order, ready to be put into a URL.
    int port = 0;

private:
    std::string _received;
    int _fd = -1;
    std::thread _thread;
};

// Binds to port 0 to have the system pick a free port, notes its number and gives it up again, so
// a connection to it is refused.
int ClosedPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd); // nothing listens there now
    return ntohs(addr.sin_port);
}

class WebRequestTest : public PlayerFixture {};
// The cases with a server thread, named so that the thread-sanitizer run picks them.
class WebRequestThreadTest : public PlayerFixture {};

TEST_F(WebRequestTest, FileUrlsBlockingAndInALaterFrame) {
    const auto dir = UniqueTempDir("web");
    std::filesystem::create_directories(dir);
    // The length of 3 is given because a plain C string would end at the zero byte and leave just
    // "a".
    std::ofstream(dir / "data.bin", std::ios::binary) << std::string("a\0b", 3);
    const std::string url = "file://" + (dir / "data.bin").string();

    auto blocking = WebRequest::Get(url);
    blocking->Wait();
    EXPECT_TRUE(blocking->isDone());
    EXPECT_FALSE(blocking->failed());
    EXPECT_EQ(blocking->bytes(), std::string("a\0b", 3));

    player->RunFrame();
    auto later = WebRequest::Get(url);
    bool called = false;
    later->OnCompleted([&](Engine::AsyncOperation&) { called = true; });
    // Send returns with the request unfinished, even for a local file; the next frame completes it
    // and calls the listener.
    later->Send();
    EXPECT_FALSE(later->isDone());
    player->RunFrame();
    EXPECT_TRUE(called);
    EXPECT_EQ(later->bytes().size(), 3u);

    const struct {
        const char* what;
        std::string url;
        const char* error;
    } failures[] = {
        {"missing file", "file://" + (dir / "missing").string(), "No such file or directory"},
        // A folder opens like a file; only reading it fails, which must not read as an empty file.
        {"folder", "file://" + dir.string(), "': is a folder"},
        {"unknown scheme", "gopher://x/y", "unsupported URL"},
        {"refused", "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/x", ""},
    };
    // Wait returns normally for a failed request: the failure is read from `failed()` and
    // `error()`, and no bytes are left behind.
    for (const auto& f : failures) {
        SCOPED_TRACE(f.what);
        auto request = WebRequest::Get(f.url);
        request->Wait();
        EXPECT_TRUE(request->failed());
        EXPECT_THAT(request->error(), ::testing::HasSubstr(f.error));
        EXPECT_TRUE(request->bytes().empty());
    }
    // The path keeps its leading slash, and a host of localhost is dropped.
    EXPECT_EQ(WebRequest::FilePath("file:///a/b"), "/a/b");
    EXPECT_EQ(WebRequest::FilePath("file://localhost/a"), "/a");
    EXPECT_EQ(WebRequest::FilePath("http://x"), "");
}

TEST_F(WebRequestThreadTest, HttpAnswersBlockingAndPolledPerFrame) {
    {
        OneShotServer server("HTTP/1.1 200 OK\r\nContent-Length: 5\r\nConnection: close\r\n\r\nhello");
        auto request = WebRequest::Get("http://127.0.0.1:" + std::to_string(server.port) + "/index");
        // Bounds Wait, which would otherwise block the test if the answer did not come.
        request->SetTimeout(10);
        request->Wait();
        EXPECT_FALSE(request->failed()) << request->error();
        EXPECT_EQ(request->text(), "hello");
        EXPECT_EQ(request->responseCode(), 200);
    }
    {
        OneShotServer server("HTTP/1.1 404 Not Found\r\nContent-Length: 4\r\nConnection: close\r\n\r\nnope");
        auto request = WebRequest::Get("http://127.0.0.1:" + std::to_string(server.port) + "/gone");
        request->SetTimeout(10);
        request->Send();
        // Polled once a frame; the wait is bounded by the transfer's own time-out.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!request->isDone() && std::chrono::steady_clock::now() < until)
            player->RunFrame();
        // Stops the test if the loop ran out of time, as the checks below need a finished request.
        ASSERT_TRUE(request->isDone());
        // The transfer itself went through, but a 404 still counts as a failure, and the response
        // code stays readable beside the error.
        EXPECT_TRUE(request->failed());
        EXPECT_EQ(request->responseCode(), 404);
        EXPECT_THAT(request->error(), ::testing::HasSubstr("404"));
    }
}

TEST_F(WebRequestThreadTest, APostSendsTheFormURLEncoded) {
    Engine::WWWForm form;
    form.AddField("name", "tank one");
    form.AddField("score", 42);
    form.AddField("sym", "a&b=c/é");
    // A space becomes %20 and not a plus sign. The separators inside a value are escaped so that
    // they cannot split the field, and é goes out as its two UTF-8 bytes, C3 A9.
    EXPECT_EQ(form.data(), "name=tank%20one&score=42&sym=a%26b%3Dc%2F%C3%A9");
    EXPECT_THROW(form.AddField("", "x"), std::invalid_argument);
    OneShotServer server("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
    auto post = WebRequest::Post("http://127.0.0.1:" + std::to_string(server.port) + "/submit", form);
    post->Wait();
    EXPECT_FALSE(post->failed()) << post->error();
    EXPECT_EQ(post->bytes(), "ok");
    const std::string request = server.Received();
    // Searching backwards from position 0 can match just at the start, so this is a test for a
    // prefix.
    EXPECT_EQ(request.rfind("POST /submit HTTP/1.1\r\n", 0), 0u) << request;
    EXPECT_THAT(request, ::testing::HasSubstr("Content-Type: application/x-www-form-urlencoded\r\n"));
    EXPECT_THAT(request, ::testing::EndsWith("\r\n\r\n" + form.data()));
    // The error comes from the request, not from an exception at the call to Post.
    auto toFile = WebRequest::Post("file:///tmp/x", form);
    toFile->Wait();
    EXPECT_THAT(toFile->error(), ::testing::HasSubstr("POST needs an http:// or https:// URL"));
}

// The boundary carries a number that goes up when a part already holds the marker. The second
// row's bytes contain "--tank-form-0", so the form moves on to "tank-form-1"; otherwise a reader
// would end that part in the middle.
TEST_F(WebRequestThreadTest, AFormWithAFileGoesMultipartUnderABoundaryNoPartContains) {
    struct Row {
        const char* name;
        std::string bytes;
        const char* boundary;
    };
    const Row rows[] = {
        {"plain bytes", std::string("PNG\0\r\n\x01", 7), "tank-form-0"},
        {"bytes that hold the first boundary", "x--tank-form-0y", "tank-form-1"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Engine::WWWForm form;
        // The quote in this value stays as it is in the body, whereas quotes in names are escaped,
        // as the form `quoted` shows below.
        form.AddField("user", "a\"b");
        form.AddBinaryData("shot", r.bytes, "shot.png", "image/png");
        form.AddField("n", 7);
        // Without a file name and type the part gets "file.dat" and application/octet-stream.
        form.AddBinaryData("log", "line");
        const std::string b = r.boundary;
        EXPECT_EQ(form.contentType(), "multipart/form-data; boundary=\"" + b + "\"");
        // The whole body is compared byte for byte: parts in the order they were added, with "--"
        // and the boundary before each and a further "--" after the last one.
        EXPECT_EQ(form.data(),
                  "--" + b +
                      "\r\nContent-Disposition: form-data; name=\"user\"\r\nContent-Type: text/plain; "
                      "charset=utf-8\r\n\r\na\"b\r\n--" +
                      b +
                      "\r\nContent-Disposition: form-data; name=\"shot\"; filename=\"shot.png\"\r\n"
                      "Content-Type: image/png\r\n\r\n" +
                      r.bytes + "\r\n--" + b +
                      "\r\nContent-Disposition: form-data; name=\"n\"\r\nContent-Type: text/plain; "
                      "charset=utf-8\r\n\r\n7\r\n--" +
                      b +
                      "\r\nContent-Disposition: form-data; name=\"log\"; filename=\"file.dat\"\r\n"
                      "Content-Type: application/octet-stream\r\n\r\nline\r\n--" +
                      b + "--\r\n");
    }
    // A quote or line break in a name would end the quoted text or the header line, so they are
    // written as %22, %0D and %0A.
    Engine::WWWForm quoted;
    quoted.AddBinaryData("f\"x", "", "a\r\nb.txt");
    EXPECT_THAT(quoted.data(), ::testing::HasSubstr("name=\"f%22x\"; filename=\"a%0D%0Ab.txt\"\r\n"));
    EXPECT_THROW(quoted.AddBinaryData("", "x"), std::invalid_argument);
    // A line break in the content type is refused instead of escaped.
    EXPECT_THROW(quoted.AddBinaryData("f", "x", "f", "text/plain\r\nX-Evil: 1"), std::invalid_argument);

    // The bytes arrive whole, zero bytes included, with the boundary the header names.
    Engine::WWWForm form;
    form.AddBinaryData("shot", std::string("\0\xff\0", 3));
    OneShotServer server("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
    auto post = WebRequest::Post("http://127.0.0.1:" + std::to_string(server.port) + "/upload", form);
    post->Wait();
    EXPECT_FALSE(post->failed()) << post->error();
    const std::string request = server.Received();
    EXPECT_THAT(request,
                ::testing::HasSubstr("Content-Type: multipart/form-data; boundary=\"tank-form-0\"\r\n"));
    EXPECT_THAT(request, ::testing::EndsWith("\r\n\r\n" + form.data()));
}

class WebScriptTest : public LuaFixture {};

TEST_F(WebScriptTest, AScriptGetsAFileThroughItsDownloadHandler) {
    const auto dir = UniqueTempDir("webscript");
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "page.txt") << "hello";
    // `r` is a global, so the later script calls look at the same request.
    Run("r = UnityWebRequest.Get('file://" + (dir / "page.txt").string() +
        "') r.timeout = 5 r:SendWebRequest()");
    EXPECT_FALSE(Bool("return r.isDone"));
    player->RunFrame();
    EXPECT_EQ(
        String("return tostring(r.isDone) .. ' ' .. r.downloadHandler.text .. ' [' .. r.error .. '] ' .. "
               "r.method .. ' ' .. r.timeout"),
        "true hello [] GET 5");
    // A missing file is reported to the script through the request's fields; sending it raises no
    // Lua error.
    Run("bad = UnityWebRequest.Get('file://" + (dir / "none").string() + "') bad:SendWebRequest()");
    player->RunFrame();
    EXPECT_TRUE(Bool(
        "return bad.isDone and bad.isNetworkError and bad.error ~= '' and bad.downloadHandler.text == ''"));
    EXPECT_NE(Error("r.timeout = -1").find("-1 seconds is negative"), std::string::npos);
    EXPECT_EQ(String("local f = WWWForm() f:AddField('a', 'b c') f:AddField('n', 3) return f.data"),
              "a=b%20c&n=3");
    // The doubled backslash leaves `\0` for Lua to turn into a zero byte. `#f.data` counts bytes,
    // so it matches the C++ form's size just if that byte came through and nothing was cut off
    // after it.
    EXPECT_EQ(String("local f = WWWForm() f:AddField('a', 'b') f:AddBinaryData('z', 'q\\0r', 'z.bin', 'x/y') "
                     "return f.contentType .. '|' .. #f.data"),
              "multipart/form-data; boundary=\"tank-form-0\"|" + std::to_string([] {
                  // The same form built directly in C++, so the expected size need not be counted
                  // by hand.
                  Engine::WWWForm f;
                  f.AddField("a", "b");
                  f.AddBinaryData("z", std::string("q\0r", 3), "z.bin", "x/y");
                  return f.data().size();
              }()));
    std::filesystem::remove_all(dir);
}

} // namespace
