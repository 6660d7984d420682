// Running flitool in the tests: its entry point in process, and the real
// program (FLITOOL_PATH, defined by each test that includes this).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "flitool.h"
#include "test_support.h"

namespace fixture {

struct ToolRun {
  int status;
  std::string out;
  std::string err;
};

// flitool's entry point in process, with both output streams captured.
inline ToolRun run_tool(std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), "flitool");
  std::vector<char*> argv;
  for (std::string& a : arguments) argv.push_back(a.data());
  argv.push_back(nullptr);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  const int status = flitool::flitool_main(static_cast<int>(arguments.size()), argv.data());
  std::string out = testing::internal::GetCapturedStdout();
  return {status, out, testing::internal::GetCapturedStderr()};
}

// The real program, standard output and error kept apart.
inline ToolRun run_flitool(std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), FLITOOL_PATH);
  const ProgramRun run = run_program(arguments);
  return {run.status, run.out, run.err};
}

// The real program with standard error on a terminal; what it wrote there.
inline std::string run_flitool_on_a_terminal(std::vector<std::string> arguments, int& status) {
  arguments.insert(arguments.begin(), FLITOOL_PATH);
  return run_program_on_a_terminal(arguments, status);
}

}  // namespace fixture
