#include "engine/settings/Settings.h"
