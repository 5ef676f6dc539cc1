#pragma once

#include "engine/math/Vector3.h"
#include "engine/scene/Behaviour.h"

#include <ostream>
#include <string>
#include <vector>

namespace Engine {
class Mesh;
class Transform;
} // namespace Engine

namespace Game {

// Wavefront OBJ lines for collision geometry: "g <group>", "v  x y z" (two spaces) per vertex and
// "f a b c" (1-based) per triangle.
class ObjWriter {
public:
    // The group "g pPlane1", then the vertices in the mesh's own space and the triangles.
    static void WriteMesh(std::ostream& out, const Engine::Mesh& mesh);
    // The group "g pPlane1", then a triangulated navigation mesh. Throws std::invalid_argument naming a bad
    // index when the indices are not triangles over the vertices.
    static void WriteNavMesh(std::ostream& out, const std::vector<Engine::Vector3>& vertices,
                             const std::vector<int>& indices);
    // The group "g collider_<index>", then the vertices in world space with z negated, then the triangles.
    // `firstVertex` is the number of vertices written before (the OBJ numbering runs through the file).
    static void WriteMeshCollider(std::ostream& out, int index, const Engine::Mesh& mesh,
                                  const Engine::Transform& transform, int firstVertex = 0);

private:
    static void Vertex(std::ostream& out, const Engine::Vector3& v);
    static void Triangles(std::ostream& out, const std::vector<int>& indices, int firstVertex);
};

// Development tool: when it starts, writes the collision mesh of the descendant at `objectPath` to
// `outputFolder`/`fileName` (the folder defaults to the application's data folder) and logs
// "ExportNavMesh Success ". The mesh is the descendant's mesh filter's shared mesh.
class ExportSceneToObj : public Engine::Behaviour {
public:
    std::string objectPath = "House/House 2";
    std::string outputFolder; // empty: Application::dataPath()
    std::string fileName = "Collsion.obj";

    std::string outputPath() const;
    // Throws std::runtime_error naming the object path or the file when either is missing or unwritable.
    void Export();
    void Start() override { Export(); }
};

} // namespace Game
