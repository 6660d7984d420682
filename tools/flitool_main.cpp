#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>

#include "base/result.h"
#include "base/signals.h"
#include "flitool.h"

namespace {

// What ends the program from any thread when an exception is not caught: a
// failed allocation (in a worker thread too) removes the run's temporary
// files, gives the terminal back and ends with one line and status 1;
// anything else does the same and aborts as before.
[[noreturn]] void end_on_uncaught_exception() {
  base::undo_everything_now();
  if (const std::exception_ptr exception = std::current_exception()) {
    try {
      std::rethrow_exception(exception);
    } catch (const std::bad_alloc&) {
      std::fputs("flitool: out of memory\n", stderr);
      std::_Exit(base::STATUS_FAILED);
    } catch (...) {
    }
  }
  std::abort();
}

}  // namespace

int main(int argc, char** argv) {
  // An interrupted run leaves no temporary file behind and the terminal as
  // it was, and still ends by its signal.
  base::install_signal_handlers();
  std::set_terminate(end_on_uncaught_exception);
  return flitool::flitool_main(argc, argv);
}
