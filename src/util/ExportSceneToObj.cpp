/*
 * Turns triangle geometry into OBJ text and exports the mesh of one scene object to a file.
 * ObjWriter keeps nothing between calls: its public writers put out a group line, then the
 * vertices, then the faces, sharing two private helpers for the lines. A caller that puts several
 * groups in one file must therefore count the vertices itself. ExportSceneToObj finds the mesh,
 * opens the file, hands both to WriteMesh and reports a failed step by exception.
 */
#include "util/ExportSceneToObj.h"
#include "engine/reflect/Declare.h"
#include "engine/scene/DeclareComponent.h"

#include "engine/app/Application.h"
#include "engine/core/Debug.h"
#include "engine/render/Mesh.h"
#include "engine/render/Renderer.h"
#include "engine/scene/GameObject.h"

#include <fmt/format.h>

#include <fstream>
#include <stdexcept>

namespace Game {

void ObjWriter::Vertex(std::ostream& out, const Engine::Vector3& v) {
    // fmt prints the shortest digits that read back as the same float, where a stream's default
    // would round to six.
    out << fmt::format("v  {} {} {}\n", v.x, v.y, v.z);
}

void ObjWriter::Triangles(std::ostream& out, const std::vector<int>& indices, int firstVertex) {
    // Written as i + 2 < size because size - 2 would wrap around on an empty list. One or two
    // leftover indices are ignored. With firstVertex 8, the indices 0 1 2 become "f 9 10 11".
    for (std::size_t i = 0; i + 2 < indices.size(); i += 3)
        out << fmt::format("f {} {} {}\n", indices[i] + 1 + firstVertex, indices[i + 1] + 1 + firstVertex,
                           indices[i + 2] + 1 + firstVertex);
}

void ObjWriter::WriteMesh(std::ostream& out, const Engine::Mesh& mesh) {
    out << "g pPlane1\n";
    for (const Engine::Vector3& v : mesh.vertices())
        Vertex(out, v);
    // The offset is 0, so the face numbers are right only when no vertices come before this group
    // in the file.
    Triangles(out, mesh.triangles(), 0);
}

void ObjWriter::WriteNavMesh(std::ostream& out, const std::vector<Engine::Vector3>& vertices,
                             const std::vector<int>& indices) {
    // Both checks run before the first write, so rejected input leaves the stream untouched.
    if (indices.size() % 3 != 0)
        throw std::invalid_argument(
            fmt::format("ObjWriter.WriteNavMesh: {} indices are not whole triangles", indices.size()));
    // With 4 vertices the highest valid index is 3; a 4 would be written as 5, a vertex the file
    // lacks.
    for (std::size_t i = 0; i < indices.size(); ++i)
        if (indices[i] < 0 || static_cast<std::size_t>(indices[i]) >= vertices.size())
            throw std::invalid_argument(
                fmt::format("ObjWriter.WriteNavMesh: indices[{}] = {} is outside the {} vertices", i,
                            indices[i], vertices.size()));
    out << "g pPlane1\n";
    for (const Engine::Vector3& v : vertices)
        Vertex(out, v);
    Triangles(out, indices, 0);
}

void ObjWriter::WriteMeshCollider(std::ostream& out, int index, const Engine::Mesh& mesh,
                                  const Engine::Transform& transform, int firstVertex) {
    out << "g collider_" << index << "\n";
    for (const Engine::Vector3& v : mesh.vertices()) {
        Engine::Vector3 world = transform.TransformPoint(v);
        // z is negated after the transform, so the mirroring is along the world's axis and not the
        // mesh's own.
        world.z = -world.z;
        Vertex(out, world);
    }
    // After a first collider of 8 vertices the caller passes 8 for the next one, whose index 0
    // then becomes 9.
    Triangles(out, mesh.triangles(), firstVertex);
}

std::string ExportSceneToObj::outputPath() const {
    return (outputFolder.empty() ? Engine::Application::dataPath() : outputFolder) + "/" + fileName;
}

void ExportSceneToObj::Export() {
    Engine::Transform* target = transform()->Find(objectPath);
    if (!target)
        throw std::runtime_error(
            fmt::format("ExportSceneToObj: no object at '{}' below '{}'", objectPath, name()));
    const auto* filter = target->gameObject()->GetComponent<Engine::MeshFilter>();
    if (!filter || !filter->sharedMesh)
        throw std::runtime_error(fmt::format("ExportSceneToObj: '{}' has no collision mesh", objectPath));
    const Engine::Mesh& mesh = *filter->sharedMesh;
    Engine::Debug::Log(mesh.name());
    const std::string path = outputPath();
    // Opened only once the mesh is found, because trunc empties an existing file and a failed
    // lookup should not cost the earlier export. The stream creates no folders, so the output
    // folder must exist.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error(fmt::format("ExportSceneToObj: cannot write '{}'", path));
    ObjWriter::WriteMesh(out, mesh);
    // Forces the buffered text out, so that an error such as a full disk shows in the check below
    // and not only at close.
    out.flush();
    if (!out) throw std::runtime_error(fmt::format("ExportSceneToObj: writing '{}' failed", path));
    out.close();
    Engine::Debug::Log("ExportNavMesh Success ");
}

// Export is bound as a method, so a script can repeat the export after the one Start makes, with
// other paths if it changes the fields.
ENGINE_DECLARE(ExportSceneToObj) {
    Engine::DeclareComponent<ExportSceneToObj>("Game.ExportSceneToObj")
        .Base<Engine::Behaviour>()
        .Property<&Engine::Behaviour::enabled, &Engine::Behaviour::SetEnabled>("enabled")
        .Authored()
        .Field<&ExportSceneToObj::objectPath>("objectPath")
        .Authored()
        .Field<&ExportSceneToObj::outputFolder>("outputFolder")
        .Authored()
        .Field<&ExportSceneToObj::fileName>("fileName")
        .Authored()
        .Method<&ExportSceneToObj::Export>("Export");
}

} // namespace Game
