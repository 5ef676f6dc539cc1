// HttpUtil.Get against a local server that answers with bytes from the input. The first byte picks how:
// - 0: a well-formed 200 response carrying the rest as its body, with a Content-Length, chunked (chunk
//   sizes from the body's own bytes) or closed by the server; Get returns exactly that body;
// - 1: the same body under an error status (400..599): Get throws std::runtime_error;
// - else: the rest as the whole raw response, then the server closes: Get returns some text or throws
//   std::runtime_error, within its time-out.
#include "net/HttpUtil.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

// Accepts one connection at a time, reads the request head, writes the response and closes.
class OneShotServer {
public:
    OneShotServer() {
        _listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (_listener < 0 || ::bind(_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(_listener, 8) != 0 ||
            ::getsockname(_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            std::abort();
        _port = ntohs(address.sin_port);
        std::thread([this] { Serve(); }).detach();
    }

    std::uint16_t port() const { return _port; }
    void SetResponse(std::string response) {
        std::lock_guard lock(_mutex);
        _response = std::move(response);
    }

private:
    void Serve() {
        for (;;) {
            const int fd = ::accept4(_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            timeval wait{2, 0}; // a client that sends nothing does not hold the server
            ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
            std::string request;
            char chunk[4096];
            while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
                const ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
                if (got <= 0) break;
                request.append(chunk, static_cast<std::size_t>(got));
            }
            std::string response;
            {
                std::lock_guard lock(_mutex);
                response = _response;
            }
            std::size_t at = 0;
            while (at < response.size()) {
                const ssize_t sent = ::send(fd, response.data() + at, response.size() - at, MSG_NOSIGNAL);
                if (sent <= 0) break;
                at += static_cast<std::size_t>(sent);
            }
            ::shutdown(fd, SHUT_WR);
            // Drains what the client still sends, so the close is not a reset that cuts the response.
            while (::recv(fd, chunk, sizeof chunk, 0) > 0) {
            }
            ::close(fd);
        }
    }

    int _listener = -1;
    std::uint16_t _port = 0;
    std::mutex _mutex;
    std::string _response;
};

std::string Chunked(const std::string& body) {
    std::string out;
    std::size_t at = 0;
    while (at < body.size()) {
        const std::size_t n =
            std::min<std::size_t>(1 + static_cast<unsigned char>(body[at]) % 64, body.size() - at);
        char size[16];
        std::snprintf(size, sizeof size, "%zx\r\n", n);
        out += size;
        out.append(body, at, n);
        out += "\r\n";
        at += n;
    }
    return out + "0\r\n\r\n";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static OneShotServer server;
    if (size < 2) return 0;
    const std::string body(reinterpret_cast<const char*>(data + 2), size - 2);
    const std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + "/fuzz";
    const std::uint8_t mode = data[0] % 3;
    if (mode == 2) {
        server.SetResponse(body);
        try {
            Game::HttpUtil::Get(url, 3000);
        } catch (const std::runtime_error&) {
        }
        return 0;
    }
    const int status = mode == 0 ? 200 : 400 + data[1] % 200;
    std::string head =
        "HTTP/1.1 " + std::to_string(status) + " Fuzz\r\nContent-Type: application/octet-stream\r\n";
    std::string response;
    switch (data[1] % 3) {
    case 0:
        response = head + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
        break;
    case 1:
        response = head + "Transfer-Encoding: chunked\r\n\r\n" + Chunked(body);
        break;
    default:
        response = head + "Connection: close\r\n\r\n" + body;
        break;
    }
    server.SetResponse(response);
    if (mode == 0) {
        if (Game::HttpUtil::Get(url, 3000) != body) std::abort();
        return 0;
    }
    try {
        Game::HttpUtil::Get(url, 3000);
    } catch (const std::runtime_error&) {
        return 0;
    }
    std::abort();
}
