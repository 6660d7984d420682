// Malformed files made by others, the later FLC variant of the format and our
// own regression files, each through `flitool check` as a user would run it:
// every one ends with status 0 and nothing on standard error, or with status
// 255 and flitool's one line naming the file, in the words of one of the
// player's messages or, for FLC files, of the FLC decoder's. A crash, a sanitizer report or anything else
// written there fails; a hang meets the test's timeout.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

// The words of the messages ('.' matches no line break). The player's first,
// then those only the FLC decoder gives.
const std::regex WORDS(
    "(FLI Magic number of [0-9a-f]+ not known"
    "|Unable to setup screen"
    "|Frame Magic number of [0-9a-f]+ not known"
    "|CHUNK type of [0-9a-f]+ unknown"
    "|Frame size of [0-9]+ too big \\(max (50000|268435456)\\)\\."
    "|CHUNK data overruns frame [0-9]+"
    "|Unexpected end of file in frame [0-9]+"
    "|Unexpected end of file in file header"
    "|Picture size of [0-9]+ x [0-9]+ too (small|big \\(max 67108864 pixels\\)\\.)"
    "|Record size of [0-9]+ too small \\(min 16\\) at offset [0-9]+"
    "|CHUNK size of [0-9]+ too small \\(min 6\\) in frame [0-9]+"
    "|CHUNK size of [0-9]+ overruns frame [0-9]+"
    "|Word delta opcode of [0-9a-f]+ not known in frame [0-9]+)");

fixture::ProgramRun flitool_check(const std::string& path) {
  return fixture::run_program({FLITOOL_PATH, "check", path});
}

std::vector<std::string> files_in(const std::string& directory) {
  std::vector<std::string> paths;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    if (entry.is_regular_file()) paths.push_back(entry.path().string());
  }
  std::sort(paths.begin(), paths.end());
  return paths;
}

void expect_clean_end(const std::string& path) {
  SCOPED_TRACE(path);
  const fixture::ProgramRun run = flitool_check(path);
  if (run.status == 0) {
    EXPECT_EQ(run.err, "");
  } else {
    EXPECT_EQ(run.status, 255);
    const std::string line = "flitool: " + path + ": ";
    ASSERT_EQ(run.err.rfind(line, 0), 0u) << run.err;
    ASSERT_EQ(run.err.back(), '\n');
    EXPECT_TRUE(std::regex_match(run.err.substr(line.size(), run.err.size() - line.size() - 1), WORDS))
        << "standard error:\n"
        << run.err;
  }
}

TEST(MalformedFiles, FuzzFilesEndNormallyOrWithOneMessage) {
  SKIP_WITHOUT_TESTDATA();
  const auto paths = files_in(fixture::testdata_path("fuzz"));
  ASSERT_FALSE(paths.empty());
  for (const std::string& path : paths) expect_clean_end(path);
}

TEST(MalformedFiles, RegressionFilesEndNormallyOrWithOneMessage) {
  const auto paths = files_in(REGRESSIONS_DIR);
  ASSERT_FALSE(paths.empty());
  for (const std::string& path : paths) expect_clean_end(path);
}

// flitool reads the real FLC files whole (the player refuses them: see
// player_test).
TEST(MalformedFiles, FlcFilesAreRead) {
  SKIP_WITHOUT_TESTDATA();
  const auto paths = files_in(fixture::testdata_path("flc"));
  ASSERT_FALSE(paths.empty());
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    const fixture::ProgramRun run = flitool_check(path);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
  }
}

}  // namespace
