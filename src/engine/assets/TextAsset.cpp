/*
 * Hands out text as a copy, dropping a leading three-byte UTF-8 mark.
 */
#include "engine/assets/TextAsset.h"

namespace Engine {

std::string TextAsset::text() const {
    if (_bytes.size() >= 3 && _bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) return _bytes.substr(3);
    return _bytes;
}

} // namespace Engine
