// Standard output as flitool checks it: a run whose output could not be
// written fails, with the system's reason.
#pragma once

namespace flitool {

// Flushes standard output, keeping the reason of the first flush that failed.
void flush_output();

// Forgets an earlier run's failure: tests run many command lines in one
// process, each as a program of its own.
void reset_output();

// Output that could not be written fails a run that otherwise succeeded
// (status 1, after one line on standard error); a fault keeps its
// status.
int finish_output(int status);

}  // namespace flitool
