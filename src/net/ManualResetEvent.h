#pragma once

namespace Game::Net {

// A signal that stays set until reset, on an eventfd so that a wait can watch a socket at the same time.
class ManualResetEvent {
public:
    ManualResetEvent();
    ~ManualResetEvent();
    ManualResetEvent(const ManualResetEvent&) = delete;
    ManualResetEvent& operator=(const ManualResetEvent&) = delete;

    void Set();
    void Reset();
    bool IsSet() const;
    // Waits at most `ms` milliseconds; true when set.
    bool Wait(int ms) const;
    // For poll(): readable while set.
    int fd() const { return _fd; }

private:
    int _fd;
};

} // namespace Game::Net
