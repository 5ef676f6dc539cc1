#include "engine/web/WebRequest.h"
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
    explicit OneShotServer(std::string answer) {
        _fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::bind(_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        EXPECT_EQ(::listen(_fd, 1), 0);
        socklen_t len = sizeof addr;
        ::getsockname(_fd, reinterpret_cast<sockaddr*>(&addr), &len);
        port = ntohs(addr.sin_port);
        _thread = std::thread([this, answer = std::move(answer)] {
            const int client = ::accept(_fd, nullptr, nullptr);
            if (client < 0) return;
            char buffer[4096];
            std::string request;
            while (request.find("\r\n\r\n") == std::string::npos) {
                const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
                if (n <= 0) break;
                request.append(buffer, static_cast<std::size_t>(n));
            }
            ::send(client, answer.data(), answer.size(), 0);
            ::close(client);
        });
    }
    ~OneShotServer() {
        ::shutdown(_fd, SHUT_RDWR);
        _thread.join();
        ::close(_fd);
    }
    int port = 0;

private:
    int _fd = -1;
    std::thread _thread;
};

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

TEST_F(WebRequestTest, FileUrlsBlockingAndInALaterFrame) {
    const auto dir = UniqueTempDir("web");
    std::filesystem::create_directories(dir);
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
    for (const auto& f : failures) {
        SCOPED_TRACE(f.what);
        auto request = WebRequest::Get(f.url);
        request->Wait();
        EXPECT_TRUE(request->failed());
        EXPECT_THAT(request->error(), ::testing::HasSubstr(f.error));
        EXPECT_TRUE(request->bytes().empty());
    }
    EXPECT_EQ(WebRequest::FilePath("file:///a/b"), "/a/b");
    EXPECT_EQ(WebRequest::FilePath("file://localhost/a"), "/a");
    EXPECT_EQ(WebRequest::FilePath("http://x"), "");
}

TEST_F(WebRequestTest, HttpAnswersBlockingAndPolledPerFrame) {
    {
        OneShotServer server("HTTP/1.1 200 OK\r\nContent-Length: 5\r\nConnection: close\r\n\r\nhello");
        auto request = WebRequest::Get("http://127.0.0.1:" + std::to_string(server.port) + "/index");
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
        ASSERT_TRUE(request->isDone());
        EXPECT_TRUE(request->failed());
        EXPECT_EQ(request->responseCode(), 404);
        EXPECT_THAT(request->error(), ::testing::HasSubstr("404"));
    }
}

} // namespace
