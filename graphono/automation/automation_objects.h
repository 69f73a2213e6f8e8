// The creatable automation classes: CreateDisplay (IGraphono over a
// TGraphono) and Spectogram (ISpectogram over a TSpectogram), their class
// factories, and the entry points of the in-process server built on them.
#pragma once

#include "graphono/automation/interfaces.h"
#include "platform/com/com.h"

namespace graphono {

// The factory of `clsid` asked for `iid`: S_OK, E_NOINTERFACE, or
// CLASS_E_CLASSNOTAVAILABLE for a class this library does not serve.
HRESULT GetClassObject(const CLSID& clsid, const IID& iid, void** object);

// S_OK when no automation object is alive, no client holds a factory lock
// and no asynchronous worker runs; else S_FALSE.
HRESULT CanUnloadNow();

}  // namespace graphono
