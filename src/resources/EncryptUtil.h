#pragma once

#include <string>
#include <string_view>

namespace Game::Utilities {

// Hashing and a plain Base64 text codec for the scripts.
class EncryptUtil {
public:
    EncryptUtil() = delete;

    // Base64 of the UTF-8 bytes.
    static std::string Encode(std::string_view message);
    // The UTF-8 text of the decoded bytes; throws std::invalid_argument for malformed Base64.
    static std::string Decode(std::string_view message);
    // False for empty text; true when every character is a Unicode decimal digit, letter number or other
    // number.
    static bool IsNumeric(std::string_view str);
    static std::string HashToMD5Hex(std::string_view sourceStr);
    static std::string md5(std::string_view source);
    // Throws std::runtime_error "md5file() fail, error:" + the reason.
    static std::string md5file(const std::string& file);
};

} // namespace Game::Utilities
