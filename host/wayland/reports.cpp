// The pipe through which a drawing process under --lock tells the process
// the user started what it has seen: its picture covering its output (the
// starter's guard may then go beneath it) and input (time to lock). One pipe
// for every drawing process; a message is one write smaller than PIPE_BUF,
// so messages never interleave.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "host/wayland/wayland_host.h"

// ---- module state ----
static int read_end = -1;    // the starter's end; -1 in a drawing process
static int write_end = -1;   // the drawing processes' end (the starter keeps it to pass on)
static bool covering_asked = false;  // a drawing process has asked for its covering report

// ---- the starter ----
bool open_reports()
{
    int ends[2];
    // Non-blocking on both sides: a drawing process never waits on a full
    // pipe, the starter never on an empty one.
    if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    read_end = ends[0];
    write_end = ends[1];
    return true;
}

int report_fd() { return read_end; }

bool take_report(ReportMessage* message)
{
    return read_end >= 0 && read(read_end, message, sizeof *message) == sizeof *message;
}

void pass_reports_on()
{
    if (write_end < 0)
        return;
    fcntl(write_end, F_SETFD, 0);  // kept across exec, in this child only
    char number[16];
    std::snprintf(number, sizeof number, "%d", write_end);
    setenv(kReportVariable, number, 1);
}

// ---- a drawing process ----
void take_reports_from_starter()
{
    const char* number = std::getenv(kReportVariable);
    if (!number)
        return;
    write_end = static_cast<int>(std::strtol(number, nullptr, 10));
    // Nothing this process starts (texwarp's picture decoder) inherits it.
    fcntl(write_end, F_SETFD, FD_CLOEXEC);
    unsetenv(kReportVariable);
}

void report_to_starter(Report kind)
{
    if (write_end < 0)
        return;
    ReportMessage message{kind, wayland_state.output_name};
    if (write(write_end, &message, sizeof message) < 0) {
        // Full (the starter is busy) or gone (the starter has ended): either
        // way there is nobody to tell now.
    }
}

// The sync's answer comes once the compositor has handled every request sent
// before it, the layer surface and its first frame among them.
static void handle_covering_done(void*, wl_callback* callback, uint32_t)
{
    wl_callback_destroy(callback);
    report_to_starter(Report::covering);
}

static const wl_callback_listener covering_listener = {handle_covering_done};

void report_covering_after_swap()
{
    if (covering_asked || write_end < 0)
        return;
    covering_asked = true;
    wl_callback* sync = wl_display_sync(wayland_state.display);
    wl_callback_add_listener(sync, &covering_listener, nullptr);
}
