#pragma once

#include <cstdint>

namespace Engine::RasterFont {

// The five rows of a 3 by 5 glyph, top first, three bits each (4 is the left column); a character the
// font lacks gets a small box. Lower-case letters share the capitals.
const std::uint8_t* Glyph(char c);

} // namespace Engine::RasterFont
