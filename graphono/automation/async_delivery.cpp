#include "graphono/automation/async_delivery.h"

#include "platform/com/variant.h"

namespace graphono {

void DeliverAsyncPicture(uint64_t handle, uint64_t user, TAsyncThreadCallback callback,
                         IBitmapHandleCallback* receiver) {
    if (callback != nullptr) callback(handle, user);
    if (receiver == nullptr) return;
    // The answer in AbortProcessing means nothing for a single picture; what
    // the client put there is its own to free.
    VARIANT abort{};
    receiver->HandleCallback(vm::com::Int64Variant(static_cast<int64_t>(handle)), user, &abort);
    vm_variant_clear(&abort);
}

}  // namespace graphono
