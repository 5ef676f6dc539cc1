// The packet assembler fed arbitrary bytes in chunks of arbitrary sizes.
#include "net/TcpBuffer.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <stdexcept>

namespace {

struct Sink : Game::Net::IPacketSink {
    Game::Net::TcpBuffer* buffer = nullptr;
    void EnqueueEvent(std::int16_t, std::int16_t, Game::Events::NetDataEvent::Body body) override {
        if (!body) return;
        // A delivered body is never empty, never larger than a receive or an inflated body may be.
        if (body->empty()) std::abort();
        const std::size_t limit = buffer->Compressed
                                      ? Game::Net::TcpBuffer::MAX_INFLATED
                                      : static_cast<std::size_t>(Game::Net::TcpBuffer::MAX_RECEIVE);
        if (body->size() > limit) std::abort();
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    // The first byte picks the chunk size, so headers and bodies arrive split in every way.
    const std::size_t chunk = (data[0] % 32) + 1;
    Sink sink;
    Game::Net::TcpBuffer buffer(sink, Game::Net::KeyModulus(65521));
    sink.buffer = &buffer;
    Game::Net::MemorySource source;
    try {
        for (std::size_t at = 1; at < size; at += chunk) {
            const std::size_t n = at + chunk <= size ? chunk : size - at;
            source.Append(std::span<const std::uint8_t>(data + at, n));
            buffer.TryGetSocketData(source);
            if (buffer.packSize != -1 && buffer.body_size > Game::Net::TcpBuffer::MAX_RECEIVE) std::abort();
        }
    } catch (const std::runtime_error&) {
        // Protocol errors: an impossible length, a damaged or oversized compressed body.
    }
    return 0;
}
