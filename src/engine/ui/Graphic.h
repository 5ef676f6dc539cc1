#pragma once

#include "engine/core/Ref.h"
#include "engine/math/Color.h"
#include "engine/scene/Behaviour.h"
#include "engine/ui/Sprite.h"

#include <memory>
#include <string>
#include <vector>

namespace Engine {

class RectTransform;

// Something an interface draws: a colour and, when raycastTarget is set, a target for pointer events.
class Graphic : public Behaviour {
public:
    Graphic() = default;
    ~Graphic() override;

    Color color{1, 1, 1, 1};
    bool raycastTarget = true;
    // The object's rectangle transform, or null when it has a plain transform.
    RectTransform* rectTransform() const;

    void OnEnable() override;
    void OnDisable() override;
    // Enabled graphics in active objects.
    static const std::vector<Graphic*>& active();
};

enum class ImageType { Simple, Sliced, Tiled, Filled };
enum class FillMethod { Horizontal, Vertical, Radial90, Radial180, Radial360 };

class Image : public Graphic {
public:
    // Absent once its atlas is unloaded.
    Ref<Sprite> sprite;
    ImageType type = ImageType::Simple;
    FillMethod fillMethod = FillMethod::Radial360;
    int fillOrigin = 0;
    bool fillClockwise = true;
    bool preserveAspect = false;
    float fillAmount() const { return _fillAmount; }
    // Clamped to [0, 1].
    void SetFillAmount(float value);
    // The rectangle takes the sprite's pixel size. Throws std::logic_error when the object has no rectangle
    // transform; nothing without a sprite.
    void SetNativeSize();

private:
    float _fillAmount = 1.0f;
};

enum class TextAnchor {
    UpperLeft,
    UpperCenter,
    UpperRight,
    MiddleLeft,
    MiddleCenter,
    MiddleRight,
    LowerLeft,
    LowerCenter,
    LowerRight
};

class Text : public Graphic {
public:
    std::string text;
    std::string font = "Arial";
    int fontSize() const { return _fontSize; }
    // Clamped to [0, 300].
    void SetFontSize(int value);
    TextAnchor alignment = TextAnchor::UpperLeft;
    bool supportRichText = true;
    float lineSpacing = 1.0f;

private:
    int _fontSize = 14;
};

} // namespace Engine
