// The end of an asynchronous picture request, shared by the waveform and the
// spectrogram objects and the exports: the picture's bitmap handle goes to
// the host's plain callback and then to the automation client's interface.
#pragma once

#include <cstdint>

#include "graphono.h"
#include "graphono/automation/interfaces.h"

namespace graphono {

// Hands `handle` to `callback` (with `user`) when it is set, then to
// `receiver`'s HandleCallback as a 64-bit integer VARIANT when it is set.
// Called on the worker that drew the picture; the receivers own the bitmap.
void DeliverAsyncPicture(uint64_t handle, uint64_t user, TAsyncThreadCallback callback,
                         IBitmapHandleCallback* receiver);

}  // namespace graphono
