#pragma once

#include <stdexcept>
#include <string>

namespace Engine {

// A prefab or scene document that does not load: names the document, the object path and the field.
class ObjectTreeError : public std::runtime_error {
public:
    ObjectTreeError(const std::string& document, const std::string& path, const std::string& field,
                    const std::string& problem);
    const std::string& document() const { return _document; }
    const std::string& path() const { return _path; }
    const std::string& field() const { return _field; }

private:
    std::string _document, _path, _field;
};

} // namespace Engine
