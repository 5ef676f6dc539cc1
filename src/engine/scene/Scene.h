#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace Engine {

class GameObject;
class World;

// A set of root objects. The scene owns its roots; each root owns its subtree.
class Scene {
public:
    explicit Scene(std::string name);
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    const std::string& name() const { return _name; }
    // The world that holds the scene; null for a scene made on its own.
    World* world() const { return _world; }
    int rootCount() const { return static_cast<int>(_roots.size()); }
    const std::vector<GameObject*>& roots() const { return _roots; }
    void GetRootGameObjects(std::vector<GameObject*>& out) const;
    // Destroys every root object now, as the roots were when the call began. While it runs the scene takes
    // no new roots (a hook that tries gets an error), so it always ends.
    void Clear();
    // Clears the scene for good: it takes no roots from now on.
    void Close();
    // Whether objects may be created in or moved to the root of this scene; throws std::logic_error naming
    // `what` when not.
    void RequireOpen(const char* what) const;

private:
    friend class GameObject;
    friend class Transform;
    friend class World;
    void AddRoot(GameObject* object, int index = -1);
    void RemoveRoot(GameObject* object);
    int IndexOfRoot(const GameObject* object) const;

    std::string _name;
    World* _world = nullptr;
    std::vector<GameObject*> _roots;
    bool _clearing = false;
    bool _closed = false;
};

// The scenes of the current player: the active one and the one whose objects survive scene changes.
class SceneManager {
public:
    static Scene& GetActiveScene();
    static Scene& persistentScene();
    // Replaces the active scene by a new empty one; its objects are destroyed, persistent ones survive.
    static Scene& NewActiveScene(std::string name);
};

} // namespace Engine
