#include "standard_output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "flitool.h"
#include "report.h"

namespace flitool {
namespace {

// The first reason standard output could not be written, or 0. The C
// library keeps only that writing failed; the reason is the errno of the
// flush that failed.
int output_errno = 0;

}  // namespace

void flush_output() {
  if (std::fflush(stdout) != 0 && output_errno == 0) output_errno = errno;
}

void reset_output() {
  std::clearerr(stdout);
  output_errno = 0;
}

int finish_output(int status) {
  flush_output();
  if (!std::ferror(stdout)) return status;
  // A failure whose reason the flushes did not see is reported as the system's general one.
  const int failed = end_command(base::fail("cannot write standard output: " +
                                            base::system_reason(output_errno != 0 ? output_errno : EIO)));
  return status == base::STATUS_DONE ? failed : status;
}

}  // namespace flitool
