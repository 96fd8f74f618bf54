// The destructors of the error kinds: defined here, once, so that each kind's vtable and type
// information live in this library alone.
#include "olvex/errors.hpp"

OLVEX_BEGIN_NAMESPACE

Error::~Error() = default;
TypeError::~TypeError() = default;
KeyError::~KeyError() = default;
AssertionError::~AssertionError() = default;
ParseError::~ParseError() = default;
EncodingError::~EncodingError() = default;
LayoutError::~LayoutError() = default;
SystemError::~SystemError() = default;

OLVEX_END_NAMESPACE
