// Prepares the audio library for the program: decoder modules first, then
// the "no sound" device. Shared by the window and the command line.
#pragma once

namespace vm {

// Modules that cannot be loaded are skipped silently; their formats are then
// simply not decodable. The device result is not checked: the program only
// decodes and never plays.
void StartAudio();

}  // namespace vm
