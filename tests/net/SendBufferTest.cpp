#include "net/SendBuffer.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

using Game::Net::SendBuffer;
using namespace std::chrono_literals;

namespace {

// Two connected stream sockets with small buffers; the test plays the peer that reads, or does not.
class SendBufferTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
        const int size = 4096;
        ::setsockopt(fds[0], SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
        ::setsockopt(fds[1], SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    }
    void TearDown() override {
        for (int fd : fds)
            if (fd >= 0) ::close(fd);
    }
    // Everything the peer can read now.
    std::vector<std::uint8_t> Drain() {
        std::vector<std::uint8_t> out;
        std::uint8_t chunk[65536];
        for (;;) {
            const ssize_t n = ::recv(fds[1], chunk, sizeof chunk, MSG_DONTWAIT);
            if (n <= 0) return out;
            out.insert(out.end(), chunk, chunk + n);
        }
    }
    // Packets of `size` bytes, each filled with its number, written until at least `keep` bytes wait.
    std::vector<std::uint8_t> FillUntilKept(SendBuffer& buffer, std::size_t size,
                                            SendBuffer::Clock::time_point now, std::size_t keep = 1) {
        std::vector<std::uint8_t> written;
        for (std::uint8_t i = 0; buffer.size() < keep; ++i) {
            const std::vector<std::uint8_t> packet(size, i);
            buffer.Write(fds[0], packet, now);
            written.insert(written.end(), packet.begin(), packet.end());
        }
        return written;
    }

    int fds[2] = {-1, -1};
    const SendBuffer::Clock::time_point t0 = SendBuffer::Clock::now();
};

} // namespace

TEST_F(SendBufferTest, KeepsWhatTheSocketRefusesAndHandsItOverInOrderAsThePeerReads) {
    SendBuffer buffer;
    std::vector<std::uint8_t> written = FillUntilKept(buffer, 1000, t0);
    const std::vector<std::uint8_t> late(300, 0xEE); // behind the kept bytes, never around them
    buffer.Write(fds[0], late, t0);
    written.insert(written.end(), late.begin(), late.end());
    std::vector<std::uint8_t> received;
    for (int round = 0; round < 10000 && !buffer.empty(); ++round) {
        const auto got = Drain();
        received.insert(received.end(), got.begin(), got.end());
        buffer.Flush(fds[0], t0 + 1ms * round); // each round takes some: never a stall
    }
    ASSERT_TRUE(buffer.empty());
    const auto rest = Drain();
    received.insert(received.end(), rest.begin(), rest.end());
    EXPECT_EQ(received, written);
}

TEST_F(SendBufferTest, APeerThatTakesNothingForTheStallTimeIsAnError) {
    SendBuffer buffer;
    buffer.SetLimits({1u << 20, 500ms});
    FillUntilKept(buffer, 1000, t0, 200000); // far more than one read of the peer frees
    EXPECT_NO_THROW(buffer.Flush(fds[0], t0 + 499ms));
    // Reading resets the count: the stall is measured from the last byte taken.
    Drain();
    buffer.Flush(fds[0], t0 + 499ms);
    ASSERT_FALSE(buffer.empty());
    EXPECT_NO_THROW(buffer.Flush(fds[0], t0 + 998ms));
    try {
        buffer.Flush(fds[0], t0 + 999ms);
        FAIL() << "no stall";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find(SendBuffer::STALL_SETTING), std::string::npos) << e.what();
    }
}

TEST_F(SendBufferTest, APacketWhoseRestWouldPassTheLimitIsRefusedWhole) {
    SendBuffer buffer;
    buffer.SetLimits({5000, 10s});
    FillUntilKept(buffer, 1000, t0);
    const std::size_t kept = buffer.size();
    const std::vector<std::uint8_t> fits(5000 - kept, 1), over(1, 2);
    buffer.Write(fds[0], fits, t0);
    EXPECT_EQ(buffer.size(), 5000u);
    try {
        buffer.Write(fds[0], over, t0);
        FAIL() << "accepted past the limit";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("send buffer full"), std::string::npos) << e.what();
    }
    EXPECT_EQ(buffer.size(), 5000u);
    ::close(fds[1]);
    fds[1] = -1;
    EXPECT_THROW(buffer.Flush(fds[0], t0), std::runtime_error); // a failing socket, not a stall
}

TEST_F(SendBufferTest, SendersQueueBehindWhatTheWriterTookAndOnlyTheFirstIntoAnEmptyQueueWakesIt) {
    SendBuffer buffer;
    buffer.SetLimits({6000, 10s});
    const std::vector<std::uint8_t> head = {9, 9}, a(1000, 1), b(1000, 2), c(1000, 3);
    EXPECT_TRUE(buffer.Queue(head, a, t0));  // into an empty queue: the writer must look
    EXPECT_FALSE(buffer.Queue(head, b, t0)); // behind it: the same write takes it
    ASSERT_TRUE(buffer.TakeQueued());
    EXPECT_TRUE(buffer.Queue(head, c, t0)); // the queue is empty again once the writer took it
    EXPECT_EQ(buffer.size(), 3u * 1002u);   // the limit counts what is taken and what is queued
    EXPECT_THROW(buffer.Queue(head, std::vector<std::uint8_t>(6000 - 3 * 1002 - 1, 4), t0),
                 std::runtime_error);
    EXPECT_EQ(buffer.size(), 3u * 1002u);

    // The writer finishes what it took before it takes the queue: the bytes leave in the order queued.
    std::vector<std::uint8_t> received;
    for (int round = 0; round < 1000 && !buffer.empty(); ++round) {
        if (buffer.TakeQueued()) buffer.WriteTaken(fds[0], t0 + 1ms * round);
        const auto got = Drain();
        received.insert(received.end(), got.begin(), got.end());
    }
    ASSERT_TRUE(buffer.empty());
    std::vector<std::uint8_t> expected;
    for (const auto* body : {&a, &b, &c}) {
        expected.insert(expected.end(), head.begin(), head.end());
        expected.insert(expected.end(), body->begin(), body->end());
    }
    EXPECT_EQ(received, expected);
    EXPECT_FALSE(buffer.TakeQueued());
}
