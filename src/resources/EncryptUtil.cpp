/*
 * Forwards each call to GameUtil or TextCodec and keeps no state, so results and errors are those
 * of the functions called.
 */
#include "resources/EncryptUtil.h"

#include "resources/TextCodec.h"
#include "util/GameUtil.h"

namespace Game::Utilities {

std::string EncryptUtil::Encode(std::string_view message) {
    return GameUtil::EncodeBase64(message, "utf-8");
}

std::string EncryptUtil::Decode(std::string_view message) {
    return GameUtil::DecodeBase64(message, "utf-8");
}

bool EncryptUtil::IsNumeric(std::string_view str) {
    return TextCodec::IsNumeric(str);
}

// Gives the same result as md5 below, since both make the same call; change them together.
std::string EncryptUtil::HashToMD5Hex(std::string_view sourceStr) {
    return GameUtil::md5(sourceStr);
}

std::string EncryptUtil::md5(std::string_view source) {
    return GameUtil::md5(source);
}

std::string EncryptUtil::md5file(const std::string& file) {
    return GameUtil::md5file(file);
}

} // namespace Game::Utilities
