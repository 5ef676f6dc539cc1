#pragma once

#include "net/TcpBuffer.h"

namespace Game::Net {

// A connected stream socket as the assembler's source: the readable count comes from FIONREAD.
class SocketSource : public ByteSource {
public:
    explicit SocketSource(int fd) : _fd(fd) {}
    std::int64_t Available() override;
    // Throws when the peer has closed or the socket fails.
    void Read(std::uint8_t* out, std::size_t n) override;
    // The peer has shut down its side or the socket has failed: nothing more will arrive. The readable
    // count alone cannot tell, since it is 0 both when nothing came yet and after the end of the stream.
    bool PeerClosed() const;

private:
    int _fd;
};

} // namespace Game::Net
