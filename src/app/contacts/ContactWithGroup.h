#pragma once

// The contact row item is in app/base; this name stays until the primary module's view
// includes it from there.
#include "app/base/ContactWithGroup.h"
