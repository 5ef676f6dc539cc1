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

void WWWForm::AddBinaryData(std::string_view name, std::string_view bytes, std::string_view fileName,
                            std::string_view mimeType) {
    if (name.empty()) throw std::invalid_argument("WWWForm.AddBinaryData: fieldName is empty");
    if (mimeType.find_first_of("\r\n") != std::string_view::npos)
        throw std::invalid_argument("WWWForm.AddBinaryData: mimeType of '" + std::string(name) +
                                    "' has a line break");
    _files.push_back(File{std::string(name), std::string(bytes),
                          fileName.empty() ? std::string("file.dat") : std::string(fileName),
                          mimeType.empty() ? std::string("application/octet-stream") : std::string(mimeType),
                          _fields.size() + _files.size()});
}

namespace {

// A name in a part's header: quotes and line breaks as the HTML form encoding writes them.
std::string Quoted(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"')
            out += "%22";
        else if (c == '\r')
            out += "%0D";
        else if (c == '\n')
            out += "%0A";
        else
            out += c;
    }
    return out + "\"";
}

} // namespace

std::string WWWForm::Boundary() const {
    // The first of a fixed series that no part contains, so the body never closes a part early and the
    // same form always gives the same body.
    for (unsigned n = 0;; ++n) {
        const std::string b = "tank-form-" + std::to_string(n);
        bool used = false;
        for (const auto& [name, value] : _fields)
            used = used || name.find(b) != std::string::npos || value.find(b) != std::string::npos;
        for (const File& f : _files)
            used = used || f.bytes.find(b) != std::string::npos || f.name.find(b) != std::string::npos ||
                   f.fileName.find(b) != std::string::npos;
        if (!used) return b;
    }
}

std::string WWWForm::contentType() const {
    if (!multipart()) return "application/x-www-form-urlencoded";
    return "multipart/form-data; boundary=\"" + Boundary() + "\"";
}

std::string WWWForm::data() const {
    if (multipart()) {
        const std::string boundary = Boundary();
        std::string out;
        std::size_t field = 0, file = 0;
        while (field < _fields.size() || file < _files.size()) {
            out += "--" + boundary + "\r\n";
            if (file < _files.size() && _files[file].order == field + file) {
                const File& f = _files[file++];
                out += "Content-Disposition: form-data; name=" + Quoted(f.name) +
                       "; filename=" + Quoted(f.fileName) + "\r\nContent-Type: " + f.mimeType + "\r\n\r\n" +
                       f.bytes;
            } else {
                const auto& [name, value] = _fields[field++];
                out += "Content-Disposition: form-data; name=" + Quoted(name) +
                       "\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n" + value;
            }
            out += "\r\n";
        }
        return out + "--" + boundary + "--\r\n";
    }
    std::string out;
    for (const auto& [name, value] : _fields) {
        if (!out.empty()) out += '&';
        out += Escape(name) + "=" + Escape(value);
    }
    return out;
}

} // namespace Engine
