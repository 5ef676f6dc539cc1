#pragma once

#include "engine/physics/Collider.h"

#include <memory>
#include <vector>

class btTriangleIndexVertexArray;

namespace Engine {

// A box of `size` around `center`. A size of 0 along an axis makes a sheet, which still overlaps and is
// hit by queries.
class BoxCollider : public Collider {
public:
    BoxCollider() = default;

    const Vector3& center() const { return _center; }
    void SetCenter(const Vector3& value);
    const Vector3& size() const { return _size; }
    // Throws std::invalid_argument naming the size when a component is negative or not finite.
    void SetSize(const Vector3& value);

protected:
    std::unique_ptr<btCollisionShape> BuildShape(const Vector3& scale, bool onBody) override;
    Vector3 shapeOffset() const override { return _center; }

private:
    Vector3 _center;
    Vector3 _size = Vector3::one;
};

class SphereCollider : public Collider {
public:
    SphereCollider() = default;

    const Vector3& center() const { return _center; }
    void SetCenter(const Vector3& value);
    float radius() const { return _radius; }
    // Throws std::invalid_argument naming the radius when it is negative or not finite.
    void SetRadius(float value);

protected:
    std::unique_ptr<btCollisionShape> BuildShape(const Vector3& scale, bool onBody) override;
    Vector3 shapeOffset() const override { return _center; }

private:
    Vector3 _center;
    float _radius = 0.5f;
};

// A capsule along the local axis `direction` (0 x, 1 y, 2 z); `height` includes both caps.
class CapsuleCollider : public Collider {
public:
    CapsuleCollider() = default;

    const Vector3& center() const { return _center; }
    void SetCenter(const Vector3& value);
    float radius() const { return _radius; }
    void SetRadius(float value);
    float height() const { return _height; }
    void SetHeight(float value);
    int direction() const { return _direction; }
    // Throws std::out_of_range unless 0 <= value <= 2.
    void SetDirection(int value);

protected:
    std::unique_ptr<btCollisionShape> BuildShape(const Vector3& scale, bool onBody) override;
    Vector3 shapeOffset() const override { return _center; }

private:
    Vector3 _center;
    float _radius = 0.5f;
    float _height = 2.0f;
    int _direction = 1;
};

// Triangles in the object's space. Static ones collide as the exact triangles; attached to a rigid body,
// or when `convex` is set, the collider acts as the convex hull of its vertices.
class MeshCollider : public Collider {
public:
    MeshCollider() = default;
    ~MeshCollider() override;

    const std::vector<Vector3>& vertices() const { return _vertices; }
    const std::vector<int>& triangles() const { return _triangles; }
    // Three indices per triangle. Throws std::invalid_argument naming `triangles` when its length is not a
    // multiple of three or an index is outside the vertices.
    void SetMesh(std::vector<Vector3> vertices, std::vector<int> triangles);
    // One list at a time, as content sets them: an index outside the vertices is reported (in the log,
    // naming the object) when the shape is built, and the collider then has no shape.
    void SetVertices(std::vector<Vector3> vertices);
    void SetTriangles(std::vector<int> triangles);
    bool convex() const { return _convex; }
    void SetConvex(bool value);

protected:
    std::unique_ptr<btCollisionShape> BuildShape(const Vector3& scale, bool onBody) override;

private:
    std::vector<Vector3> _vertices;
    std::vector<int> _triangles;
    bool _convex = false;
    std::vector<float> _scaled; // the vertices as the current shape uses them
    std::unique_ptr<btTriangleIndexVertexArray> _mesh;
};

// A height field: `heights` holds `resolutionX` by `resolutionZ` samples (x fastest) in [0, 1], scaled by
// size.y; the samples span size.x by size.z from the object's origin towards +x and +z.
class TerrainCollider : public Collider {
public:
    TerrainCollider() = default;

    int resolutionX() const { return _resolutionX; }
    int resolutionZ() const { return _resolutionZ; }
    const std::vector<float>& heights() const { return _heights; }
    const Vector3& size() const { return _size; }
    // Throws std::invalid_argument naming the argument: each resolution at least 2, heights of
    // resolutionX * resolutionZ samples, a positive finite size.
    void SetHeights(int resolutionX, int resolutionZ, std::vector<float> heights, const Vector3& size);
    // One field at a time, as content sets them: a sample count that does not match the resolution is
    // reported (in the log, naming the object) when the shape is built, and the collider then has no shape.
    void SetResolutionX(int value);
    void SetResolutionZ(int value);
    void SetHeightSamples(std::vector<float> heights);
    void SetSize(const Vector3& value);
    // Height in metres above the object's origin at a local (x, z), bilinear between samples; 0 outside.
    float SampleHeight(float x, float z) const;

protected:
    std::unique_ptr<btCollisionShape> BuildShape(const Vector3& scale, bool onBody) override;
    Vector3 shapeOffset() const override;

private:
    bool consistent() const;
    int _resolutionX = 2;
    int _resolutionZ = 2;
    std::vector<float> _heights = std::vector<float>(4, 0.0f);
    Vector3 _size = Vector3(1.0f, 1.0f, 1.0f);
    std::vector<float> _scaledHeights; // the samples as the current shape uses them
};

} // namespace Engine
