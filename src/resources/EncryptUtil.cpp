/*
 * Forwards hashing, Base64 and digit checks to GameUtilFiles and TextCodec; it holds no state, and
 * exceptions from those calls reach the caller unchanged.
 */
#include "resources/EncryptUtil.h"

#include "resources/TextCodec.h"
#include "resources/GameUtilFiles.h"

namespace Game::Utilities {

std::string EncryptUtil::Encode(std::string_view message) {
    return GameUtilFiles::EncodeBase64(message, "utf-8");
}

std::string EncryptUtil::Decode(std::string_view message) {
    return GameUtilFiles::DecodeBase64(message, "utf-8");
}

bool EncryptUtil::IsNumeric(std::string_view str) {
    return TextCodec::IsNumeric(str);
}

// Gives the same digest as md5, since both forward to GameUtilFiles::md5.
std::string EncryptUtil::HashToMD5Hex(std::string_view sourceStr) {
    return GameUtilFiles::md5(sourceStr);
}

std::string EncryptUtil::md5(std::string_view source) {
    return GameUtilFiles::md5(source);
}

std::string EncryptUtil::md5file(const std::string& file) {
    return GameUtilFiles::md5file(file);
}

} // namespace Game::Utilities
