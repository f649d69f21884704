/*
 * Exercises the append-only log file on a real file system: creation mode, appending, visibility
 * to readers, the exclusive lock and the refusal of links and special files. The tests write
 * through one AppendFile and check through a separate stream or a second AppendFile, so they judge
 * what reached the file and not what the object believes. The fixture supplies the path that they
 * share.
 */
#include "platform/append_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "temp_folder.h"

namespace {

using platform::AppendFile;
using platform_test::TempFolder;

// Opens the path anew on every call, so it sees just what has already left the writer. A file that
// can't be opened reads as empty.
std::string ReadWhole(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

class AppendFileTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(folder_.Valid()); }

  platform_test::ScopedUmask umask_;
  TempFolder folder_;
  // Built from folder_, so it must stay declared after it: members are initialised in declaration
  // order.
  const std::string path_ = folder_ / "trades.log";
};

TEST_F(AppendFileTest, CreatesWithModeAndAppends) {
  {
    // No Close here: the end of the block destroys the object, and the later reopen succeeds only
    // if that gave up the lock too.
    AppendFile file;
    ASSERT_TRUE(file.Open(path_));
    EXPECT_TRUE(file.IsOpen());
    EXPECT_EQ(file.Path(), path_);
    EXPECT_TRUE(file.Write("Trade|1\n"));
    EXPECT_TRUE(file.Write(""));
    EXPECT_TRUE(file.Write("Trade|2\n"));
  }
  struct stat info {};
  ASSERT_EQ(::stat(path_.c_str(), &info), 0);
  // The mask drops the file type bits that st_mode also carries.
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  AppendFile again;
  ASSERT_TRUE(again.Open(path_));
  EXPECT_TRUE(again.Write("Fee|3\n"));
  EXPECT_EQ(ReadWhole(path_), "Trade|1\nTrade|2\nFee|3\n") << "a reopen appends, never truncates";
}

// 0640 differs from the 0600 that Open uses by default, so ignoring the argument would show.
TEST_F(AppendFileTest, OtherModeIsHonoured) {
  AppendFile file;
  ASSERT_TRUE(file.Open(path_, 0640));
  struct stat info {};
  ASSERT_EQ(::stat(path_.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
}

TEST_F(AppendFileTest, ReadersSeeEachWriteWhileItIsOpen) {
  AppendFile file;
  ASSERT_TRUE(file.Open(path_));
  ASSERT_TRUE(file.Write("first line\n"));
  // Read with the file still open and no Close or flush call before it; text held back in a buffer
  // would fail here.
  EXPECT_EQ(ReadWhole(path_), "first line\n");
  ASSERT_TRUE(file.Write("second line\n"));
  EXPECT_EQ(ReadWhole(path_), "first line\nsecond line\n");
}

// Both objects live in one process, so the lock has to belong to the open file. Classic fcntl
// record locks belong to the process and would let the second open through.
TEST_F(AppendFileTest, SecondOpenOfALockedFileFailsUntilTheFirstCloses) {
  AppendFile running;
  ASSERT_TRUE(running.Open(path_));
  ASSERT_TRUE(running.Write("from the running desk\n"));

  AppendFile second;
  EXPECT_FALSE(second.Open(path_));
  EXPECT_FALSE(second.IsOpen());
  EXPECT_EQ(second.Path(), "");
  EXPECT_FALSE(second.Write("lost")) << "a file that failed to open takes no writes";

  running.Close();
  EXPECT_FALSE(running.IsOpen());
  // The object whose open failed can be used again, and the final text shows that "lost" was not
  // written later.
  ASSERT_TRUE(second.Open(path_));
  EXPECT_TRUE(second.Write("from the second\n"));
  EXPECT_EQ(ReadWhole(path_), "from the running desk\nfrom the second\n");
}

TEST_F(AppendFileTest, LockHeldByAnotherProcessRefusesTheOpen) {
  // Two pipes set the order: the child reports once it holds the lock, and then keeps it until the
  // parent closes its end.
  int toParent[2];
  int toChild[2];
  ASSERT_EQ(::pipe(toParent), 0);
  ASSERT_EQ(::pipe(toChild), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child drops its own copy of toChild's write end, or its wait for end of file would never
  // finish. It leaves by _exit, so that the fixture's destructors and the test runner's work are
  // not repeated in the child.
  if (child == 0) {
    ::close(toParent[0]);
    ::close(toChild[1]);
    AppendFile held;
    const char opened = held.Open(path_) && held.Write("child\n") ? 'y' : 'n';
    (void)!::write(toParent[1], &opened, 1);
    char release;
    (void)!::read(toChild[0], &release, 1);  // hold the lock until the parent says so
    held.Close();
    ::_exit(opened == 'y' ? 0 : 1);
  }
  ::close(toParent[1]);
  ::close(toChild[0]);

  char opened = 0;
  // Blocks until the child has tried its open, so the attempt below can't come too early. A child
  // that died first gives 0 bytes here, not a hang.
  ASSERT_EQ(::read(toParent[0], &opened, 1), 1);
  EXPECT_EQ(opened, 'y');

  AppendFile mine;
  EXPECT_FALSE(mine.Open(path_)) << "the child holds the lock";

  ::close(toChild[1]);  // the child reads end of file and exits
  int status = 0;
  // Waiting for the child's end before the next open makes sure that its lock is gone.
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ::close(toParent[0]);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  ASSERT_TRUE(mine.Open(path_)) << "the lock went with the child";
  EXPECT_TRUE(mine.Write("parent\n"));
  EXPECT_EQ(ReadWhole(path_), "child\nparent\n");
}

TEST_F(AppendFileTest, OpeningAnotherPathReleasesTheFirst) {
  AppendFile file;
  ASSERT_TRUE(file.Open(path_));
  // Opened without a Close in between; `file` stays alive, so just the switch of path can free the
  // first lock.
  ASSERT_TRUE(file.Open(folder_ / "other.log"));
  EXPECT_EQ(file.Path(), folder_ / "other.log");
  AppendFile first;
  EXPECT_TRUE(first.Open(path_)) << "the first lock was given up";
}

TEST_F(AppendFileTest, OpenFailsInAMissingFolder) {
  AppendFile file;
  EXPECT_FALSE(file.Open(folder_ / "no/such/folder.log"));
  EXPECT_FALSE(file.IsOpen());
}

// Whoever can put a link where the log goes must not get the desk to
// append to a file of the link's choosing.
TEST_F(AppendFileTest, SymbolicLinkAndOtherThanPlainFilesAreRefused) {
  const std::string target = folder_ / "target";
  std::ofstream(target) << "kept\n";
  ASSERT_EQ(::symlink(target.c_str(), path_.c_str()), 0);
  AppendFile file;
  EXPECT_FALSE(file.Open(path_));
  EXPECT_EQ(ReadWhole(target), "kept\n");

  // A plain creating open would follow this link and make "nowhere".
  const std::string dangling = folder_ / "dangling.log";
  ASSERT_EQ(::symlink((folder_ / "nowhere").c_str(), dangling.c_str()), 0);
  EXPECT_FALSE(file.Open(dangling));
  EXPECT_FALSE(std::ifstream(folder_ / "nowhere").good()) << "no file made through the link";

  // A plain write-only open of a fifo without a reader blocks, so the test also shows that Open
  // returns.
  const std::string fifo = folder_ / "fifo.log";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_FALSE(file.Open(fifo));
  EXPECT_FALSE(file.IsOpen());
}

TEST_F(AppendFileTest, LargeWriteArrivesWhole) {
  // 1 << 20 is 1,048,576 bytes; the system's write may take less than it is given, so this size
  // checks that none of it is dropped.
  const std::string line(1 << 20, 'z');
  AppendFile file;
  ASSERT_TRUE(file.Open(path_));
  ASSERT_TRUE(file.Write(line));
  EXPECT_EQ(ReadWhole(path_).size(), line.size());
}

}  // namespace
