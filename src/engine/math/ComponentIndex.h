#pragma once

#include <array>
#include <cstddef>
#include <stdexcept>
#include <string>

namespace Engine::detail {

// operator[] of the small value types: the index-th of their fields, or an error naming the type.
template <class T, std::size_t N>
T& ComponentAt(const std::array<T*, N>& fields, int index, const char* typeName) {
    if (index < 0 || static_cast<std::size_t>(index) >= N)
        throw std::out_of_range(std::string(typeName) + " index " + std::to_string(index) +
                                " is out of range (0.." + std::to_string(N - 1) + ")");
    return *fields[static_cast<std::size_t>(index)];
}

} // namespace Engine::detail
