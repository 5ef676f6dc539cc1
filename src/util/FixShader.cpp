#include "util/FixShader.h"

#include "util/GameUtil.h"

namespace Game {

void FixShader::Start() {
    GameUtil::FixShaders(gameObject());
}

} // namespace Game
