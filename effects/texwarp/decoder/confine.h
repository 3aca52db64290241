// The decoder's confinement: resource limits set before the image library
// starts, and after it has started (and opened what it must) no new
// privileges and a system-call filter, both before the first byte of the
// picture is read. Anything the filter does not allow ends the process.
#pragma once

// No core files, the address space within decoder_address_space_bytes, the
// processor time within decode_cpu_seconds. False when a limit cannot be set.
bool limit_decoder_resources();

// no_new_privs, then the filter of allowed calls (confine.cpp's table): the
// picture may be read from decoder_picture_fd, the result written to
// decoder_result_fd only, memory mapped without execution, and the process
// may end; no path is opened, no socket made, no program run, no process
// started or traced. False when the filter cannot be loaded.
bool confine_decoder();
