#include "engine/nodes/Node.h"
