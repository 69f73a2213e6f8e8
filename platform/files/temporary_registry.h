// The temporary files being written right now, kept where a signal handler
// can reach them: an interrupt, a termination or a hang-up removes them
// before the process ends, and the process then ends as the signal says.
#pragma once

namespace vm::files {

// Creates the file `name` in the folder `folderFd` with open flags `flags`
// (O_CREAT | O_EXCL among them) and registers it, with the three signals
// held back in between so that no signal finds the file unregistered.
// Returns the descriptor (or -1 with errno set) and the registration in
// `slot` (-1 when every slot was taken: the file is then not removed on a
// signal, but everything else works).
int CreateRegistered(int folderFd, const char* name, int flags, int& slot);

// The file is gone or has its final name: a signal leaves it alone now.
void Unregister(int slot);

}  // namespace vm::files
