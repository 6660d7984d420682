// Links and FIFOs at an output's name in a folder everyone may write into:
// whose may be used, as a table, and what an output does with another
// user's (as root, who can give a link away).
#include "base/shared_folder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/output_file.h"

namespace {

namespace fs = std::filesystem;

constexpr uid_t ROOT = 0;
constexpr uid_t ALICE = 1000;
constexpr uid_t NOBODY = 65534;

TEST(SharedFolder, OnlyTheUsersOrTheFolderOwnersEntriesAreUsedWhereEveryoneMayWrite) {
  struct Case {
    mode_t folder_mode;
    uid_t folder_owner;
    uid_t entry_owner;
    uid_t user;
    bool used;
  };
  const Case cases[] = {
      // Sticky and writable by everyone, as /tmp.
      {01777, ROOT, ALICE, ALICE, true},     // the user's own
      {01777, ROOT, ROOT, ALICE, true},      // the folder owner's
      {01777, ROOT, NOBODY, ALICE, false},   // another user's
      {01777, ROOT, NOBODY, ROOT, false},    // root is no exception
      {01777, ALICE, ALICE, ROOT, true},     // root uses the folder owner's
      {01777, NOBODY, NOBODY, ALICE, true},  // the folder owner's, not root
      {01773, ROOT, NOBODY, ALICE, false},   // not readable by all, still shared
      // Not both sticky and writable by everyone: the folder's owner and
      // group chose who may put names there.
      {00777, ROOT, NOBODY, ALICE, true},
      {01775, ROOT, NOBODY, ALICE, true},
      {01770, ROOT, NOBODY, ALICE, true},
      {00755, ALICE, NOBODY, ALICE, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::oct << c.folder_mode << std::dec << " folder of "
                                    << c.folder_owner << ", entry of " << c.entry_owner << ", user "
                                    << c.user);
    EXPECT_EQ(base::may_use_entry({c.folder_mode, c.folder_owner, c.entry_owner, c.user}), c.used);
  }
}

class SharedFolderAsRoot : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "giving a link to another user (lchown) needs root";
    base_ = fs::temp_directory_path() / ("shared_folder_test." + std::to_string(::getpid()));
    fs::remove_all(base_);
    fs::create_directories(base_ / "shared");
    fs::create_directories(base_ / "private");
    ::chmod((base_ / "shared").c_str(), 01777);
  }
  void TearDown() override {
    if (!base_.empty()) fs::remove_all(base_);
  }

  static std::string contents(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
  }

  fs::path base_;
};

// Another user's link is not followed, nor its FIFO written into; the
// user's own, and any outside the shared folder, are.
TEST_F(SharedFolderAsRoot, AnotherUsersLinkOrFifoIsRefusedAndNothingWritten) {
  const fs::path target = base_ / "private" / "theirs.txt";
  std::ofstream(target) << "kept";
  const fs::path link = base_ / "shared" / "out.webp";
  fs::create_symlink(target, link);
  ASSERT_EQ(::lchown(link.c_str(), NOBODY, NOBODY), 0);
  const std::string refused_link =
      link.string() + ": is another user's link in a folder everyone may write into; name another output";
  base::Result<base::OutputFile> out = base::OutputFile::create(link.string());
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error().message(), refused_link);
  EXPECT_EQ(base::write_whole_file(link.string(), "new", 3).error().message(), refused_link);
  EXPECT_EQ(contents(target), "kept");
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(std::distance(fs::directory_iterator(base_ / "shared"), fs::directory_iterator()), 1);

  // A link of the user's own that leads to the other user's link.
  const fs::path mine = base_ / "private" / "mine.webp";
  fs::create_symlink(link, mine);
  out = base::OutputFile::create(mine.string());
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error().what, refused_link.substr(link.string().size() + 2));

  // Another user's FIFO: refused before it is opened, which would wait for
  // its reader or hand the output to it. A reader is there all the same,
  // so that a check that let it through would not wait.
  const fs::path fifo = base_ / "shared" / "out.gif";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
  ASSERT_EQ(::chown(fifo.c_str(), NOBODY, NOBODY), 0);
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  out = base::OutputFile::create(fifo.string());
  ASSERT_FALSE(out);
  EXPECT_EQ(
      out.error().message(),
      fifo.string() + ": is another user's FIFO in a folder everyone may write into; name another output");
  char byte;
  EXPECT_EQ(::read(reader, &byte, 1), 0);
  ::close(reader);

  // Given to the user, both are used.
  ASSERT_EQ(::lchown(link.c_str(), 0, 0), 0);
  ASSERT_TRUE(base::write_whole_file(link.string(), "new", 3).ok());
  EXPECT_EQ(contents(target), "new");
  ASSERT_EQ(::chown(fifo.c_str(), 0, 0), 0);
  const int fifo_reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(fifo_reader, 0);
  EXPECT_TRUE(base::write_whole_file(fifo.string(), "x", 1).ok());
  EXPECT_EQ(::read(fifo_reader, &byte, 1), 1);
  ::close(fifo_reader);
}

}  // namespace
