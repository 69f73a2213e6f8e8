/*
 * Gives a channel its empty block and detection list, and releases them only after the decoder
 * reading the block.
 */
#include "app/document/vorimend_stream.h"

namespace vm {

TVorimendStream::TVorimendStream()
    : MemoryStream(std::make_unique<TMemoryStream>()),
      Distortions(std::make_unique<TSamplePointsList>()) {}

TVorimendStream::~TVorimendStream() {
    if (Channel != 0) BASS_StreamFree(Channel);
    MemoryStream.reset();
    Distortions.reset();
}

}  // namespace vm
