#pragma once

#include "engine/math/Vector3.h"
#include "engine/nav/NavMeshBuildSettings.h"
#include "engine/nav/NavMeshGeometry.h"
#include "engine/nav/NavMeshHit.h"
#include "engine/nav/NavMeshObstacle.h"
#include "engine/nav/NavMeshPath.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Engine {

// A navigation mesh built with Recast from triangles, in square tiles, and queried with Detour. Enabled
// NavMeshObstacles are cut out of it: the first query after an obstacle appears, moves or goes rebuilds the
// tiles under its old and new place.
class NavMeshData {
public:
    // Throws std::invalid_argument for settings out of range and std::runtime_error when the build fails
    // (for example a world too large for the voxel size). Geometry with nothing walkable gives an empty
    // mesh, on which every query fails.
    static std::shared_ptr<NavMeshData> Build(const INavMeshTriangleSource& source,
                                              const NavMeshBuildSettings& settings = {});
    ~NavMeshData();
    NavMeshData(const NavMeshData&) = delete;
    NavMeshData& operator=(const NavMeshData&) = delete;

    const NavMeshBuildSettings& settings() const { return _settings; }
    // Polygons of the current build; 0 for an empty mesh.
    int polygonCount() const;
    // Changes with every rebuild; agents re-plan when it does.
    std::uint32_t version() const { return _version; }
    // Rebuilds the tiles under obstacles that changed since the last build. Every query calls it.
    void Refresh();
    int tileCount() const { return _tilesX * _tilesZ; }
    // Tile builds since the mesh was made, the first build included.
    int tilesBuilt() const { return _tilesBuilt; }

    // Polygon flags of the walkable area, for area masks.
    static constexpr int WALKABLE_AREA_MASK = 1;

    // A path from the mesh point nearest `source` to the one nearest `target`. False (and the path
    // invalid) when either is off the mesh or the mask excludes the walkable area; a target that cannot be
    // reached gives a partial path to the nearest reachable point, and true.
    bool CalculatePath(const Vector3& source, const Vector3& target, int areaMask, NavMeshPath& path);
    // The mesh point nearest `sourcePosition` within `maxDistance`.
    bool SamplePosition(const Vector3& sourcePosition, NavMeshHit& hit, float maxDistance, int areaMask);
    // Walks the mesh from `source` towards `target`: true when an edge stops it before `target`, with the
    // point and the edge's normal in `hit`; false when it gets there (`hit` then holds `target`).
    bool Raycast(const Vector3& source, const Vector3& target, NavMeshHit& hit, int areaMask);
    // The nearest mesh edge around `source`.
    bool FindClosestEdge(const Vector3& source, NavMeshHit& hit, int areaMask);

private:
    struct Detour;
    NavMeshData() = default;
    void BuildAll();
    void SortTrianglesIntoTiles();
    void BuildTile(int tileX, int tileZ);
    // Voxels of the neighbouring tiles each tile builds with.
    int BorderCells() const;
    // The polygon nearest `point` within the query extents, 0 when none; `nearest` gets the point on it.
    std::uint64_t NearestPolygon(const Vector3& point, const Vector3& halfExtents, int areaMask,
                                 Vector3& nearest);

    NavMeshBuildSettings _settings;
    std::vector<float> _vertices; // x, y, z per vertex
    std::vector<int> _triangles;
    std::vector<unsigned char> _areas; // walkable or not, per triangle
    std::unique_ptr<Detour> _detour;   // null without triangles
    float _boundsMin[3] = {0, 0, 0};
    float _boundsMax[3] = {0, 0, 0};
    int _tilesX = 0;
    int _tilesZ = 0;
    // The triangles that reach into a tile (its border included), so that rebuilding a tile reads only those.
    struct TileTriangles {
        std::vector<int> indices;
        std::vector<unsigned char> areas;
    };
    std::vector<TileTriangles> _tiles;       // per tile, row by row
    std::vector<int> _tilePolygons;          // per tile, row by row
    std::vector<NavMeshCarveVolume> _carved; // the obstacles the tiles were built with
    std::uint32_t _version = 0;
    std::uint32_t _obstaclesVersion = 0;
    int _tilesBuilt = 0;
};

} // namespace Engine
