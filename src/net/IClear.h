#pragma once

namespace Game {

// A pooled object: Clear resets it to its empty state when it is handed back to its pool.
class IClear {
public:
    virtual ~IClear() = default;
    virtual void Clear() = 0;
};

} // namespace Game
