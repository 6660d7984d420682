// Outputs written whole: what a name leads to, what is left after a failure,
// and what a replaced file keeps.
#include "base/output_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "base/signals.h"

namespace {

namespace fs = std::filesystem;

// Exercises the output functions on real files in a scratch folder that is rebuilt for each test.
// The tests write through an `OutputFile` or `write_whole_file`, or only ask the checks, then
// compare two things: the bytes at the output's name and the full list of names in the folder. The
// list is what exposes a temporary file left behind or a file made by a mere check. SetUp must run
// before any helper, since the helpers build their names from the folder it sets.
class OutputFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("output_file_test." + std::to_string(::getpid()));
    // An earlier run that ended before TearDown may have had the same process id, and its
    // leftovers would upset the name lists.
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  std::string path(const std::string& name) const { return (folder_ / name).string(); }

  static std::string contents(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
  }

  static void write(const std::string& file, const std::string& text) {
    // The unnamed stream closes at the end of the statement, so the text is in the file before the
    // caller goes on.
    std::ofstream(file, std::ios::binary) << text;
  }

  // Every name in the folder, so that a temporary file left behind shows.
  std::vector<std::string> names() const {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(folder_))
      found.push_back(entry.path().filename().string());
    // Directory iteration has no set order; sorting lets the tests compare with a literal list.
    std::sort(found.begin(), found.end());
    return found;
  }

  fs::path folder_;
};

TEST_F(OutputFileTest, AppearsOnlyWhenCommitted) {
  const std::string out = path("out.bin");
  {
    base::Result<base::OutputFile> file = base::OutputFile::create(out);
    ASSERT_TRUE(file.ok()) << file.error().message();
    ASSERT_TRUE(file->write("abc", 3).ok());
    EXPECT_FALSE(fs::exists(out));
    ASSERT_TRUE(file->commit().ok());
  }
  EXPECT_EQ(contents(out), "abc");
  EXPECT_EQ(names(), std::vector<std::string>{"out.bin"});

  // Dropped before commit: the old contents stay, and nothing else is left.
  {
    base::Result<base::OutputFile> file = base::OutputFile::create(out);
    ASSERT_TRUE(file.ok());
    ASSERT_TRUE(file->write("new", 3).ok());
    // The two names are the committed out.bin and the temporary file of the output still open.
    EXPECT_EQ(names().size(), 2u);
  }
  EXPECT_EQ(contents(out), "abc");
  EXPECT_EQ(names(), std::vector<std::string>{"out.bin"});
}

TEST_F(OutputFileTest, ReplacedFileKeepsItsPermissionsAndLinksStay) {
  const std::string target = path("target.bin");
  write(target, "old");
  ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
  // The link's target is relative, so it is resolved from the link's own folder, not the working
  // directory.
  fs::create_symlink("target.bin", path("link.bin"));

  ASSERT_TRUE(base::write_whole_file(path("link.bin"), "new", 3).ok());

  EXPECT_TRUE(fs::is_symlink(path("link.bin")));
  EXPECT_EQ(contents(target), "new");
  struct stat info {};
  ASSERT_EQ(::stat(target.c_str(), &info), 0);
  // The mask drops the file type bits: a regular file's 0100600 becomes 0600.
  EXPECT_EQ(info.st_mode & 07777, 0600u);
  EXPECT_EQ(names(), (std::vector<std::string>{"link.bin", "target.bin"}));
}

TEST_F(OutputFileTest, DevicesAndPipesAreWrittenIntoDirectly) {
  base::Result<base::OutputTarget> null = base::check_output("/dev/null");
  ASSERT_TRUE(null.ok()) << null.error().message();
  EXPECT_TRUE(null->streams());
  ASSERT_TRUE(base::write_whole_file("/dev/null", "abc", 3).ok());
  struct stat info {};
  ASSERT_EQ(::stat("/dev/null", &info), 0);
  // Still a character device, so the write did not put a regular file in its place.
  EXPECT_TRUE(S_ISCHR(info.st_mode));

  const std::string fifo = path("pipe");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::string read;
  // Opening a FIFO for writing waits for a reader, so the reader needs its own thread.
  std::thread reader([&] { read = contents(fifo); });
  // Not an ASSERT: returning before the join would destroy a running thread and end the whole test
  // program.
  EXPECT_TRUE(base::write_whole_file(fifo, "through", 7).ok());
  reader.join();
  EXPECT_EQ(read, "through");
  EXPECT_EQ(names(), std::vector<std::string>{"pipe"});
}

TEST_F(OutputFileTest, RefusesWhatCannotBeAnOutput) {
  write(path("file"), "x");
  struct Case {
    std::string name;
    std::string message;
  };
  const std::vector<Case> cases = {
      {path(""), path("") + ": Is a directory"},
      {path("missing/out.gif"), path("missing/out.gif") + ": No such file or directory"},
      {path("file/out.gif"), path("file/out.gif") + ": Not a directory"},
      {path("new/"), path("new/") + ": No such file or directory"},
  };
  for (const Case& c : cases) {
    base::Result<base::OutputTarget> target = base::check_output(c.name);
    ASSERT_FALSE(target.ok()) << c.name;
    EXPECT_EQ(target.error().message(), c.message);
  }
  EXPECT_EQ(base::check_output_folder(path("file")).error().message(), path("file") + ": Not a directory");
  EXPECT_TRUE(base::check_output_folder(path("new/deeper")).ok());
  // Accepting new/deeper has not created it.
  EXPECT_EQ(names(), std::vector<std::string>{"file"});
}

TEST_F(OutputFileTest, RefusesAnOutputThatIsAnInput) {
  write(path("a.fli"), "x");
  fs::create_symlink("a.fli", path("same.fli"));
  base::Result<base::OutputTarget> target = base::check_output(path("same.fli"));
  ASSERT_TRUE(target.ok());
  // The match is by the file reached, not by name: same.fli leads to a.fli, the second input.
  // b.fli does not exist and matches nothing.
  const base::Status refused = base::check_not_an_input(*target, {path("b.fli"), path("a.fli")});
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().message(), path("same.fli") + ": is also an input; name another output");
  EXPECT_TRUE(base::check_not_an_input(*target, {path("b.fli")}).ok());
}

TEST_F(OutputFileTest, NamesAtTheFolderLimitFit) {
  // 255 bytes is the usual limit for one name. At 248, a temporary name 8 bytes longer than the
  // output's would already be 256.
  for (const std::size_t length : {248u, 255u}) {
    const std::string out = path(std::string(length - 4, 'n') + ".gif");
    ASSERT_TRUE(base::write_whole_file(out, "x", 1).ok()) << length;
    EXPECT_EQ(contents(out), "x");
  }
  EXPECT_EQ(names().size(), 2u);
}

TEST_F(OutputFileTest, SignalHandlersRemoveTemporaryFiles) {
  base::Result<base::OutputFile> file = base::OutputFile::create(path("out.png"));
  ASSERT_TRUE(file.ok());
  EXPECT_EQ(names().size(), 1u);
  // Called directly, so the removal can be seen without ending the test by a signal; the output is
  // still open and uncommitted here.
  base::undo_everything_now();
  EXPECT_TRUE(names().empty());
}

}  // namespace
