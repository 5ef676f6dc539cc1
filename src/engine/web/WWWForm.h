#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Engine {

// Fields of an HTML form for a POST, in the order added; a name may come more than once. Text fields
// alone go URL-encoded (application/x-www-form-urlencoded); once a file's bytes are added the whole form
// goes as multipart/form-data, every part under a boundary that none of them contains.
class WWWForm {
public:
    // Throws std::invalid_argument for an empty name.
    void AddField(std::string_view name, std::string_view value);
    void AddField(std::string_view name, int value);
    // A file part: any bytes, a file name (default "file.dat") and a type (default
    // "application/octet-stream"). Throws std::invalid_argument for an empty name, or a type with a line
    // break.
    void AddBinaryData(std::string_view name, std::string_view bytes, std::string_view fileName = {},
                       std::string_view mimeType = {});
    // The body: "a=1&b=x%20y", or the multipart parts.
    std::string data() const;
    // With the boundary for a multipart form: `multipart/form-data; boundary="..."`.
    std::string contentType() const;
    bool multipart() const { return !_files.empty(); }
    const std::vector<std::pair<std::string, std::string>>& fields() const { return _fields; }

    // Every byte but letters, digits and "-._~" as %XX.
    static std::string Escape(std::string_view text);

private:
    struct File {
        std::string name, bytes, fileName, mimeType;
        std::size_t order; // place among the fields
    };
    std::string Boundary() const;
    std::vector<std::pair<std::string, std::string>> _fields;
    std::vector<File> _files;
};

} // namespace Engine
