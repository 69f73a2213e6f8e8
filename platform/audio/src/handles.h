// The process-wide table behind every 32-bit handle. Handles are never 0,
// never reused while in use, and checked on every call.
#pragma once

#include <cstdint>
#include <vector>

#include "channel.h"

namespace vmaudio {

enum class Kind : uint8_t { Stream, Music, Plugin, Encoder };

// Something other than a channel that lives behind a handle (an encoder).
// Close() runs once its handle is freed, outside the table's lock, since it
// may have a file to finish.
class Attachment {
  public:
    virtual ~Attachment() = default;
    virtual void Close() = 0;
};
using AttachmentPtr = std::shared_ptr<Attachment>;

// Registers a channel and returns its new handle.
uint32_t AddHandle(ChannelPtr channel, Kind kind);
// The channel behind a handle of one of the given kinds; throws AudioError
// (BASS_ERROR_HANDLE) for anything else.
ChannelPtr LookUp(uint32_t handle);
ChannelPtr LookUp(uint32_t handle, Kind kind);
// Freeing a handle also frees the handles that depend on it (splitters of a
// source, auto-free sources of a mixer). Returns false for a bad handle.
bool FreeHandle(uint32_t handle, Kind kind);
// `child` (a channel or an attachment) is freed together with `parent`.
void AddDependent(const Channel* parent, uint32_t child);

uint32_t AddAttachmentHandle(AttachmentPtr attachment, Kind kind);
// Throws AudioError (BASS_ERROR_HANDLE) when the handle is not of that kind.
AttachmentPtr LookUpAttachment(uint32_t handle, Kind kind);

// Plug-in modules share the handle space but hold no channel.
uint32_t AddPluginHandle(void* module);

// The codec name recorded when the handle was made; nullptr for a bad handle.
const char* CodecNameOf(uint32_t handle);

// Thread-local last error.
void SetError(int code);
int LastError();

}  // namespace vmaudio
