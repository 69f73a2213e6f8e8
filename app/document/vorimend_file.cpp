/*
 * Releases the channel streams and the source decoder in a fixed order.
 */
#include "app/document/vorimend_file.h"

namespace vm {

TVorimendFile::~TVorimendFile() {
    for (auto& stream : Streams) stream.reset();
    Streams.clear();
    if (Channel != 0) BASS_StreamFree(Channel);
}

TVorimendStream& TVorimendFile::AddStream() {
    // Growing the vector moves only the pointers, so references returned earlier stay valid.
    Streams.push_back(std::make_unique<TVorimendStream>());
    return *Streams.back();
}

}  // namespace vm
