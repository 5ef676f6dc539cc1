/*
 * Checks the build settings field by field, throwing at the first bad one, and derives the voxel
 * size that the build divides lengths by.
 */
#include "engine/nav/NavMeshBuildSettings.h"

#include <cmath>
#include <stdexcept>
#include <string>

namespace Engine {

namespace {

void Check(bool ok, const char* field, float value, const char* range) {
    if (!ok)
        throw std::invalid_argument(std::string("NavMeshBuildSettings.") + field + " must be " + range +
                                    ", got " + std::to_string(value));
}

} // namespace

void NavMeshBuildSettings::Validate() const {
    Check(std::isfinite(agentRadius) && agentRadius >= 0, "agentRadius", agentRadius, "0 or more");
    Check(std::isfinite(agentHeight) && agentHeight > 0, "agentHeight", agentHeight, "more than 0");
    Check(std::isfinite(agentClimb) && agentClimb >= 0, "agentClimb", agentClimb, "0 or more");
    // NaN fails both comparisons and infinity fails the upper one, so no isfinite test is needed
    // here.
    Check(agentSlope >= 0 && agentSlope < 90, "agentSlope", agentSlope, "in [0, 90)");
    Check(std::isfinite(voxelSize) && voxelSize >= 0, "voxelSize", voxelSize, "0 or more");
    Check(std::isfinite(minRegionArea) && minRegionArea >= 0, "minRegionArea", minRegionArea, "0 or more");
    Check(tileSize >= 16 && tileSize <= 1024, "tileSize", static_cast<float>(tileSize), "in [16, 1024]");
}

// The default radius of 0.5 gives about 0.167. A zero radius needs the fixed size, since a third
// of it would be a zero divisor.
float NavMeshBuildSettings::CellSize() const {
    if (voxelSize > 0) return voxelSize;
    return agentRadius > 0 ? agentRadius / 3.0f : 0.1f;
}

} // namespace Engine
