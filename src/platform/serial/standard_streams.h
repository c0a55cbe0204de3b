// Standard input, output and error that a process was started without (`d700bk-cli list >&-`,
// a service manager that closes them) leave descriptors 0, 1 and 2 free, and the next open()
// takes the lowest free one: the serial line would become "standard output", and whatever the
// tool prints would go down the line to the processor. Each program that opens a line first
// fills those gaps with /dev/null.
#pragma once

namespace serial {

// Opens /dev/null on each of descriptors 0, 1 and 2 that is not open (input for 0, output for 1
// and 2); the ones that are open stay as they are. False when a gap could not be filled (no
// /dev/null): the caller must not open a line then.
bool FillClosedStandardStreams();

}  // namespace serial
