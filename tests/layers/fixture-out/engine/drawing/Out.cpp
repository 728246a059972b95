#include "core/SceneGame.h"
