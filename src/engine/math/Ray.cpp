/*
 * Builds a ray's text from the ToString results of both vectors.
 */
#include "engine/math/Ray.h"

#include <string>

namespace Engine {

std::string Ray::ToString() const {
    return "Origin: " + origin.ToString() + ", Dir: " + direction.ToString();
}

} // namespace Engine
