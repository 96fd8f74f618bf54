// Fresh identities for split-off cells: random version-4 UUIDs by default, or whatever a test
// injects.
#pragma once

#include <functional>
#include <string>

#include "olvex/export.h"

OLVEX_BEGIN_NAMESPACE

/// Makes one fresh identity each call (the canvas and cell ids of split-off cells).
using IdSource = std::function<std::string()>;

/// A new random version-4 UUID in its 36-character text form, lower-case hexadecimal.
OLVEX_API std::string random_uuid4();

OLVEX_END_NAMESPACE
