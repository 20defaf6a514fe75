#pragma once

#include "engine/qt/engine.h"

namespace quorvel::host {

// Hands each plugin that the application's platform facilities need its registrar.
void registerPlugins(engine::Engine& engine);

}  // namespace quorvel::host
