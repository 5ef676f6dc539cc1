// Certificate checks fed arbitrary bytes: DER certificates back to back, PEM blocks, chains, damaged ones.
// The first byte picks the host name the check asks for (none, one of a few, or one from the input). A
// verdict always comes, and the same data gets the same verdict again, from the same handler and a new one.
#include "engine/core/Debug.h"
#include "net/CertHandler.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Every refusal is a warning in the log: a run would write little else.
    Engine::Debug::SetMinimumLevel(Engine::LogLevel::Error);
    if (size < 1) return 0;
    static const char* const kHosts[] = {"", "localhost", "example.com", "*.example.com", "127.0.0.1"};
    std::span<const std::uint8_t> bytes(data + 1, size - 1);
    std::string host;
    if (data[0] < 200) {
        host = kHosts[data[0] % std::size(kHosts)];
    } else {
        const std::size_t n = std::min<std::size_t>(data[0] - 200, bytes.size());
        host.assign(reinterpret_cast<const char*>(bytes.data()), n);
        bytes = bytes.subspan(n);
    }
    const Game::CertHandler handler(host);
    const bool first = handler.ValidateCertificate(bytes);
    if (handler.ValidateCertificate(bytes) != first) std::abort();
    if (Game::CertHandler(host).ValidateCertificate(bytes) != first) std::abort();
    return 0;
}
