#include "engine/nav/NavMeshData.h"
#include "engine/nav/NavMeshObstacle.h"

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

constexpr int MAX_POLYS = 512;    // polygons in one path corridor
constexpr int MAX_CORNERS = 256;  // corners of one path
constexpr int QUERY_NODES = 4096; // search nodes of one query
constexpr long long MAX_CELLS = 1LL << 26;

template <class T, void (*Free)(T*)> struct RecastDeleter {
    void operator()(T* p) const { Free(p); }
};
template <class T, void (*Free)(T*)> using RecastPtr = std::unique_ptr<T, RecastDeleter<T, Free>>;

[[noreturn]] void Fail(const char* step) {
    throw std::runtime_error(std::string("NavMeshData.Build: Recast failed to ") + step);
}

void MarkObstacles(rcContext& context, rcCompactHeightfield& field) {
    for (const NavMeshObstacle* obstacle : NavMeshObstacle::Enabled()) {
        const NavMeshCarveVolume volume = obstacle->CarveVolume();
        if (volume.cylinder) {
            const float base[3] = {volume.base.x, volume.base.y, volume.base.z};
            rcMarkCylinderArea(&context, base, volume.radius, volume.height, RC_NULL_AREA, field);
        } else if (volume.footprintCount >= 3) {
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

// Recast and Detour take points as three floats.
struct Point {
    float v[3];
    explicit Point(const Vector3& p) : v{p.x, p.y, p.z} {}
    Point() : v{0, 0, 0} {}
    Vector3 ToVector() const { return Vector3(v[0], v[1], v[2]); }
};

} // namespace

struct NavMeshData::Detour {
    dtNavMesh* mesh = nullptr;
    dtNavMeshQuery* query = nullptr;
    int polygons = 0;
    dtPolyRef corridor[MAX_POLYS];
    float corners[MAX_CORNERS * 3];

    ~Detour() {
        dtFreeNavMeshQuery(query);
        dtFreeNavMesh(mesh);
    }
};

NavMeshData::~NavMeshData() = default;

std::shared_ptr<NavMeshData> NavMeshData::Build(const INavMeshTriangleSource& source,
                                                const NavMeshBuildSettings& settings) {
    settings.Validate();
    std::vector<Vector3> vertices;
    std::vector<int> triangles;
    source.AppendTriangles(vertices, triangles);
    std::shared_ptr<NavMeshData> data(new NavMeshData());
    data->_settings = settings;
    data->_vertices.reserve(vertices.size() * 3);
    for (const Vector3& v : vertices) {
        if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z))
            throw std::invalid_argument("NavMeshData.Build: a vertex of the source is not finite");
        data->_vertices.insert(data->_vertices.end(), {v.x, v.y, v.z});
    }
    data->_triangles = std::move(triangles);
    data->_areas.assign(data->_triangles.size() / 3, RC_NULL_AREA);
    data->_obstaclesVersion = NavMeshObstacle::carveVersion();
    data->Rebuild();
    return data;
}

void NavMeshData::Refresh() {
    if (_obstaclesVersion == NavMeshObstacle::carveVersion()) return;
    _obstaclesVersion = NavMeshObstacle::carveVersion();
    Rebuild();
}

int NavMeshData::polygonCount() const {
    return _detour ? _detour->polygons : 0;
}

void NavMeshData::Rebuild() {
    ++_version;
    _detour.reset();
    const int vertexCount = static_cast<int>(_vertices.size() / 3);
    const int triangleCount = static_cast<int>(_triangles.size() / 3);
    if (triangleCount == 0) return;

    rcContext context(false);
    rcConfig config{};
    config.cs = _settings.CellSize();
    config.ch = _settings.CellHeight();
    config.walkableSlopeAngle = _settings.agentSlope;
    config.walkableHeight = static_cast<int>(std::ceil(_settings.agentHeight / config.ch));
    config.walkableClimb = static_cast<int>(std::floor(_settings.agentClimb / config.ch));
    config.walkableRadius = static_cast<int>(std::ceil(_settings.agentRadius / config.cs));
    config.maxEdgeLen = static_cast<int>(12.0f / config.cs);
    config.maxSimplificationError = 1.3f;
    config.minRegionArea = static_cast<int>(_settings.minRegionArea / (config.cs * config.cs));
    config.mergeRegionArea = 400;
    config.maxVertsPerPoly = DT_VERTS_PER_POLYGON;
    config.detailSampleDist = 6.0f * config.cs;
    config.detailSampleMaxError = config.ch;
    rcCalcBounds(_vertices.data(), vertexCount, config.bmin, config.bmax);
    // Room above the highest surface for the agent to stand.
    config.bmax[1] += _settings.agentHeight;
    rcCalcGridSize(config.bmin, config.bmax, config.cs, &config.width, &config.height);
    if (static_cast<long long>(config.width) * config.height > MAX_CELLS)
        throw std::runtime_error("NavMeshData.Build: " + std::to_string(config.width) + " x " +
                                 std::to_string(config.height) + " voxels are too many; raise voxelSize");

    RecastPtr<rcHeightfield, rcFreeHeightField> solid(rcAllocHeightfield());
    if (!solid || !rcCreateHeightfield(&context, *solid, config.width, config.height, config.bmin,
                                       config.bmax, config.cs, config.ch))
        Fail("create the height field");
    std::fill(_areas.begin(), _areas.end(), RC_NULL_AREA);
    rcMarkWalkableTriangles(&context, config.walkableSlopeAngle, _vertices.data(), vertexCount,
                            _triangles.data(), triangleCount, _areas.data());
    if (!rcRasterizeTriangles(&context, _vertices.data(), vertexCount, _triangles.data(), _areas.data(),
                              triangleCount, *solid, config.walkableClimb))
        Fail("rasterize the triangles");
    rcFilterLowHangingWalkableObstacles(&context, config.walkableClimb, *solid);
    rcFilterLedgeSpans(&context, config.walkableHeight, config.walkableClimb, *solid);
    rcFilterWalkableLowHeightSpans(&context, config.walkableHeight, *solid);

    RecastPtr<rcCompactHeightfield, rcFreeCompactHeightfield> compact(rcAllocCompactHeightfield());
    if (!compact ||
        !rcBuildCompactHeightfield(&context, config.walkableHeight, config.walkableClimb, *solid, *compact))
        Fail("build the compact height field");
    solid.reset();
    // Before the erosion, so that paths keep the agent radius away from obstacles too.
    MarkObstacles(context, *compact);
    if (!rcErodeWalkableArea(&context, config.walkableRadius, *compact)) Fail("erode the walkable area");
    if (!rcBuildDistanceField(&context, *compact)) Fail("build the distance field");
    if (!rcBuildRegions(&context, *compact, 0, config.minRegionArea, config.mergeRegionArea))
        Fail("build the regions");

    RecastPtr<rcContourSet, rcFreeContourSet> contours(rcAllocContourSet());
    if (!contours ||
        !rcBuildContours(&context, *compact, config.maxSimplificationError, config.maxEdgeLen, *contours))
        Fail("build the contours");
    RecastPtr<rcPolyMesh, rcFreePolyMesh> polys(rcAllocPolyMesh());
    if (!polys || !rcBuildPolyMesh(&context, *contours, config.maxVertsPerPoly, *polys))
        Fail("build the polygon mesh");
    RecastPtr<rcPolyMeshDetail, rcFreePolyMeshDetail> detail(rcAllocPolyMeshDetail());
    if (!detail || !rcBuildPolyMeshDetail(&context, *polys, *compact, config.detailSampleDist,
                                          config.detailSampleMaxError, *detail))
        Fail("build the detail mesh");
    if (polys->npolys == 0) return; // nothing walkable: an empty mesh
    if (polys->nverts >= 0xffff)
        throw std::runtime_error("NavMeshData.Build: too many vertices for one tile");

    for (int i = 0; i < polys->npolys; ++i) {
        polys->flags[i] = polys->areas[i] == RC_WALKABLE_AREA ? WALKABLE_AREA_MASK : 0;
        polys->areas[i] = 0;
    }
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
    params.walkableHeight = _settings.agentHeight;
    params.walkableRadius = _settings.agentRadius;
    params.walkableClimb = _settings.agentClimb;
    rcVcopy(params.bmin, polys->bmin);
    rcVcopy(params.bmax, polys->bmax);
    params.cs = config.cs;
    params.ch = config.ch;
    params.buildBvTree = true;
    unsigned char* tile = nullptr;
    int tileSize = 0;
    if (!dtCreateNavMeshData(&params, &tile, &tileSize)) Fail("make the Detour tile");

    auto detour = std::make_unique<Detour>();
    detour->mesh = dtAllocNavMesh();
    if (!detour->mesh) {
        dtFree(tile);
        Fail("allocate the Detour mesh");
    }
    if (dtStatusFailed(detour->mesh->init(tile, tileSize, DT_TILE_FREE_DATA))) {
        dtFree(tile);
        Fail("initialise the Detour mesh");
    }
    detour->query = dtAllocNavMeshQuery();
    if (!detour->query || dtStatusFailed(detour->query->init(detour->mesh, QUERY_NODES)))
        Fail("initialise the Detour query");
    detour->polygons = polys->npolys;
    _detour = std::move(detour);
}

std::uint64_t NavMeshData::NearestPolygon(const Vector3& point, const Vector3& halfExtents, int areaMask,
                                          Vector3& nearest) {
    Refresh();
    if (!_detour || (areaMask & WALKABLE_AREA_MASK) == 0) return 0;
    dtQueryFilter filter;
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
    path._corners.clear();
    path._status = NavMeshPathStatus::PathInvalid;
    // Endpoints may lie a little off the mesh: inside an obstacle's cut-out or above the floor.
    const float reach = std::max(2.0f, 4.0f * _settings.agentRadius);
    const Vector3 extents(reach, 2.0f * _settings.agentHeight, reach);
    Vector3 start, end;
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
    if (d.corridor[count - 1] != endRef) {
        Point closest;
        if (dtStatusSucceed(d.query->closestPointOnPoly(d.corridor[count - 1], to.v, closest.v, nullptr)))
            to = closest;
    }
    int corners = 0;
    const dtStatus straight = d.query->findStraightPath(from.v, to.v, d.corridor, count, d.corners, nullptr,
                                                        nullptr, &corners, MAX_CORNERS);
    if (dtStatusFailed(straight) || corners == 0) return false;
    partial = partial || dtStatusDetail(straight, DT_BUFFER_TOO_SMALL);
    path._corners.reserve(MAX_CORNERS);
    for (int i = 0; i < corners; ++i)
        path._corners.emplace_back(d.corners[i * 3], d.corners[i * 3 + 1], d.corners[i * 3 + 2]);
    path._status = partial ? NavMeshPathStatus::PathPartial : NavMeshPathStatus::PathComplete;
    return true;
}

bool NavMeshData::SamplePosition(const Vector3& sourcePosition, NavMeshHit& hit, float maxDistance,
                                 int areaMask) {
    hit = NavMeshHit();
    if (!(maxDistance > 0)) return false;
    Vector3 nearest;
    if (!NearestPolygon(sourcePosition, Vector3(maxDistance, maxDistance, maxDistance), areaMask, nearest))
        return false;
    const float distance = Vector3::Distance(sourcePosition, nearest);
    if (distance > maxDistance) return false;
    hit.position = nearest;
    hit.normal = Vector3::up;
    hit.distance = distance;
    hit.mask = WALKABLE_AREA_MASK;
    hit.hit = true;
    return true;
}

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
    if (t == FLT_MAX || t >= 1.0f) {
        hit.position = target;
        hit.distance = Vector3::Distance(start, target);
        return false;
    }
    hit.position = Vector3::LerpUnclamped(start, target, t);
    hit.normal = normal.ToVector();
    hit.distance = Vector3::Distance(start, hit.position);
    hit.hit = true;
    return true;
}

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
