#include "engine/web/WWWForm.h"

#include <stdexcept>

namespace Engine {

void WWWForm::AddField(std::string_view name, std::string_view value) {
    if (name.empty()) throw std::invalid_argument("WWWForm.AddField: fieldName is empty");
    _fields.emplace_back(std::string(name), std::string(value));
}

void WWWForm::AddField(std::string_view name, int value) {
    AddField(name, std::to_string(value));
}

std::string WWWForm::Escape(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
            c == '.' || c == '_' || c == '~') {
            out += ch;
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

std::string WWWForm::data() const {
    std::string out;
    for (const auto& [name, value] : _fields) {
        if (!out.empty()) out += '&';
        out += Escape(name) + "=" + Escape(value);
    }
    return out;
}

} // namespace Engine
