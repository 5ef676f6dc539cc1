#pragma once

#include <stdexcept>

namespace Engine {

// Something a component needs (a shader, a camera) is not there.
class MissingReferenceException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace Engine
