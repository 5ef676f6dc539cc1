#pragma once

namespace Engine {

// The agent a navigation mesh is built for, and the resolution of the build. Lengths in metres, the slope
// in degrees.
struct NavMeshBuildSettings {
    float agentRadius = 0.5f;
    float agentHeight = 2.0f;
    // The highest step the agent walks up.
    float agentClimb = 0.4f;
    // The steepest walkable slope, below 90.
    float agentSlope = 45.0f;
    // Horizontal voxel size; 0 picks a third of the agent radius (or 0.1 for a zero radius).
    float voxelSize = 0.0f;
    // Walkable islands smaller than this (square metres) are dropped.
    float minRegionArea = 2.0f;
    // Voxels along a side of a tile, 16 to 1024. An obstacle that changes rebuilds the tiles under it.
    int tileSize = 64;

    // Throws std::invalid_argument naming the first field out of range.
    void Validate() const;
    float CellSize() const;
    float CellHeight() const { return CellSize() * 0.5f; }
};

} // namespace Engine
