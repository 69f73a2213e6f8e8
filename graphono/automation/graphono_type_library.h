// The type library of the picture library, "Graphono": its two creatable
// classes and four interfaces, described once. Dispatch, registration, the
// printed type library (graphono.idl) and the C header for hosts
// (graphono_automation.h) all come from this description; the setters'
// help and the values a new object starts with come from the picture
// property table and the spectrogram settings table.
#pragma once

#include "graphono/automation/interfaces.h"
#include "platform/com/type_library.h"

namespace graphono {

const vm::com::TTypeLibrary& GraphonoTypeLibrary();

const vm::com::TInterface& IGraphonoInfo();
const vm::com::TInterface& ISpectogramInfo();
const vm::com::TInterface& IProgressInfo();
const vm::com::TInterface& IBitmapHandleCallbackInfo();

}  // namespace graphono
