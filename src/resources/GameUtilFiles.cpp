// The asset-file, hashing and codec block of GameUtil.
#include "resources/GameUtilFiles.h"

#include "engine/app/Application.h"
#include "engine/assets/FileBytes.h"
#include "engine/core/Debug.h"
#include "resources/AssetBundleInfo.h"
#include "resources/Lzma.h"
#include "resources/TextCodec.h"
#include "shell/AppConst.h"

#include <fmt/format.h>
#include <openssl/evp.h>

#include <charconv>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <optional>

namespace Game {

namespace {

namespace fs = std::filesystem;

// Errors name the operation as scripts know it (GameUtil.X), so the script binding adds no second prefix;
// a null `op` leaves the naming to the caller.
std::string ReadWholeFile(const std::string& path, const char* op) {
    std::string why;
    std::optional<std::string> bytes = Engine::FileBytes::TryRead(path, why);
    if (!bytes)
        throw std::runtime_error(op ? fmt::format("{}: cannot read '{}': {}", op, path, why)
                                    : fmt::format("cannot read '{}': {}", path, why));
    // The move is needed: `*bytes` refers into the optional, so a plain return would copy the
    // whole file.
    return std::move(*bytes);
}

// Replaces the content in place: the old bytes are gone once the open succeeds, so the LZMA
// callers finish packing or unpacking before they call. Binary mode stops platforms that translate
// line ends from changing the bytes.
void WriteWholeFile(const std::string& path, std::string_view data, const char* op) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error(fmt::format("{}: cannot create '{}'", op, path));
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
    // Closing flushes what is still buffered, so a write that fails late, such as on a full disk,
    // shows in the stream state tested next.
    out.close();
    if (!out) throw std::runtime_error(fmt::format("{}: cannot write '{}'", op, path));
}

std::string Md5Hex(std::string_view bytes) {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_md5(), nullptr) != 1 ||
        EVP_DigestUpdate(ctx.get(), bytes.data(), bytes.size()) != 1 ||
        EVP_DigestFinal_ex(ctx.get(), digest, &length) != 1)
        throw std::runtime_error("MD5 digest failed");
    static constexpr char HEX[] = "0123456789abcdef";
    std::string text;
    for (unsigned int i = 0; i < length; ++i) {
        // High four bits first: the byte 0x3A becomes "3a", and MD5's 16 bytes give 32 digits.
        text += HEX[digest[i] >> 4];
        text += HEX[digest[i] & 0xF];
    }
    return text;
}

} // namespace

std::string GameUtilFiles::GetAssetDownloadPath(std::string_view fileName) {
    // Plain concatenation with no separator added, so the folder has to end in one for the result
    // to name a file inside it.
    return AppConst::AssetDownloadPath() + std::string(fileName);
}

std::string GameUtilFiles::GetStreamingAssetsPath(std::string_view fileName) {
    return AppConst::StreamingAssetsPath() + std::string(fileName);
}

bool GameUtilFiles::IsSafeAssetFileName(std::string_view fileName) {
    if (fileName.empty() || fileName.front() == '/' || fileName.find('\\') != std::string_view::npos ||
        fileName.find('\0') != std::string_view::npos)
        return false;
    // "C:..." is absolute on the platforms that have drives.
    if (fileName.size() >= 2 && fileName[1] == ':') return false;
    // Compares whole segments between slashes: "ui/../x" is refused at its second segment, while
    // "a..b" passes because the dots are part of a longer name. When no slash is left, find gives
    // npos and the minimum turns it into the end of the name.
    std::size_t start = 0;
    while (start <= fileName.size()) {
        const std::size_t end = std::min(fileName.find('/', start), fileName.size());
        if (fileName.substr(start, end - start) == "..") return false;
        start = end + 1;
    }
    return true;
}

std::string GameUtilFiles::GetAssetRealPath(std::string_view abName) {
    if (!IsSafeAssetFileName(abName)) {
        Engine::Debug::LogError(
            fmt::format("GetAssetRealPath: '{}' is not a file name inside the asset folders", abName));
        return {};
    }
    if (FileInDownloadFolder(abName)) return GetAssetDownloadPath(abName);
    return GetStreamingAssetsPath(abName);
}

bool GameUtilFiles::FileInDownloadFolder(std::string_view fileName) {
    if (!IsSafeAssetFileName(fileName)) return false;
    std::error_code ec;
    return fs::is_regular_file(GetAssetDownloadPath(fileName), ec);
}

std::string GameUtilFiles::GetWWWPath(std::string_view path) {
    // The prefix is 12 characters long; a shorter path gives a shorter substr and simply does not
    // match.
    if (path.substr(0, 12) == "jar:file:///") return std::string(path);
    if (Engine::Application::isEditor()) return "file://" + std::string(path);
    if (Engine::Application::isMobilePlatform()) return "file:///" + std::string(path);
    return "file://" + std::string(path);
}

std::string GameUtilFiles::GetFileText(const std::string& path) {
    return TextCodec::BytesWithMarkToUtf8(ReadWholeFile(path, "GameUtil.GetFileText"));
}

std::int32_t GameUtilFiles::GetFileSize(const std::string& file) {
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) return 0;
    const std::uintmax_t size = fs::file_size(file, ec);
    if (ec || size > static_cast<std::uintmax_t>(std::numeric_limits<std::int32_t>::max())) return 0;
    return static_cast<std::int32_t>(size);
}

void GameUtilFiles::SaveDataToFile(const std::string& file, std::string_view data) {
    if (file.empty()) return;
    const fs::path parent = fs::path(file).parent_path();
    std::error_code ec;
    // A bare name such as "a.txt" has an empty parent and needs no folder.
    if (!parent.empty() && !fs::is_directory(parent, ec)) {
        fs::create_directories(parent, ec);
        if (ec)
            throw std::runtime_error(fmt::format("GameUtil.SaveDataToFile: cannot create '{}': {}",
                                                 parent.string(), ec.message()));
    }
    WriteWholeFile(file, data, "GameUtil.SaveDataToFile");
}

std::map<std::string, std::shared_ptr<AssetBundleInfo>>
GameUtilFiles::GetABFileList(std::string_view abFileContent) {
    std::map<std::string, std::shared_ptr<AssetBundleInfo>> list;
    std::size_t start = 0;
    while (start < abFileContent.size()) {
        std::size_t end = abFileContent.find('\n', start);
        if (end == std::string_view::npos) end = abFileContent.size();
        std::string_view line = abFileContent.substr(start, end - start);
        // Moved on before any `continue`, so a skipped line cannot stall the loop; after a last
        // line without a newline, `start` passes the size and the loop ends.
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty()) continue;
        const std::size_t bar = line.find('|');
        const std::string_view name = line.substr(0, bar);
        if (name.empty())
            throw std::invalid_argument(fmt::format("GetABFileList: line '{}' has no bundle name", line));
        auto info = std::make_shared<AssetBundleInfo>();
        info->Name = std::string(name);
        if (bar != std::string_view::npos) {
            std::string_view count = line.substr(bar + 1);
            // Further fields are ignored: "ui|3|x" leaves "3".
            count = count.substr(0, count.find('|'));
            const auto [ptr, ec] =
                std::from_chars(count.data(), count.data() + count.size(), info->ReferencedCount);
            // An empty count, as in "ui|", is accepted: from_chars fails without touching
            // ReferencedCount, which keeps its default. Otherwise the whole text has to be used
            // up, so "3x" is refused.
            if (!count.empty() && (ec != std::errc() || ptr != count.data() + count.size()))
                throw std::invalid_argument(
                    fmt::format("GetABFileList: line '{}': '{}' is not a 32-bit count", line, count));
        }
        // std::move is only a cast; `info` gives up its pointer inside the assignment, after
        // info->Name has served as the key.
        list[info->Name] = std::move(info);
    }
    return list;
}

std::string GameUtilFiles::md5(std::string_view source) {
    return Md5Hex(source);
}

std::string GameUtilFiles::md5file(const std::string& file) {
    // No operation name is passed, so the message reads "md5file() fail, error:cannot read ..."
    // without a second prefix.
    try {
        return Md5Hex(ReadWholeFile(file, nullptr));
    } catch (const std::exception& e) {
        throw std::runtime_error(std::string("md5file() fail, error:") + e.what());
    }
}

std::string GameUtilFiles::EncodeBase64(std::string_view code, std::string_view code_type) {
    return TextCodec::Base64Encode(TextCodec::FromUtf8(code, code_type));
}

// When the bytes cannot be read as `code_type`, the result is the Base64 text as it was passed in,
// not an exception.
std::string GameUtilFiles::DecodeBase64(std::string_view code, std::string_view code_type) {
    const std::string bytes = TextCodec::Base64Decode(code);
    const std::string converter =
        TextCodec::ConverterName(code_type); // an unknown name is the caller's error
    try {
        // Only std::runtime_error is caught here; std::invalid_argument derives from
        // std::logic_error and still reaches the caller.
        return TextCodec::ToUtf8(bytes, converter);
    } catch (const std::runtime_error&) {
        return std::string(code); // the text-decoding step failed
    }
}

// The input is read and packed before the output is opened, so both names may be the same file,
// and a coder failure leaves the output untouched.
void GameUtilFiles::CompressFileLZMA(const std::string& inFile, const std::string& outFile) {
    const std::string input = ReadWholeFile(inFile, "GameUtil.CompressFileLZMA");
    WriteWholeFile(outFile, Lzma::Compress(input), "GameUtil.CompressFileLZMA");
}

void GameUtilFiles::DecompressFileLZMA(const std::string& inFile, const std::string& outFile) {
    const std::string input = ReadWholeFile(inFile, "GameUtil.DecompressFileLZMA");
    // Decompress runs as an argument, hence before the output is opened: damaged input throws and
    // leaves an existing file as it was. The limit is 256 << 20 = 268435456 bytes; a header that
    // claims more is refused before memory for the content is reserved.
    WriteWholeFile(outFile, Lzma::Decompress(input, LZMA_MAX_DECODED), "GameUtil.DecompressFileLZMA");
}

std::string GameUtilFiles::CompressLZMABytes(std::string_view input) {
    return Lzma::Compress(input);
}

std::string GameUtilFiles::DecompressLZMABytes(std::string_view inputBytes) {
    return Lzma::Decompress(inputBytes, LZMA_MAX_DECODED);
}

std::string GameUtilFiles::DecompressLZMABytesToString(std::string_view inputBytes) {
    return TextCodec::ToUtf8(Lzma::Decompress(inputBytes, LZMA_MAX_DECODED), "utf-8");
}

} // namespace Game
