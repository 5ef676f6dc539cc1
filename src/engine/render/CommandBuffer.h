#pragma once

#include "engine/math/Color.h"
#include "engine/math/Vector4.h"
#include "engine/render/RenderTypes.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Engine {

class Material;
class RenderTexture;

// A recorded list of render commands, run by a camera at the event it is attached to. Headless: running
// it manages the temporary targets and sets the global shader values; draws and copies move no pixels.
class CommandBuffer {
public:
    struct Command {
        enum class Kind {
            GetTemporaryRT,
            ReleaseTemporaryRT,
            Blit,
            SetGlobalVector,
            SetGlobalFloat,
            SetGlobalTexture,
            ClearRenderTarget
        };
        Kind kind = Kind::Blit;
        int nameId = -1;
        // Temporary targets: a negative size is the camera's pixel size divided by its magnitude.
        int width = 0, height = 0, depthBuffer = 0;
        FilterMode filter = FilterMode::Point;
        RenderTextureFormat format = RenderTextureFormat::Default;
        RenderTargetIdentifier source, dest;
        std::shared_ptr<Material> material;
        int pass = -1;
        Vector4 vector;
        float value = 0.0f;
        Color color;
        bool clearDepth = false, clearColor = false;

        // One readable line, for logs and tests: "Blit _Grab0_Temp1 -> _Grab0_Temp2 material Blur".
        std::string ToString() const;
    };

    std::string name;

    void GetTemporaryRT(int nameId, int width, int height, int depthBuffer = 0,
                        FilterMode filter = FilterMode::Point,
                        RenderTextureFormat format = RenderTextureFormat::Default);
    void ReleaseTemporaryRT(int nameId);
    // Copies `source` into `dest`, through `material` when given (all passes when pass is -1).
    void Blit(const RenderTargetIdentifier& source, const RenderTargetIdentifier& dest,
              std::shared_ptr<Material> material = nullptr, int pass = -1);
    void SetGlobalVector(int nameId, const Vector4& value);
    void SetGlobalVector(std::string_view name, const Vector4& value);
    void SetGlobalFloat(int nameId, float value);
    void SetGlobalTexture(int nameId, const RenderTargetIdentifier& value);
    void SetGlobalTexture(std::string_view name, const RenderTargetIdentifier& value);
    void ClearRenderTarget(bool clearDepth, bool clearColor, const Color& backgroundColor);
    void Clear() { _commands.clear(); }

    const std::vector<Command>& commands() const { return _commands; }
    int sizeInBytes() const { return static_cast<int>(_commands.size() * sizeof(Command)); }

    // Runs the list for a camera of that pixel size. Throws std::runtime_error naming the list and the
    // command when a command uses a temporary target that is not held.
    void Execute(int cameraWidth, int cameraHeight) const;

private:
    Command& Add(Command::Kind kind);
    std::vector<Command> _commands;
    mutable std::vector<std::pair<int, std::shared_ptr<RenderTexture>>> _held;
};

} // namespace Engine
