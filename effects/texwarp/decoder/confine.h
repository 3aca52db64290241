// The decoder's confinement: resource limits set before the image library
// starts, and after it has started (and opened what it must) no new
// privileges and a system-call filter, both before the first byte of the
// picture is read. Anything the filter does not allow ends the process.
#pragma once

#include <cstddef>
#include <cstdint>

// No core files, the address space within decoder_address_space_bytes, the
// processor time within decode_cpu_seconds. False when a limit cannot be set.
bool limit_decoder_resources();

// no_new_privs, then the filter of allowed calls (decoder_allowances): the
// picture may be read from decoder_picture_fd, the result written to
// decoder_result_fd only, memory mapped without execution, and the process
// may end; no path is opened, no socket made, no program run, no process
// started or traced. False when the filter cannot be loaded.
bool confine_decoder();

// Which uses of a call a row allows.
enum class CallUse {
    any,           // every use of the call
    result_fd,     // argument 0 is decoder_result_fd
    no_exec,       // the protection (argument 2) without PROT_EXEC
    empty_path,    // the flags hold AT_EMPTY_PATH: status of a descriptor
    named_path,    // the flags without AT_EMPTY_PATH: status of a path
    this_process,  // argument 0 is the decoder's own process id
};

enum class CallAnswer {
    allow,     // the call is made
    no_entry,  // the call fails with ENOENT, as if nothing were there
};

// One row of the filter: one thing the decoder does, under every name by
// which a Linux architecture's C library makes that call (null after the
// last). A name the architecture running the filter lacks is skipped.
struct CallAllowance {
    const char* names[4];
    CallUse use;
    CallAnswer answer;
    const char* why;
};
extern const CallAllowance decoder_allowances[];
extern const size_t decoder_allowance_count;

// The names of row that the filter holds on the architecture of libseccomp's
// token arch (SCMP_ARCH_*), into names (at most four); their number. A name
// the architecture lacks is left out, and so is one that takes its
// arguments from a block in memory (x86's and s390x's old mmap) where a
// condition on them cannot be checked, unless it is the row's only name
// there: then unchecked says it is held without the row's condition.
int allowance_names(uint32_t arch, const CallAllowance& row, const char* names[4], bool unchecked[4]);
