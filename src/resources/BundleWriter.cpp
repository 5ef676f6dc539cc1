/*
 * Builds asset bundles and the asset index in memory and puts each on disk in one step. A bundle
 * is an 18-byte prefix followed by a ZIP that libzip writes to a memory source; the index is JSON
 * passed through Lzma. Both end in the same temp-and-rename write, so the content is complete
 * before the target path is touched. Failures in the archive and file steps surface as
 * std::runtime_error.
 */
#include "resources/BundleWriter.h"

#include "resources/Lzma.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <zip.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace Game::BundleWriter {

// 18 characters plus the terminator; only the 18 go into a bundle.
const char PREFIX[19] = "TANKPACK-BUNDLE-1\n";

namespace {

// The length check comes first because the subtraction would wrap for a text shorter than the
// suffix, and compare would then throw.
bool EndsWith(const std::string& text, std::string_view suffix) {
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The temp file sits beside the target, so the rename stays within one directory; the process id
// keeps two processes apart.
std::string TempName(const std::string& path) {
    return fmt::format("{}.{}.tmp", path, ::getpid());
}

} // namespace

// The rename replaces an existing target whole, so a reader finds either the old content or the
// new. Each failure after the temp file is created removes it.
void WriteFileAtomically(const std::string& path, const std::string& bytes) {
    const std::string temp = TempName(path);
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out) throw std::runtime_error(fmt::format("{}: cannot create the file", temp));
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.close();
        // Closing flushes the stream's buffer, so a full disk may show only here.
        if (!out) {
            std::remove(temp.c_str());
            throw std::runtime_error(fmt::format("{}: cannot write the file", temp));
        }
    }
    std::error_code ec;
    std::filesystem::rename(temp, path, ec);
    if (ec) {
        std::remove(temp.c_str());
        throw std::runtime_error(fmt::format("{}: {}", path, ec.message()));
    }
}

// ZIP offsets count from the end of the prefix, not from the start of the returned bytes.
std::string ArchiveBytes(const std::vector<Entry>& entries) {
    std::string bytes(PREFIX, 18);
    if (entries.empty()) {
        // libzip writes nothing for an empty archive; an empty ZIP is the end-of-directory record alone.
        bytes += std::string("PK\x05\x06", 4) + std::string(18, '\0');
        return bytes;
    }
    zip_error_t error;
    zip_error_init(&error);
    // The archive is written into a memory source that outlives zip_close.
    zip_source_t* memory = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (!memory) throw std::runtime_error(fmt::format("archive: {}", zip_error_strerror(&error)));
    // zip_close releases the archive's own reference; this extra one keeps the result readable,
    // and Held drops it.
    zip_source_keep(memory);
    struct Held {
        zip_source_t* source;
        ~Held() { zip_source_free(source); }
    } held{memory};
    zip_t* archive = zip_open_from_source(memory, ZIP_TRUNCATE, &error);
    if (!archive) throw std::runtime_error(fmt::format("archive: {}", zip_error_strerror(&error)));
    // The message is copied into a string before the discard frees the archive that owns it.
    auto fail = [&](const std::string& why) {
        zip_discard(archive);
        return std::runtime_error(fmt::format("archive: {}", why));
    };
    for (const Entry& entry : entries) {
        // libzip reads the buffer at zip_close; the entries outlive it.
        zip_source_t* source = zip_source_buffer(archive, entry.bytes.data(), entry.bytes.size(), 0);
        if (!source) throw fail(zip_strerror(archive));
        const zip_int64_t index = zip_file_add(archive, entry.name.c_str(), source, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            // libzip takes over the source only when the add succeeds.
            zip_source_free(source);
            throw fail(fmt::format("entry '{}': {}", entry.name, zip_strerror(archive)));
        }
        // The match is case-sensitive: "a.png" is stored, "a.PNG" deflated.
        const bool store = EndsWith(entry.name, ".png") || EndsWith(entry.name, ".gc64.bytes");
        zip_set_file_compression(archive, static_cast<zip_uint64_t>(index),
                                 store ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0);
        zip_file_set_mtime(archive, static_cast<zip_uint64_t>(index), 315532800 + 86400, 0); // reproducible
    }
    if (zip_close(archive) != 0) throw fail(zip_strerror(archive));
    if (zip_source_open(memory) != 0 || zip_source_seek(memory, 0, SEEK_END) != 0)
        throw std::runtime_error(fmt::format("archive: {}", zip_error_strerror(zip_source_error(memory))));
    const zip_int64_t size = zip_source_tell(memory);
    zip_source_seek(memory, 0, SEEK_SET);
    const std::size_t head = bytes.size();
    // A 500-byte ZIP gives 518 bytes, read in from offset 18. A negative size counts as 0 here and
    // throws below, once the source is closed.
    bytes.resize(head + static_cast<std::size_t>(size < 0 ? 0 : size));
    const zip_int64_t read =
        size > 0 ? zip_source_read(memory, bytes.data() + head, static_cast<zip_uint64_t>(size)) : 0;
    zip_source_close(memory);
    if (size < 0 || read != size)
        throw std::runtime_error(fmt::format("archive: {}", zip_error_strerror(zip_source_error(memory))));
    return bytes;
}

void WriteArchive(const std::string& path, const std::vector<Entry>& entries) {
    std::string bytes;
    try {
        bytes = ArchiveBytes(entries);
    } catch (const std::runtime_error& e) {
        throw std::runtime_error(fmt::format("{}: {}", path, e.what()));
    }
    WriteFileAtomically(path, bytes);
}

std::string IndexJson(const std::map<std::string, AssetFileInfo>& infos) {
    // Names come out in the map's sorted order, and an empty map gives "{}".
    nlohmann::ordered_json doc = nlohmann::ordered_json::object();
    for (const auto& [name, info] : infos)
        doc[name] = {{"h", info.h}, {"s", info.s}, {"b", info.b}, {"v", info.v}};
    return doc.dump();
}

void WriteIndex(const std::string& path, const std::map<std::string, AssetFileInfo>& infos) {
    WriteFileAtomically(path, Lzma::Compress(IndexJson(infos)));
}

} // namespace Game::BundleWriter
