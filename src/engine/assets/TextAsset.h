#pragma once

#include "engine/core/Object.h"

#include <string>

namespace Engine {

// The bytes of a .bytes, .txt, .json or .lua entry; `text` reads them as UTF-8.
class TextAsset final : public Object {
public:
    TextAsset(std::string name, std::string bytes) : Object(std::move(name)), _bytes(std::move(bytes)) {}

    const std::string& bytes() const { return _bytes; }
    // A leading UTF-8 byte-order mark is not part of the text.
    std::string text() const;

private:
    std::string _bytes;
};

} // namespace Engine
