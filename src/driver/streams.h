// The standard streams at the start and at the end of a run.
#pragma once

namespace kerol {

// Run first, before anything is opened or written. A closed standard output
// or standard error gets a descriptor that cannot be written in its place,
// so that no file the run opens takes that number and every write to the
// stream fails as it should. A write to a pipe whose reader has gone ends
// the process (the default of SIGPIPE, restored should the caller have
// ignored it), so a long trace into `head` stops at once.
void prepare_standard_streams();

// Run last: writes out what is left of both streams. When standard output
// could not be written, or standard error could not under -p (`trace`, where
// the trace is the output asked for), "write error\n" goes to standard error
// if it still works and the status becomes 2; otherwise `status` is kept.
int finish_standard_streams(int status, bool trace);

}  // namespace kerol
