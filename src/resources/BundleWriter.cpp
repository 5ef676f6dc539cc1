/*
 * Builds bundle archives and the asset index, and puts both in place through the same
 * write-then-rename step. An archive is first built by libzip in its own temporary file, then read
 * back, prefixed and written as one string. The index goes from a sorted map to JSON to LZMA in
 * memory. Failures surface as exceptions, and an existing target stays untouched until the final
 * rename.
 */
#include "resources/BundleWriter.h"

#include "resources/Lzma.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <zip.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace Game::BundleWriter {

// Eighteen characters plus the terminating zero, which is why the writers pass a length of 18.
const char PREFIX[19] = "TANKPACK-BUNDLE-1\n";

namespace {

// The size check comes first because the subtraction would wrap for text shorter than the suffix.
// Case matters: "A.PNG" does not match ".png".
bool EndsWith(const std::string& text, std::string_view suffix) {
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The name stays in the target's folder, so the rename does not cross file systems. The process id
// separates processes, not threads, so one process must not write the same path twice at once.
std::string TempName(const std::string& path) {
    return fmt::format("{}.{}.tmp", path, ::getpid());
}

} // namespace

void WriteFileAtomically(const std::string& path, const std::string& bytes) {
    const std::string temp = TempName(path);
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out) throw std::runtime_error(fmt::format("{}: cannot create the file", temp));
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // Closing flushes the buffer, so a late write error, such as a full disk, shows up in the
        // check below.
        out.close();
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

void WriteArchive(const std::string& path, const std::vector<Entry>& entries) {
    const std::string zipPath = TempName(path) + ".zip";
    int error = 0;
    zip_t* archive = zip_open(zipPath.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive) {
        zip_error_t e;
        zip_error_init_with_code(&e, error);
        std::string why = zip_error_strerror(&e);
        zip_error_fini(&e);
        throw std::runtime_error(fmt::format("{}: {}", zipPath, why));
    }
    // Returns the exception for the caller to throw. `why` is already a copy, so libzip's message
    // outlives the discarded archive.
    auto fail = [&](const std::string& why) {
        zip_discard(archive);
        std::remove(zipPath.c_str());
        return std::runtime_error(fmt::format("{}: {}", path, why));
    };
    for (const Entry& entry : entries) {
        // libzip reads the buffer at zip_close; the entries outlive it.
        zip_source_t* source = zip_source_buffer(archive, entry.bytes.data(), entry.bytes.size(), 0);
        if (!source) throw fail(zip_strerror(archive));
        const zip_int64_t index = zip_file_add(archive, entry.name.c_str(), source, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            // A failed add leaves the source with the caller; after a successful one the archive
            // owns it.
            zip_source_free(source);
            throw fail(fmt::format("entry '{}': {}", entry.name, zip_strerror(archive)));
        }
        const bool store = EndsWith(entry.name, ".png") || EndsWith(entry.name, ".gc64.bytes");
        zip_set_file_compression(archive, static_cast<zip_uint64_t>(index),
                                 store ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0);
        zip_file_set_mtime(archive, static_cast<zip_uint64_t>(index), 315532800 + 86400, 0); // reproducible
    }
    if (entries.empty()) {
        // libzip writes no file for an empty archive; an empty ZIP is the end-of-directory record alone.
        zip_discard(archive);
        std::string bytes(PREFIX, 18);
        // Four signature bytes and 18 zeros make the 22-byte end record, so an empty archive file
        // is 40 bytes long.
        bytes += std::string("PK\x05\x06", 4) + std::string(18, '\0');
        WriteFileAtomically(path, bytes);
        return;
    }
    // A failed close leaves the archive open, so `fail` can still discard it; after success the
    // handle is gone.
    if (zip_close(archive) != 0) throw fail(zip_strerror(archive));
    std::ifstream in(zipPath, std::ios::binary);
    std::ostringstream zipBytes;
    zipBytes << in.rdbuf();
    in.close();
    std::remove(zipPath.c_str());
    // Offsets inside the ZIP count from its own start, so a reader has to drop the 18 bytes before
    // parsing.
    WriteFileAtomically(path, std::string(PREFIX, 18) + zipBytes.str());
}

std::string IndexJson(const std::map<std::string, AssetFileInfo>& infos) {
    // The ordered type keeps insertion order: bundle names as the map sorts them, then h, s, b, v.
    // An empty map gives "{}".
    nlohmann::ordered_json doc = nlohmann::ordered_json::object();
    for (const auto& [name, info] : infos)
        doc[name] = {{"h", info.h}, {"s", info.s}, {"b", info.b}, {"v", info.v}};
    return doc.dump();
}

void WriteIndex(const std::string& path, const std::map<std::string, AssetFileInfo>& infos) {
    WriteFileAtomically(path, Lzma::Compress(IndexJson(infos)));
}

} // namespace Game::BundleWriter
