#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Engine {

// Fields of an HTML form for a POST, sent URL-encoded (application/x-www-form-urlencoded) in the order
// added; a name may come more than once.
class WWWForm {
public:
    // Throws std::invalid_argument for an empty name.
    void AddField(std::string_view name, std::string_view value);
    void AddField(std::string_view name, int value);
    // "a=1&b=x%20y".
    std::string data() const;
    std::string contentType() const { return "application/x-www-form-urlencoded"; }
    const std::vector<std::pair<std::string, std::string>>& fields() const { return _fields; }

    // Every byte but letters, digits and "-._~" as %XX.
    static std::string Escape(std::string_view text);

private:
    std::vector<std::pair<std::string, std::string>> _fields;
};

} // namespace Engine
