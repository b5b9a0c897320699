// Registers the platform plugins on the view's registry.
#pragma once

#include "engine/view.h"

void register_plugins(talvero::engine::EngineView* view);
