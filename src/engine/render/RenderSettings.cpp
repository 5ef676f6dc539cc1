/*
 * Answers capability queries: one replaceable list backs the format check and its setter, while
 * memory and processor counts are read from the system on each call.
 */
#include "engine/render/RenderSettings.h"

#include <algorithm>
#include <thread>
#include <unistd.h>

namespace Engine {

namespace {

// Built on first use, so it is ready even for callers that run during static initialization.
std::vector<RenderTextureFormat>& Supported() {
    static std::vector<RenderTextureFormat> formats = {
        RenderTextureFormat::ARGB32,  RenderTextureFormat::Depth,    RenderTextureFormat::ARGBHalf,
        RenderTextureFormat::RGB565,  RenderTextureFormat::ARGB4444, RenderTextureFormat::ARGBFloat,
        RenderTextureFormat::RGFloat, RenderTextureFormat::RHalf,    RenderTextureFormat::DefaultHDR,
        RenderTextureFormat::Default};
    return formats;
}

} // namespace

bool SystemInfo::SupportsRenderTextureFormat(RenderTextureFormat format) {
    const auto& formats = Supported();
    return std::find(formats.begin(), formats.end(), format) != formats.end();
}

void SystemInfo::SetSupportedRenderTextureFormats(std::vector<RenderTextureFormat> formats) {
    Supported() = std::move(formats);
}

int SystemInfo::systemMemorySize() {
    const long pages = sysconf(_SC_PHYS_PAGES), size = sysconf(_SC_PAGE_SIZE);
    // Gives megabytes, or 0 when sysconf fails: 2097152 pages of 4096 bytes give 8192.
    return pages > 0 && size > 0 ? static_cast<int>(static_cast<long long>(pages) * size / (1024 * 1024)) : 0;
}

int SystemInfo::processorCount() {
    // hardware_concurrency may return 0 when the count is unknown.
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

} // namespace Engine
