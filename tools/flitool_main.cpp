#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>
#include <string_view>

#include "base/output_file.h"
#include "flitool.h"

namespace {

// What ends the program from any thread when an exception is not caught: a
// failed allocation (in a worker thread too) removes the run's temporary
// files and ends with one line and status 1; anything else removes them and
// aborts as before.
[[noreturn]] void end_on_uncaught_exception() {
  base::remove_temporary_files_now();
  if (const std::exception_ptr exception = std::current_exception()) {
    try {
      std::rethrow_exception(exception);
    } catch (const std::bad_alloc&) {
      std::fputs("flitool: out of memory\n", stderr);
      std::_Exit(flitool::STATUS_OUTPUT_ERROR);
    } catch (...) {
    }
  }
  std::abort();
}

}  // namespace

int main(int argc, char** argv) {
  // An interrupted run leaves no temporary file behind, and still ends by its
  // signal. play writes no file, and its hosts handle these signals their own
  // way (the window library takes Ctrl-C as a close only where none is set).
  if (argc < 2 || std::string_view(argv[1]) != "play") base::remove_temporary_files_on_signals();
  std::set_terminate(end_on_uncaught_exception);
  return flitool::flitool_main(argc, argv);
}
