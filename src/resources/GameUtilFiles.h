#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace Game {

class AssetBundleInfo;

// The asset-file, hashing and codec statics that scripts reach through the GameUtil table: asset paths,
// whole-file reads and writes, MD5, Base64 with text encodings and the LZMA-alone container.
class GameUtilFiles {
public:
    GameUtilFiles() = delete;

    // The download folder (AppConst::AssetDownloadPath) joined with `fileName`.
    static std::string GetAssetDownloadPath(std::string_view fileName);
    // The shipped folder (AppConst::StreamingAssetsPath) joined with `fileName`.
    static std::string GetStreamingAssetsPath(std::string_view fileName);
    // Whether `fileName` may name a file inside the asset folders: relative, no "..", no backslash, no
    // NUL. "/" is allowed, so bundles may sit in sub-folders.
    static bool IsSafeAssetFileName(std::string_view fileName);
    // The download-folder path when the file exists there, else the shipped-folder path. Empty (and an
    // error logged) for a name that IsSafeAssetFileName rejects, so the caller's open fails.
    static std::string GetAssetRealPath(std::string_view abName);
    // False as well for a name that IsSafeAssetFileName rejects.
    static bool FileInDownloadFolder(std::string_view fileName);
    // "jar:file:///" paths as they are; otherwise "file:///" on a mobile platform, "file://" elsewhere.
    static std::string GetWWWPath(std::string_view path);
    // The whole file as UTF-8: a UTF-8, UTF-16 or UTF-32 byte-order mark is honoured and removed, no mark
    // means UTF-8. Throws std::runtime_error naming the file when it cannot be read.
    static std::string GetFileText(const std::string& path);
    // The length in bytes; 0 when it cannot be read or does not fit in 32 bits.
    static std::int32_t GetFileSize(const std::string& file);
    // Writes `data` as the whole file, creating the parent folders. An empty `file` (absent) does nothing.
    // Throws std::runtime_error naming the file when it cannot be written.
    static void SaveDataToFile(const std::string& file, std::string_view data);
    // Lines "name|referencedCount" (the count optional, default 0); empty lines are skipped, later lines
    // replace earlier ones of the same name. Throws std::invalid_argument naming the line for an empty
    // name or a count that is not a 32-bit integer.
    static std::map<std::string, std::shared_ptr<AssetBundleInfo>>
    GetABFileList(std::string_view abFileContent);

    // MD5 as 32 lowercase hex digits.
    static std::string md5(std::string_view source);
    // Throws std::runtime_error "md5file() fail, error:" + the reason.
    static std::string md5file(const std::string& file);
    // Base64 of the text's bytes in the encoding named `code_type` ("utf-8", "utf-16" (little-endian),
    // "utf-16be", "utf-32", "utf-32be", "ascii", "latin1", ... any case). Throws std::invalid_argument
    // naming an unknown encoding.
    static std::string EncodeBase64(std::string_view code, std::string_view code_type = "utf-8");
    // The text whose bytes in `code_type` are the decoded Base64. Throws std::invalid_argument for
    // malformed Base64 or an unknown encoding.
    static std::string DecodeBase64(std::string_view code, std::string_view code_type = "utf-8");

    // LZMA-alone container: 5 property bytes, the size as 8 bytes little-endian, the stream. The writer
    // stores the size; the reader also takes the unknown size (all bits set) with an end marker. Decoded
    // content is limited to LZMA_MAX_DECODED bytes. Errors throw std::runtime_error naming the fault.
    static constexpr std::int64_t LZMA_MAX_DECODED = std::int64_t{256} << 20;
    static void CompressFileLZMA(const std::string& inFile, const std::string& outFile);
    static void DecompressFileLZMA(const std::string& inFile, const std::string& outFile);
    static std::string CompressLZMABytes(std::string_view input);
    static std::string DecompressLZMABytes(std::string_view inputBytes);
    static std::string DecompressLZMABytesToString(std::string_view inputBytes);
};

} // namespace Game
