// A script's own seeded generator, and the saved state of the process-wide Random.
#include "engine/core/Random.h"
#include "engine/reflect/Declare.h"

namespace Engine {
namespace R = Reflect;

ENGINE_DECLARE(Rng) {
    // Random.state: opaque to scripts, saved and assigned back to replay a sequence.
    R::Value<Random::State>("Engine.RandomState").Constructor<>();
    R::Record<Rng>("Engine.Rng")
        .Constructor<int>()
        .Method("Next", [](Rng& r) { return r.Next(); })
        .Method("Next", [](Rng& r, int maxExclusive) { return r.Next(maxExclusive); }, {"maxExclusive"})
        .Method("Next", [](Rng& r, int min, int maxExclusive) { return r.Next(min, maxExclusive); },
                {"min", "maxExclusive"})
        .Method<&Rng::NextDouble>("NextDouble");
}

} // namespace Engine
