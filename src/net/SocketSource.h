#pragma once

#include "net/TcpBuffer.h"

#include <cstddef>
#include <vector>

namespace Game::Net {

// A connected stream socket as the assembler's source, read in large pieces: one receive takes what the
// socket holds, up to the free end of the buffer, and the assembler cuts every whole packet out of it.
// The buffer grows only when one packet does not fit, up to a header and the largest body a receive holds.
class SocketSource : public ByteSource {
public:
    static constexpr std::size_t INITIAL_BUFFER = 256 * 1024;
    static constexpr std::size_t MOST_BUFFER = TcpBuffer::HEAD_SIZE + TcpBuffer::MAX_RECEIVE;

    explicit SocketSource(int fd);
    // One receive without blocking; the bytes it took (0 when none waited or the stream has ended). Throws
    // when the socket fails.
    std::size_t Fill();
    // Bytes received and not read yet.
    std::int64_t Available() override { return static_cast<std::int64_t>(_end - _begin); }
    void Read(std::uint8_t* out, std::size_t n) override;
    // The peer has shut down its side: nothing more will arrive after the bytes buffered.
    bool PeerClosed() const { return _closed; }
    // The last receive filled all the room there was: the socket may hold more now.
    bool MoreMayWait() const { return _filled; }

private:
    int _fd;
    std::vector<std::uint8_t> _buffer;
    std::size_t _begin = 0; // first unread byte
    std::size_t _end = 0;   // end of the received bytes
    bool _closed = false;
    bool _filled = false;
};

} // namespace Game::Net
