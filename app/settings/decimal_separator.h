// The decimal separator of the user's number notation, for the adapters
// (window and command line); everything else takes it as an argument.
#pragma once

#include <string>

namespace vm {

// From the user's LC_NUMERIC / LANG settings, without touching the program's
// own locale; "." when they name no usable locale.
std::string UserDecimalSeparator();

}  // namespace vm
