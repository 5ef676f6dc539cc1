/*
 * Turns a list of triangles into a tiled Detour mesh and answers path, nearest point, ray and edge
 * queries on it. Build copies and checks the input, BuildAll lays out the tile grid and sorts the
 * triangles into it, and BuildTile runs the Recast steps for one tile. Queries go through
 * NearestPolygon, which first calls Refresh to rebuild the tiles under changed obstacles, so even
 * a query can change the mesh and its version. _carved holds the obstacle volumes that BuildTile
 * cuts out. Queries share the buffers in Detour and must not overlap.
 */
#include "engine/nav/NavMeshData.h"
#include "engine/nav/NavMeshObstacle.h"

#include <DetourCommon.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshBuilder.h>
#include <DetourNavMeshQuery.h>
#include <Recast.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <stdexcept>
#include <string>

namespace Engine {

namespace {

// Sizes the corridor array and is also the limit passed to Detour, so the two must stay the same.
// A route that needs more polygons is cut short and reported as partial.
constexpr int MAX_POLYS = 512;    // polygons in one path corridor
constexpr int MAX_CORNERS = 256;  // corners of one path
constexpr int QUERY_NODES = 4096; // search nodes of one query

template <class T, void (*Free)(T*)> struct RecastDeleter {
    void operator()(T* p) const { Free(p); }
};
// The free function is part of the type, so a Recast object is released by its matching function
// even when Fail throws halfway through a tile.
template <class T, void (*Free)(T*)> using RecastPtr = std::unique_ptr<T, RecastDeleter<T, Free>>;

[[noreturn]] void Fail(const char* step) {
    throw std::runtime_error(std::string("NavMeshData.Build: Recast failed to ") + step);
}

// Cells inside a volume become RC_NULL_AREA, which the later steps treat as not walkable. A
// footprint of fewer than three points encloses no area and cuts nothing.
void MarkObstacles(rcContext& context, rcCompactHeightfield& field,
                   const std::vector<NavMeshCarveVolume>& volumes) {
    for (const NavMeshCarveVolume& volume : volumes) {
        if (volume.cylinder) {
            const float base[3] = {volume.base.x, volume.base.y, volume.base.z};
            rcMarkCylinderArea(&context, base, volume.radius, volume.height, RC_NULL_AREA, field);
        } else if (volume.footprintCount >= 3) {
            // Room for eight points, so footprintCount must not be above 8. Recast takes the
            // height range from minY and maxY; the y written into the points only fills the
            // layout.
            float points[8 * 3];
            for (int i = 0; i < volume.footprintCount; ++i) {
                points[i * 3] = volume.footprint[i].x;
                points[i * 3 + 1] = volume.minY;
                points[i * 3 + 2] = volume.footprint[i].z;
            }
            rcMarkConvexPolyArea(&context, points, volume.footprintCount, volume.minY, volume.maxY,
                                 RC_NULL_AREA, field);
        }
    }
}

// Floats are compared exactly, so the smallest move makes a volume count as changed. Footprint
// points are compared in order, so the same shape listed from another corner is different too.
bool SameVolume(const NavMeshCarveVolume& a, const NavMeshCarveVolume& b) {
    if (a.cylinder != b.cylinder) return false;
    if (a.cylinder)
        return a.base.x == b.base.x && a.base.y == b.base.y && a.base.z == b.base.z && a.radius == b.radius &&
               a.height == b.height;
    if (a.footprintCount != b.footprintCount || a.minY != b.minY || a.maxY != b.maxY) return false;
    for (int i = 0; i < a.footprintCount; ++i)
        if (a.footprint[i].x != b.footprint[i].x || a.footprint[i].z != b.footprint[i].z) return false;
    return true;
}

void VolumeBounds(const NavMeshCarveVolume& volume, float* low, float* high) {
    if (volume.cylinder) {
        low[0] = volume.base.x - volume.radius;
        low[1] = volume.base.y;
        low[2] = volume.base.z - volume.radius;
        high[0] = volume.base.x + volume.radius;
        high[1] = volume.base.y + volume.height;
        high[2] = volume.base.z + volume.radius;
        return;
    }
    // Starting from an inverted box lets the first point set both limits without a special case.
    low[0] = low[2] = INFINITY;
    high[0] = high[2] = -INFINITY;
    for (int i = 0; i < volume.footprintCount; ++i) {
        low[0] = std::min(low[0], volume.footprint[i].x);
        low[2] = std::min(low[2], volume.footprint[i].z);
        high[0] = std::max(high[0], volume.footprint[i].x);
        high[2] = std::max(high[2], volume.footprint[i].z);
    }
    low[1] = volume.minY;
    high[1] = volume.maxY;
}

// Copies the volumes out of the obstacles, so that Refresh can later compare them with obstacles
// that have since moved or gone.
std::vector<NavMeshCarveVolume> CurrentVolumes() {
    std::vector<NavMeshCarveVolume> volumes;
    for (const NavMeshObstacle* obstacle : NavMeshObstacle::Enabled())
        volumes.push_back(obstacle->CarveVolume());
    return volumes;
}

// Recast and Detour take points as three floats.
struct Point {
    float v[3];
    explicit Point(const Vector3& p) : v{p.x, p.y, p.z} {}
    Point() : v{0, 0, 0} {}
    Vector3 ToVector() const { return Vector3(v[0], v[1], v[2]); }
};

} // namespace

// The two arrays are scratch space, kept here to avoid a large allocation or stack frame per
// query. CalculatePath overwrites both and Raycast writes the corridor, so results must be copied
// out before the next query.
struct NavMeshData::Detour {
    dtNavMesh* mesh = nullptr;
    dtNavMeshQuery* query = nullptr;
    dtPolyRef corridor[MAX_POLYS];
    float corners[MAX_CORNERS * 3];

    ~Detour() {
        // The query goes first because it refers to the mesh. Both calls accept null, which
        // BuildAll relies on when an allocation fails halfway.
        dtFreeNavMeshQuery(query);
        dtFreeNavMesh(mesh);
    }
};

// Defined after Detour, since destroying _detour needs the complete type.
NavMeshData::~NavMeshData() = default;

std::shared_ptr<NavMeshData> NavMeshData::Build(const INavMeshTriangleSource& source,
                                                const NavMeshBuildSettings& settings) {
    // Must come first: later steps divide by CellSize and tileSize.
    settings.Validate();
    std::vector<Vector3> vertices;
    std::vector<int> triangles;
    source.AppendTriangles(vertices, triangles);
    std::shared_ptr<NavMeshData> data(new NavMeshData());
    data->_settings = settings;
    data->_vertices.reserve(vertices.size() * 3);
    for (const Vector3& v : vertices) {
        // One NaN or infinite vertex would spoil the bounds and with them the size of the whole
        // tile grid.
        if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z))
            throw std::invalid_argument("NavMeshData.Build: a vertex of the source is not finite");
        data->_vertices.insert(data->_vertices.end(), {v.x, v.y, v.z});
    }
    data->_triangles = std::move(triangles);
    // Three indices make one triangle, so there is one area for each group of three.
    data->_areas.assign(data->_triangles.size() / 3, RC_NULL_AREA);
    data->BuildAll();
    return data;
}

// Sums the counts that BuildTile keeps per tile, so it follows rebuilds and is 0 for an empty
// source.
int NavMeshData::polygonCount() const {
    int count = 0;
    for (const int polygons : _tilePolygons)
        count += polygons;
    return count;
}

void NavMeshData::BuildAll() {
    ++_version;
    // The obstacle state is taken before the tiles are built, because BuildTile cuts out what
    // _carved holds and Refresh compares against it later.
    _obstaclesVersion = NavMeshObstacle::carveVersion();
    _carved = CurrentVolumes();
    const int vertexCount = static_cast<int>(_vertices.size() / 3);
    // An empty source is not an error: _detour stays null, and NearestPolygon then finds nothing.
    if (_triangles.empty()) return;

    // Which triangles are walkable does not change with obstacles: marked once for every tile.
    rcContext context(false);
    // Recast only sets the walkable mark on triangles that are flat enough and does not clear the
    // others, so they must start as RC_NULL_AREA.
    std::fill(_areas.begin(), _areas.end(), RC_NULL_AREA);
    rcMarkWalkableTriangles(&context, _settings.agentSlope, _vertices.data(), vertexCount, _triangles.data(),
                            static_cast<int>(_triangles.size() / 3), _areas.data());
    const float cellSize = _settings.CellSize();
    rcCalcBounds(_vertices.data(), vertexCount, _boundsMin, _boundsMax);
    // Room above the highest surface for the agent to stand.
    _boundsMax[1] += _settings.agentHeight;
    int width = 0, height = 0;
    rcCalcGridSize(_boundsMin, _boundsMax, cellSize, &width, &height);
    const int tileSize = _settings.tileSize;
    // Rounds up so that a part tile at the far edge is kept: 130 voxels with tiles of 64 give (130
    // + 63) / 64 = 3 tiles.
    _tilesX = (width + tileSize - 1) / tileSize;
    _tilesZ = (height + tileSize - 1) / tileSize;
    // Polygon references have 22 bits for the tile and the polygon within it.
    const int tileBits = static_cast<int>(dtIlog2(dtNextPow2(static_cast<unsigned>(_tilesX * _tilesZ))));
    // At 14 bits a tile still has 8 bits, or 256 polygons; more tiles would leave too few.
    if (tileBits > 14)
        throw std::runtime_error("NavMeshData.Build: " + std::to_string(_tilesX * _tilesZ) +
                                 " tiles are too many; raise voxelSize or tileSize");
    dtNavMeshParams params{};
    rcVcopy(params.orig, _boundsMin);
    params.tileWidth = params.tileHeight = static_cast<float>(tileSize) * cellSize;
    params.maxTiles = 1 << tileBits;
    params.maxPolys = 1 << (22 - tileBits);

    // Built in a local and moved into _detour only when both parts are initialised, so a throw
    // frees the half-made object and leaves the member as it was.
    auto detour = std::make_unique<Detour>();
    detour->mesh = dtAllocNavMesh();
    if (!detour->mesh || dtStatusFailed(detour->mesh->init(&params))) Fail("initialise the Detour mesh");
    detour->query = dtAllocNavMeshQuery();
    if (!detour->query || dtStatusFailed(detour->query->init(detour->mesh, QUERY_NODES)))
        Fail("initialise the Detour query");
    _detour = std::move(detour);
    _tilePolygons.assign(static_cast<std::size_t>(_tilesX * _tilesZ), 0);
    // Needs the areas marked and the grid size set above, and must run before BuildTile, which
    // reads the lists it fills.
    SortTrianglesIntoTiles();
    for (int z = 0; z < _tilesZ; ++z)
        for (int x = 0; x < _tilesX; ++x)
            BuildTile(x, z);
}

// Gives each tile its own list of triangles, so that a later rebuild of one tile need not go
// through the whole source. With the default settings a tile is about 10.67 m wide and the border
// 1 m: a triangle from x = 10 to 10.5 is widened to 9 to 11.5 and lands in tiles 0 and 1.
void NavMeshData::SortTrianglesIntoTiles() {
    const float tileWorld = static_cast<float>(_settings.tileSize) * _settings.CellSize();
    // A tile reads its neighbours' border (see BuildTile), so a triangle near an edge goes to both.
    const float border = static_cast<float>(BorderCells()) * _settings.CellSize();
    _tiles.assign(static_cast<std::size_t>(_tilesX * _tilesZ), TileTriangles());
    for (std::size_t t = 0; t * 3 < _triangles.size(); ++t) {
        // Index 0 is x and index 1 is z; height plays no part because tiles are full-height
        // columns.
        float low[2] = {INFINITY, INFINITY}, high[2] = {-INFINITY, -INFINITY};
        for (int corner = 0; corner < 3; ++corner) {
            const float* v = &_vertices[static_cast<std::size_t>(_triangles[t * 3 + corner]) * 3];
            low[0] = std::min(low[0], v[0]);
            high[0] = std::max(high[0], v[0]);
            low[1] = std::min(low[1], v[2]);
            high[1] = std::max(high[1], v[2]);
        }
        const auto tileOf = [&](float at, float origin, int count) {
            // The border can push a value below 0, and a vertex on the far bound can fall one past
            // the last tile, so both ends are clamped.
            return std::clamp(static_cast<int>(std::floor((at - origin) / tileWorld)), 0, count - 1);
        };
        const int x0 = tileOf(low[0] - border, _boundsMin[0], _tilesX),
                  x1 = tileOf(high[0] + border, _boundsMin[0], _tilesX);
        const int z0 = tileOf(low[1] - border, _boundsMin[2], _tilesZ),
                  z1 = tileOf(high[1] + border, _boundsMin[2], _tilesZ);
        for (int z = z0; z <= z1; ++z)
            for (int x = x0; x <= x1; ++x) {
                // Tiles are stored row by row along x. _tilePolygons and the dirty list in Refresh
                // use the same index.
                TileTriangles& tile = _tiles[static_cast<std::size_t>(z * _tilesX + x)];
                // Indices still refer to the shared _vertices, so only triangle numbers are
                // repeated between tiles. Indices and areas must be appended together to stay in
                // step.
                tile.indices.insert(tile.indices.end(), &_triangles[t * 3], &_triangles[t * 3] + 3);
                tile.areas.push_back(_areas[t]);
            }
    }
}

// Used both to sort triangles and to size the tile's height field; if the two differed, a tile
// could miss geometry inside its border. The defaults give 0.5 / 0.167 = 3 cells, plus 3, so 6.
int NavMeshData::BorderCells() const {
    return static_cast<int>(std::ceil(_settings.agentRadius / _settings.CellSize())) + 3;
}

// Brings the tiles up to date with the obstacles. It runs before queries and in agents' updates,
// so the common case of no change costs one comparison.
void NavMeshData::Refresh() {
    if (_obstaclesVersion == NavMeshObstacle::carveVersion()) return;
    _obstaclesVersion = NavMeshObstacle::carveVersion();
    std::vector<NavMeshCarveVolume> current = CurrentVolumes();
    // Without a mesh there are no tiles to rebuild, but the recorded volumes are still kept
    // current.
    if (!_detour) {
        _carved = std::move(current);
        return;
    }
    // The tiles under volumes that appeared or went (a moved obstacle is both).
    std::vector<bool> dirty(_tilePolygons.size(), false);
    bool any = false;
    const auto markChanged = [&](const std::vector<NavMeshCarveVolume>& from,
                                 const std::vector<NavMeshCarveVolume>& in) {
        for (const NavMeshCarveVolume& volume : from) {
            // A volume that is also in the other list has not changed, so its tiles need no work.
            if (std::any_of(in.begin(), in.end(),
                            [&](const NavMeshCarveVolume& other) { return SameVolume(volume, other); }))
                continue;
            float low[3], high[3];
            VolumeBounds(volume, low, high);
            // Erosion reaches an agent radius beyond the volume.
            const float reach = _settings.agentRadius + _settings.CellSize();
            const float tileWorld = static_cast<float>(_settings.tileSize) * _settings.CellSize();
            // Clamping to the grid makes the loops below empty for a volume outside it, as the
            // first tile is then past the last. With default settings the reach is about 0.67 m: a
            // box from x = 11 to 12 lies in tile 1, but its widened edge at 10.33 also marks tile
            // 0.
            const int x0 =
                std::max(0, static_cast<int>(std::floor((low[0] - reach - _boundsMin[0]) / tileWorld)));
            const int x1 = std::min(
                _tilesX - 1, static_cast<int>(std::floor((high[0] + reach - _boundsMin[0]) / tileWorld)));
            const int z0 =
                std::max(0, static_cast<int>(std::floor((low[2] - reach - _boundsMin[2]) / tileWorld)));
            const int z1 = std::min(
                _tilesZ - 1, static_cast<int>(std::floor((high[2] + reach - _boundsMin[2]) / tileWorld)));
            for (int z = z0; z <= z1; ++z)
                for (int x = x0; x <= x1; ++x) {
                    dirty[static_cast<std::size_t>(z * _tilesX + x)] = true;
                    any = true;
                }
        }
    };
    // The first call finds volumes that went, whose ground must be restored; the second finds new
    // ones, whose ground must be cut.
    markChanged(_carved, current);
    markChanged(current, _carved);
    // Must follow both comparisons, which need the old list, and precede BuildTile, which cuts out
    // the new one.
    _carved = std::move(current);
    // The version stays the same when no tile is touched, so agents do not plan again for an
    // obstacle off the grid.
    if (!any) return;
    ++_version;
    for (int z = 0; z < _tilesZ; ++z)
        for (int x = 0; x < _tilesX; ++x)
            if (dirty[static_cast<std::size_t>(z * _tilesX + x)]) BuildTile(x, z);
}

// Replaces one tile. _detour and the triangle lists must exist already. The steps run from
// triangles to voxels, regions, contours and polygons, and a tile that ends up with nothing
// walkable is left out of the mesh.
void NavMeshData::BuildTile(int tileX, int tileZ) {
    dtNavMesh& mesh = *_detour->mesh;
    // The old tile goes first: Detour refuses to add one at an occupied place, and the early
    // returns below must leave the place empty.
    if (const dtTileRef old = mesh.getTileRefAt(tileX, tileZ, 0)) mesh.removeTile(old, nullptr, nullptr);
    int& tilePolygons = _tilePolygons[static_cast<std::size_t>(tileZ * _tilesX + tileX)];
    // Zeroed before any return or throw, and set again only once the new tile is in the mesh.
    tilePolygons = 0;
    ++_tilesBuilt;

    const int vertexCount = static_cast<int>(_vertices.size() / 3);
    const TileTriangles& triangles = _tiles[static_cast<std::size_t>(tileZ * _tilesX + tileX)];
    if (triangles.areas.empty()) return;
    rcContext context(false);
    rcConfig config{};
    config.cs = _settings.CellSize();
    config.ch = _settings.CellHeight();
    config.walkableSlopeAngle = _settings.agentSlope;
    // Height and radius round up and climb rounds down, so that rounding does not let the agent
    // through where it would not fit. With the defaults a level is about 0.083 m: height 2 is 24
    // levels, and climb 0.4 is 4.8, cut to 4.
    config.walkableHeight = static_cast<int>(std::ceil(_settings.agentHeight / config.ch));
    config.walkableClimb = static_cast<int>(std::floor(_settings.agentClimb / config.ch));
    config.walkableRadius = static_cast<int>(std::ceil(_settings.agentRadius / config.cs));
    config.maxEdgeLen = static_cast<int>(12.0f / config.cs);
    config.maxSimplificationError = 1.3f;
    // Recast counts regions in cells, so the area is divided by that of one cell: 2 square metres
    // are about 72 cells at the default size.
    config.minRegionArea = static_cast<int>(_settings.minRegionArea / (config.cs * config.cs));
    config.mergeRegionArea = 400;
    config.maxVertsPerPoly = DT_VERTS_PER_POLYGON;
    config.tileSize = _settings.tileSize;
    // Each tile sees a border of its neighbours, so that erosion and regions match across tile edges.
    config.borderSize = BorderCells();
    // The default tile of 64 cells with 6 on either side gives a field of 76 by 76.
    config.width = config.height = config.tileSize + 2 * config.borderSize;
    config.detailSampleDist = 6.0f * config.cs;
    config.detailSampleMaxError = config.ch;
    const float tileWorld = static_cast<float>(config.tileSize) * config.cs;
    const float border = static_cast<float>(config.borderSize) * config.cs;
    // The height range stays that of the whole mesh, so neighbouring tiles divide heights into the
    // same levels. Only x and z are narrowed to the tile and its border.
    rcVcopy(config.bmin, _boundsMin);
    rcVcopy(config.bmax, _boundsMax);
    config.bmin[0] = _boundsMin[0] + static_cast<float>(tileX) * tileWorld - border;
    config.bmin[2] = _boundsMin[2] + static_cast<float>(tileZ) * tileWorld - border;
    config.bmax[0] = _boundsMin[0] + static_cast<float>(tileX + 1) * tileWorld + border;
    config.bmax[2] = _boundsMin[2] + static_cast<float>(tileZ + 1) * tileWorld + border;

    RecastPtr<rcHeightfield, rcFreeHeightField> solid(rcAllocHeightfield());
    if (!solid || !rcCreateHeightfield(&context, *solid, config.width, config.height, config.bmin,
                                       config.bmax, config.cs, config.ch))
        Fail("create the height field");
    if (!rcRasterizeTriangles(&context, _vertices.data(), vertexCount, triangles.indices.data(),
                              triangles.areas.data(), static_cast<int>(triangles.areas.size()), *solid,
                              config.walkableClimb))
        Fail("rasterize the triangles");
    // The order matters: the first filter can make low steps walkable, while the other two only
    // take walkability away, at ledges and under low ceilings, and so must have the last word.
    rcFilterLowHangingWalkableObstacles(&context, config.walkableClimb, *solid);
    rcFilterLedgeSpans(&context, config.walkableHeight, config.walkableClimb, *solid);
    rcFilterWalkableLowHeightSpans(&context, config.walkableHeight, *solid);

    RecastPtr<rcCompactHeightfield, rcFreeCompactHeightfield> compact(rcAllocCompactHeightfield());
    if (!compact ||
        !rcBuildCompactHeightfield(&context, config.walkableHeight, config.walkableClimb, *solid, *compact))
        Fail("build the compact height field");
    // The compact field replaces it from here on, so its memory is released before the next steps
    // allocate theirs.
    solid.reset();
    // Before the erosion, so that paths keep the agent radius away from obstacles too.
    MarkObstacles(context, *compact, _carved);
    if (!rcErodeWalkableArea(&context, config.walkableRadius, *compact)) Fail("erode the walkable area");
    // rcBuildRegions grows its regions from these distances, so this step must come before it and
    // after the erosion.
    if (!rcBuildDistanceField(&context, *compact)) Fail("build the distance field");
    // Passing the border size keeps border cells in regions of their own, which get no contours,
    // so neighbouring tiles do not overlap.
    if (!rcBuildRegions(&context, *compact, config.borderSize, config.minRegionArea, config.mergeRegionArea))
        Fail("build the regions");

    RecastPtr<rcContourSet, rcFreeContourSet> contours(rcAllocContourSet());
    if (!contours ||
        !rcBuildContours(&context, *compact, config.maxSimplificationError, config.maxEdgeLen, *contours))
        Fail("build the contours");
    if (contours->nconts == 0) return; // nothing walkable in this tile
    RecastPtr<rcPolyMesh, rcFreePolyMesh> polys(rcAllocPolyMesh());
    if (!polys || !rcBuildPolyMesh(&context, *contours, config.maxVertsPerPoly, *polys))
        Fail("build the polygon mesh");
    RecastPtr<rcPolyMeshDetail, rcFreePolyMeshDetail> detail(rcAllocPolyMeshDetail());
    if (!detail || !rcBuildPolyMeshDetail(&context, *polys, *compact, config.detailSampleDist,
                                          config.detailSampleMaxError, *detail))
        Fail("build the detail mesh");
    if (polys->npolys == 0) return;
    // Polygons store vertex numbers in 16 bits, with 0xffff reserved as the empty mark.
    if (polys->nverts >= 0xffff) throw std::runtime_error("NavMeshData.Build: too many vertices in one tile");

    for (int i = 0; i < polys->npolys; ++i) {
        // Query filters test these flags against the area mask, so a polygon with flag 0 is not
        // found by any query. Setting the area to 0 gives all polygons the same travel cost.
        polys->flags[i] = polys->areas[i] == RC_WALKABLE_AREA ? WALKABLE_AREA_MASK : 0;
        polys->areas[i] = 0;
    }
    // The params only point into polys and detail, which must live until dtCreateNavMeshData has
    // copied them into one block.
    dtNavMeshCreateParams params{};
    params.verts = polys->verts;
    params.vertCount = polys->nverts;
    params.polys = polys->polys;
    params.polyAreas = polys->areas;
    params.polyFlags = polys->flags;
    params.polyCount = polys->npolys;
    params.nvp = polys->nvp;
    params.detailMeshes = detail->meshes;
    params.detailVerts = detail->verts;
    params.detailVertsCount = detail->nverts;
    params.detailTris = detail->tris;
    params.detailTriCount = detail->ntris;
    // These three are in world units, unlike the voxel counts in config.
    params.walkableHeight = _settings.agentHeight;
    params.walkableRadius = _settings.agentRadius;
    params.walkableClimb = _settings.agentClimb;
    params.tileX = tileX;
    // Detour calls the second grid axis y; here it is z.
    params.tileY = tileZ;
    params.tileLayer = 0;
    // Taken from the polygon mesh and not from config, whose bounds still include the border.
    rcVcopy(params.bmin, polys->bmin);
    rcVcopy(params.bmax, polys->bmax);
    params.cs = config.cs;
    params.ch = config.ch;
    params.buildBvTree = true;
    unsigned char* tile = nullptr;
    int tileBytes = 0;
    if (!dtCreateNavMeshData(&params, &tile, &tileBytes)) Fail("make a Detour tile");
    // With DT_TILE_FREE_DATA the mesh owns the block once it is added. On failure ownership stays
    // here, so it is freed before the throw.
    if (dtStatusFailed(mesh.addTile(tile, tileBytes, DT_TILE_FREE_DATA, 0, nullptr))) {
        dtFree(tile);
        Fail("add a Detour tile");
    }
    tilePolygons = polys->npolys;
}

// The common entry of the queries: returns the polygon nearest the point within the box, or 0 when
// there is none. Callers test for 0 before using _detour, which covers an empty mesh as well.
// nearest has meaning only with a result other than 0.
std::uint64_t NavMeshData::NearestPolygon(const Vector3& point, const Vector3& halfExtents, int areaMask,
                                          Vector3& nearest) {
    // Done before the search, since rebuilding a tile makes the references to its old polygons
    // invalid.
    Refresh();
    if (!_detour || (areaMask & WALKABLE_AREA_MASK) == 0) return 0;
    dtQueryFilter filter;
    // Detour flags have 16 bits, so the mask -1 for all areas becomes 0xffff.
    filter.setIncludeFlags(static_cast<unsigned short>(areaMask & 0xffff));
    dtPolyRef ref = 0;
    const Point center(point), extents(halfExtents);
    Point found;
    if (dtStatusFailed(_detour->query->findNearestPoly(center.v, extents.v, &filter, &ref, found.v)))
        return 0;
    nearest = found.ToVector();
    return ref;
}

bool NavMeshData::CalculatePath(const Vector3& source, const Vector3& target, int areaMask,
                                NavMeshPath& path) {
    // Cleared first, so that a failure at any later step leaves an empty, invalid path and not the
    // previous one.
    path._corners.clear();
    path._status = NavMeshPathStatus::PathInvalid;
    // Endpoints may lie a little off the mesh: inside an obstacle's cut-out or above the floor.
    const float reach = std::max(2.0f, 4.0f * _settings.agentRadius);
    const Vector3 extents(reach, 2.0f * _settings.agentHeight, reach);
    Vector3 start, end;
    // This lookup brings the mesh up to date, so the one for the target has nothing to rebuild and
    // startRef stays valid.
    const auto startRef = static_cast<dtPolyRef>(NearestPolygon(source, extents, areaMask, start));
    const auto endRef = static_cast<dtPolyRef>(NearestPolygon(target, extents, areaMask, end));
    if (!startRef || !endRef) return false;

    dtQueryFilter filter;
    filter.setIncludeFlags(static_cast<unsigned short>(areaMask & 0xffff));
    Detour& d = *_detour;
    int count = 0;
    const Point from(start);
    Point to(end);
    const dtStatus found =
        d.query->findPath(startRef, endRef, from.v, to.v, &filter, d.corridor, &count, MAX_POLYS);
    if (dtStatusFailed(found) || count == 0) return false;
    bool partial = dtStatusDetail(found, DT_PARTIAL_RESULT) || d.corridor[count - 1] != endRef;
    // The corridor stops at the reachable polygon closest to the target. The end is moved to the
    // point of that polygon nearest the target, so the path finishes on ground the agent can
    // reach.
    if (d.corridor[count - 1] != endRef) {
        Point closest;
        if (dtStatusSucceed(d.query->closestPointOnPoly(d.corridor[count - 1], to.v, closest.v, nullptr)))
            to = closest;
    }
    int corners = 0;
    const dtStatus straight = d.query->findStraightPath(from.v, to.v, d.corridor, count, d.corners, nullptr,
                                                        nullptr, &corners, MAX_CORNERS);
    if (dtStatusFailed(straight) || corners == 0) return false;
    // Running out of room for corners also cuts the path short of its end, so it counts as
    // partial.
    partial = partial || dtStatusDetail(straight, DT_BUFFER_TOO_SMALL);
    // Reserving the full size once lets the same path object be planned again without allocating.
    path._corners.reserve(MAX_CORNERS);
    for (int i = 0; i < corners; ++i)
        path._corners.emplace_back(d.corners[i * 3], d.corners[i * 3 + 1], d.corners[i * 3 + 2]);
    path._status = partial ? NavMeshPathStatus::PathPartial : NavMeshPathStatus::PathComplete;
    return true;
}

bool NavMeshData::SamplePosition(const Vector3& sourcePosition, NavMeshHit& hit, float maxDistance,
                                 int areaMask) {
    hit = NavMeshHit();
    // Written as a negation so that NaN is rejected along with zero and negative distances.
    if (!(maxDistance > 0)) return false;
    Vector3 nearest;
    if (!NearestPolygon(sourcePosition, Vector3(maxDistance, maxDistance, maxDistance), areaMask, nearest))
        return false;
    const float distance = Vector3::Distance(sourcePosition, nearest);
    // The search covers a box, whose corners lie farther away than maxDistance. With a limit of 2,
    // a point 1.5 off on each axis is in the box but about 2.6 away, and is refused.
    if (distance > maxDistance) return false;
    hit.position = nearest;
    hit.normal = Vector3::up;
    hit.distance = distance;
    hit.mask = WALKABLE_AREA_MASK;
    hit.hit = true;
    return true;
}

// Returns true when the way is blocked and false when the target is reached. The ray starts from
// the source snapped to the mesh, and distances are measured from there.
bool NavMeshData::Raycast(const Vector3& source, const Vector3& target, NavMeshHit& hit, int areaMask) {
    hit = NavMeshHit();
    const Vector3 extents(_settings.agentRadius + 0.5f, _settings.agentHeight, _settings.agentRadius + 0.5f);
    Vector3 start;
    const auto startRef = static_cast<dtPolyRef>(NearestPolygon(source, extents, areaMask, start));
    if (!startRef) {
        // Off the mesh: blocked where it starts.
        hit.position = source;
        hit.distance = 0;
        hit.hit = true;
        return true;
    }
    dtQueryFilter filter;
    filter.setIncludeFlags(static_cast<unsigned short>(areaMask & 0xffff));
    float t = 0;
    const Point from(start), to(target);
    Point normal;
    int visited = 0;
    if (dtStatusFailed(_detour->query->raycast(startRef, from.v, to.v, &filter, &t, normal.v,
                                               _detour->corridor, &visited, MAX_POLYS)))
        return false;
    hit.mask = WALKABLE_AREA_MASK;
    // Detour reports FLT_MAX when the ray meets no wall. hit.hit stays false, but position and
    // distance still describe the full way to the target.
    if (t == FLT_MAX || t >= 1.0f) {
        hit.position = target;
        hit.distance = Vector3::Distance(start, target);
        return false;
    }
    // t is a fraction of the way: 0.4 on a ray of 10 m puts the wall at 4 m.
    hit.position = Vector3::LerpUnclamped(start, target, t);
    hit.normal = normal.ToVector();
    hit.distance = Vector3::Distance(start, hit.position);
    hit.hit = true;
    return true;
}

// Unlike Raycast, a source off the mesh is a plain failure with an empty hit.
bool NavMeshData::FindClosestEdge(const Vector3& source, NavMeshHit& hit, int areaMask) {
    hit = NavMeshHit();
    const Vector3 extents(_settings.agentRadius + 0.5f, _settings.agentHeight, _settings.agentRadius + 0.5f);
    Vector3 start;
    const auto startRef = static_cast<dtPolyRef>(NearestPolygon(source, extents, areaMask, start));
    if (!startRef) return false;
    dtQueryFilter filter;
    filter.setIncludeFlags(static_cast<unsigned short>(areaMask & 0xffff));
    float distance = 0;
    const Point center(start);
    Point position, normal;
    // The search spreads from the snapped point and not from source, so the distance does not
    // include the gap between the two.
    if (dtStatusFailed(_detour->query->findDistanceToWall(startRef, center.v, 1000.0f, &filter, &distance,
                                                          position.v, normal.v)))
        return false;
    hit.position = position.ToVector();
    hit.normal = normal.ToVector();
    hit.distance = distance;
    hit.mask = WALKABLE_AREA_MASK;
    hit.hit = true;
    return true;
}

} // namespace Engine
