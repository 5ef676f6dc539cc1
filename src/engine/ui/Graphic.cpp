/*
 * Keeps the list of enabled graphics, limits the values set on images and texts, and declares the
 * interface's drawing types to reflection. OnEnable and OnDisable maintain the list, and
 * EventSystem::RaycastTop walks it through active() to find what a pointer hits. Fill amount and
 * font size are declared through their setters, so values written by reflection are clamped just
 * as those from C++ are.
 */
#include "engine/ui/Graphic.h"
#include "engine/reflect/Declare.h"
#include "engine/scene/DeclareComponent.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/RectTransform.h"

#include <fmt/format.h>

#include <algorithm>
#include <stdexcept>

namespace Engine {

namespace {

// Raw pointers in the order of enabling, not in drawing order; a reader that needs the topmost
// graphic has to compare them itself.
std::vector<Graphic*>& Active() {
    static std::vector<Graphic*> graphics;
    return graphics;
}

} // namespace

Graphic::~Graphic() {
    // Does nothing when OnDisable has already removed the graphic; otherwise it keeps a dangling
    // pointer out of the list.
    std::erase(Active(), this);
}

RectTransform* Graphic::rectTransform() const {
    return ComponentAs<RectTransform>(transform());
}

void Graphic::OnEnable() {
    auto& graphics = Active();
    // The search keeps each graphic in the list once, even if OnEnable runs again without an
    // OnDisable between.
    if (std::find(graphics.begin(), graphics.end(), this) == graphics.end()) graphics.push_back(this);
}

void Graphic::OnDisable() {
    std::erase(Active(), this);
}

// This is the live list, not a copy: enabling, disabling or destroying a graphic while looping
// over it changes the vector and can invalidate the loop's iterators.
const std::vector<Graphic*>& Graphic::active() {
    return Active();
}

void Image::SetFillAmount(float value) {
    _fillAmount = std::clamp(value, 0.0f, 1.0f);
}

void Image::SetNativeSize() {
    // Tested before the transform, so an image without a sprite returns quietly even where the
    // rectangle transform is absent too.
    if (!sprite) return;
    RectTransform* rect = rectTransform();
    if (!rect)
        throw std::logic_error(fmt::format("Image '{}': SetNativeSize needs a rectangle transform", name()));
    // A sprite of 64 by 32 pixels gives a size delta of (64, 32).
    rect->SetSizeDelta(Vector2(sprite->rect().width, sprite->rect().height));
}

void Text::SetFontSize(int value) {
    // Out-of-range sizes are pulled in rather than refused: -5 becomes 0 and 400 becomes 300.
    _fontSize = std::clamp(value, 0, 300);
}

namespace R = Reflect;

// The strings are separate from the enumerators, so renaming an enumerator in C++ leaves the
// reflected name as it was.
ENGINE_DECLARE(ImageType) {
    R::Enum<ImageType>("Engine.ImageType")
        .Value("Simple", ImageType::Simple)
        .Value("Sliced", ImageType::Sliced)
        .Value("Tiled", ImageType::Tiled)
        .Value("Filled", ImageType::Filled);
}

ENGINE_DECLARE(FillMethod) {
    R::Enum<FillMethod>("Engine.FillMethod")
        .Value("Horizontal", FillMethod::Horizontal)
        .Value("Vertical", FillMethod::Vertical)
        .Value("Radial90", FillMethod::Radial90)
        .Value("Radial180", FillMethod::Radial180)
        .Value("Radial360", FillMethod::Radial360);
}

ENGINE_DECLARE(TextAnchor) {
    R::Enum<TextAnchor>("Engine.TextAnchor")
        .Value("UpperLeft", TextAnchor::UpperLeft)
        .Value("UpperCenter", TextAnchor::UpperCenter)
        .Value("UpperRight", TextAnchor::UpperRight)
        .Value("MiddleLeft", TextAnchor::MiddleLeft)
        .Value("MiddleCenter", TextAnchor::MiddleCenter)
        .Value("MiddleRight", TextAnchor::MiddleRight)
        .Value("LowerLeft", TextAnchor::LowerLeft)
        .Value("LowerCenter", TextAnchor::LowerCenter)
        .Value("LowerRight", TextAnchor::LowerRight);
}

// Only a getter is given for rect, so reflection has no setter to change it with.
ENGINE_DECLARE(Sprite) {
    R::Class<Sprite>("Engine.Sprite").Base<Object>().NoFactory().Property<&Sprite::rect>("rect");
}

ENGINE_DECLARE(SpriteAtlas) {
    R::Class<SpriteAtlas>("Engine.SpriteAtlas")
        .Base<Object>()
        .NoFactory()
        .Property<&SpriteAtlas::spriteCount>("spriteCount")
        .Method<&SpriteAtlas::GetSprite>("GetSprite", {"name"});
}

// Image and Text name this declaration as their base, so enabled, color, raycastTarget and
// rectTransform are declared once here and not repeated there.
ENGINE_DECLARE(Graphic) {
    DeclareComponent<Graphic>("Engine.Graphic")
        .Base<Behaviour>()
        .Property<&Behaviour::enabled, &Behaviour::SetEnabled>("enabled")
        .Authored()
        .NoFactory()
        .Field<&Graphic::color>("color")
        .Authored()
        .Field<&Graphic::raycastTarget>("raycastTarget")
        .Authored()
        .Property<&Graphic::rectTransform>("rectTransform");
}

ENGINE_DECLARE(Image) {
    DeclareComponent<Image>("Engine.Image")
        .Base<Graphic>()
        .Property(
            "sprite", [](const Image& i) { return i.sprite.get(); },
            [](Image& i, Sprite* s) { i.sprite = s; })
        .Authored()
        .Field<&Image::type>("type")
        .Authored()
        .Field<&Image::fillMethod>("fillMethod")
        .Authored()
        .Field<&Image::fillOrigin>("fillOrigin")
        .Authored()
        .Field<&Image::fillClockwise>("fillClockwise")
        .Authored()
        .Field<&Image::preserveAspect>("preserveAspect")
        .Authored()
        .Property<&Image::fillAmount, &Image::SetFillAmount>("fillAmount")
        .Authored()
        .Method<&Image::SetNativeSize>("SetNativeSize");
}

ENGINE_DECLARE(Text) {
    DeclareComponent<Text>("Engine.Text")
        .Base<Graphic>()
        .Field<&Text::text>("text")
        .Authored()
        .Field<&Text::font>("font")
        .Authored()
        .Property<&Text::fontSize, &Text::SetFontSize>("fontSize")
        .Authored()
        .Field<&Text::alignment>("alignment")
        .Authored()
        .Field<&Text::supportRichText>("supportRichText")
        .Authored()
        .Field<&Text::lineSpacing>("lineSpacing")
        .Authored();
}

} // namespace Engine
