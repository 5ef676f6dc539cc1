// Pop-ups, minimap icons, capture-point markers, timeout buttons and the beam selector as scripts and
// content see them.
#include "battle/vehicle/TankUnit.h"
#include "engine/reflect/Declare.h"
#include "engine/scene/DeclareComponent.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/RectTransform.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Sprite.h"
#include "script/Callbacks.h"
#include "ui/BeamSelector.h"
#include "ui/CapturePointUI.h"
#include "ui/HUDPOP.h"
#include "ui/MinimapItem.h"
#include "ui/MinimapPlayer.h"
#include "ui/TimeoutButton.h"

namespace Game {

// No field here is marked as authored: a pop-up gets its root and callback through Init and its
// content through Set. Set takes the colour as four channels and the world position as three
// coordinates, so its eleven names must keep the order of the C++ parameters. Show is a field on
// this type, whereas on the minimap icons it is a method.
ENGINE_DECLARE(HUDPOPExports) {
    using P = HUDPOP;
    Engine::DeclareComponent<P>("Game.HUDPOP")
        .Base<Engine::Behaviour>()
        .Field<&P::text>("text")
        .Field<&P::color>("color")
        .Field<&P::displaySecond>("displaySecond")
        .Field<&P::displaySpeed>("displaySpeed")
        .Field<&P::showSecond>("showSecond")
        .Field<&P::worldPosition>("worldPosition")
        .Field<&P::callback>("callback")
        .Field<&P::popRoot>("popRoot")
        .Field<&P::screenPosition>("screenPosition")
        .Field<&P::InScreen>("InScreen")
        .Field<&P::Show>("Show")
        .Method<&P::Init>("Init", {"popRoot", "callback"})
        .Method<&P::Set>("Set", {"text", "textSize", "colorR", "colorG", "colorB", "colorA", "displaySecond",
                                 "displaySpeed", "posX", "posY", "posZ"})
        .Method<&P::Over>("Over");
}

// Both icon types share one declaration so that MinimapItem is declared before MinimapPlayer names
// it as its base.
ENGINE_DECLARE(MinimapExports) {
    using M = MinimapItem;
    // SetColor is overloaded, so a bare member pointer would be ambiguous as a template argument;
    // the two lambdas each pick one overload, with four channels or one Color. The size,
    // minimapSize and lerpSpeed fields are authored and are also the arguments of Init.
    Engine::DeclareComponent<M>("Game.MinimapItem")
        .Base<Engine::Behaviour>()
        .Field<&M::localPosition>("localPosition")
        .Field<&M::MiniHull>("MiniHull")
        .Field<&M::image>("image")
        .Field<&M::size>("size")
        .Authored()
        .Field<&M::minimapSize>("minimapSize")
        .Authored()
        .Field<&M::lerpSpeed>("lerpSpeed")
        .Authored()
        .Method<&M::Init>("Init", {"size", "minimapSize", "lerpSpeed"})
        .Method<&M::SetSize>("SetSize", {"x", "y"})
        .Method("SetColor", [](M& m, float r, float g, float b, float a) { m.SetColor(r, g, b, a); },
                {"r", "g", "b", "a"})
        .Method("SetColor", [](M& m, const Engine::Color& color) { m.SetColor(color); }, {"color"})
        .Method<&M::SetSprite>("SetSprite", {"img"})
        .Method<&M::Show>("Show", {"x", "z"})
        .Method<&M::Hiden>("Hiden")
        .Method<&M::SetWorldPoint>("SetWorldPoint", {"x", "z"});

    using P = MinimapPlayer;
    // Init is declared again because the player's version takes the tank as a fourth argument.
    // Show and SetWorldPoint keep the parameter names of the base entry, so a script calls both
    // kinds of icon alike.
    Engine::DeclareComponent<P>("Game.MinimapPlayer")
        .Base<MinimapItem>()
        .Field<&P::MiniTurret>("MiniTurret")
        .Field<&P::Tank>("Tank")
        .Field<&P::MiniHullLocalRotation>("MiniHullLocalRotation")
        .Field<&P::MiniTurretLocalRotation>("MiniTurretLocalRotation")
        .Method<&P::Init>("Init", {"size", "minimapSize", "lerpSpeed", "tank"})
        .Method<&P::SetTurret>("SetTurret", {"tank"})
        .Method<&P::Show>("Show", {"x", "z"})
        .Method<&P::SetWorldPoint>("SetWorldPoint", {"x", "z"});
}

// The spelling captruePointId belongs to the field and to Init's argument, while
// SetNameTextFromCaptureId says capturePointId; callers must use each as it stands. Of the fields
// only side is authored, and Init takes a side as well.
ENGINE_DECLARE(CapturePointUIExports) {
    using C = CapturePointUI;
    Engine::DeclareComponent<C>("Game.CapturePointUI")
        .Base<Engine::Behaviour>()
        .Field<&C::captruePointId>("captruePointId")
        .Field<&C::circle1Image>("circle1Image")
        .Field<&C::circle2Image>("circle2Image")
        .Field<&C::nameText>("nameText")
        .Field<&C::rectTrans>("rectTrans")
        .Field<&C::root>("root")
        .Field<&C::point>("point")
        .Field<&C::side>("side")
        .Authored()
        .Field<&C::screenPosition>("screenPosition")
        .Field<&C::anchoredPosition>("anchoredPosition")
        .Method<&C::Init>("Init", {"captruePointId", "point", "uiRoot", "side"})
        .Method<&C::SetNameTextFromCaptureId>("SetNameTextFromCaptureId", {"capturePointId"})
        .Method<&C::SetCircle1Color>("SetCircle1Color", {"color"})
        .Method<&C::SetCircle2Color>("SetCircle2Color", {"color"})
        .Method<&C::SetNameTextColor>("SetNameTextColor", {"color"})
        .Method<&C::SetCircle1Fill>("SetCircle1Fill", {"fillRate"})
        .Method<&C::SetCircle2Fill>("SetCircle2Fill", {"fillRate"});
}

ENGINE_DECLARE(TimeoutButtonExports) {
    using B = TimeoutButton;
    // isClick and clickTime are the state of the lock, and timeout is its authored length. With
    // the default of 3 seconds, a click at 10.0 s unlocks in the first Update at or after 13.0 s;
    // ResetButton ends the lock sooner. A script that sets isClick should set clickTime too, since
    // Update measures from it.
    Engine::DeclareComponent<B>("Game.TimeoutButton")
        .Base<Engine::Button>()
        .Field<&B::isClick>("isClick")
        .Field<&B::clickTime>("clickTime")
        .Field<&B::timeout>("timeout")
        .Authored()
        .Method<&B::ResetButton>("ResetButton");
}

ENGINE_DECLARE(BeamSelectorExports) {
    using S = BeamSelector;
    // The beams field is authored, while beam is left unmarked as state of the running selector.
    Engine::DeclareComponent<S>("Game.BeamSelector")
        .Base<Engine::Behaviour>()
        .Field<&S::beams>("beams")
        .Authored()
        .Field<&S::beam>("beam")
        .Method<&S::CreateBeam>("CreateBeam", {"index"})
        .Method<&S::Show>("Show")
        .Method<&S::Hide>("Hide");
}

} // namespace Game
