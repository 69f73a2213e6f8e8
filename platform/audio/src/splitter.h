// Splitters are made by CreateSplitter (factories.h); this tells other
// readers what a splitter reads, so a mixer can refuse a routing that would
// make a channel read itself.
#pragma once

#include "channel.h"

namespace vmaudio {

// The source behind a splitter; nullptr when `channel` is no splitter.
const Channel* SplitterSource(const Channel& channel);

}  // namespace vmaudio
