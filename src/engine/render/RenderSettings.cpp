/*
 * Answers questions about the host machine from Linux system files and POSIX calls, and keeps the
 * list of supported render texture formats. Each query reads the system anew and falls back to a
 * fixed value when it gets no answer. Only the format list is shared, changeable state.
 */
#include "engine/render/RenderSettings.h"

#include "engine/app/Application.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <sys/utsname.h>
#include <thread>
#include <unistd.h>

namespace Engine {

namespace {

// Hands out a reference to the one list, built on first use, so a replacement is seen by later
// queries.
std::vector<RenderTextureFormat>& Supported() {
    static std::vector<RenderTextureFormat> formats = {
        RenderTextureFormat::ARGB32,  RenderTextureFormat::Depth,    RenderTextureFormat::ARGBHalf,
        RenderTextureFormat::RGB565,  RenderTextureFormat::ARGB4444, RenderTextureFormat::ARGBFloat,
        RenderTextureFormat::RGFloat, RenderTextureFormat::RHalf,    RenderTextureFormat::DefaultHDR,
        RenderTextureFormat::Default};
    return formats;
}

// The first line of a small system file, trimmed; empty when it cannot be read.
std::string FirstLine(const char* path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    // The newline is already gone after getline; this removes what else may trail. Leading blanks
    // stay.
    while (!line.empty() && (line.back() == ' ' || line.back() == '\r' || line.back() == '\t'))
        line.pop_back();
    return line;
}

// Starts from the given h, so different seeds give different digests of the same text. The product
// wraps at 64 bits by design.
std::uint64_t Fnv1a(std::string_view text, std::uint64_t h) {
    for (const char c : text) {
        // Without the cast, a negative char would be sign-extended and flip the upper bits as
        // well.
        h ^= static_cast<unsigned char>(c);
        h *= 1099511628211ull;
    }
    return h;
}

} // namespace

std::string SystemInfo::processorType() {
    std::ifstream in("/proc/cpuinfo");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("model name", 0) == 0) {
            const auto colon = line.find(':');
            // Skips the colon and the blank after it. The length test keeps substr from throwing
            // when the value is missing.
            if (colon != std::string::npos && colon + 2 <= line.size()) return line.substr(colon + 2);
        }
    return "unknown";
}

std::string SystemInfo::deviceName() {
    char name[256] = {};
    // One byte is held back, so the zero-filled buffer stays terminated even for a cut name.
    if (gethostname(name, sizeof name - 1) != 0 || !name[0]) return "unknown";
    return name;
}

std::string SystemInfo::deviceModel() {
    const std::string product = FirstLine("/sys/class/dmi/id/product_name");
    return product.empty() ? "PC" : product;
}

std::string SystemInfo::operatingSystem() {
    utsname u{};
    if (uname(&u) != 0) return "unknown";
    return fmt::format("{} {} {}", u.sysname, u.release, u.machine);
}

// The newline keeps the two parts apart: "a" with "bc" and "ab" with "c" give different texts.
// Each half is padded to 16 digits.
std::string SystemInfo::DeviceIdentifier(std::string_view machineId, std::string_view application) {
    // Two differently seeded digests of "application\nmachine": stable, and no script learns the id itself.
    const std::string text = fmt::format("{}\n{}", application, machineId);
    return fmt::format("{:016x}{:016x}", Fnv1a(text, 14695981039346656037ull),
                       Fnv1a(text, 0x9e3779b97f4a7c15ull));
}

std::string SystemInfo::deviceUniqueIdentifier() {
    std::string machine = FirstLine("/etc/machine-id");
    if (machine.empty()) machine = FirstLine("/var/lib/dbus/machine-id");
    if (machine.empty()) machine = deviceName();
    return DeviceIdentifier(machine, Application::identifier());
}

bool SystemInfo::SupportsRenderTextureFormat(RenderTextureFormat format) {
    const auto& formats = Supported();
    return std::find(formats.begin(), formats.end(), format) != formats.end();
}

void SystemInfo::SetSupportedRenderTextureFormats(std::vector<RenderTextureFormat> formats) {
    Supported() = std::move(formats);
}

int SystemInfo::systemMemorySize() {
    const long pages = sysconf(_SC_PHYS_PAGES), size = sysconf(_SC_PAGE_SIZE);
    // Widened before multiplying, then given in MiB: 4194304 pages of 4096 bytes make 16384.
    return pages > 0 && size > 0 ? static_cast<int>(static_cast<long long>(pages) * size / (1024 * 1024)) : 0;
}

int SystemInfo::processorCount() {
    // The library may return 0 when the count is unknown.
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

} // namespace Engine
