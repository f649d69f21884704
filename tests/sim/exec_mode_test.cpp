// The qord-sim program's executor mode, run as a child process.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "exec_test_support.h"

// Runs the program named by the QORD_SIM environment variable as a child process and judges it by
// its output, its exit code and its behavior on the network. SimProcess spawns the child with
// stdout on a pipe and reaps it. The serving test reads the port from the first output line,
// trades over that port and then ends the program with SIGTERM. Without QORD_SIM the fixture skips
// its tests.
extern char** environ;

namespace {

using exec_test::At;

// A qord-sim child whose stdout is read through a pipe.
class SimProcess {
 public:
  bool Start(std::vector<std::string> arguments) {
    const char* program = std::getenv("QORD_SIM");
    if (program == nullptr) return false;
    arguments.insert(arguments.begin(), program);
    // These pointers refer to the strings in arguments, so the vector must not change from here
    // until the spawn.
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    int out[2];
    if (::pipe(out) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const int spawned = posix_spawn(&pid_, program, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    // The parent's write end is closed by now, so reads reach end of file once the child is gone;
    // otherwise ReadAll would block forever.
    out_ = out[0];
    return spawned == 0;
  }
  // Kills and reaps a child still running after a failed ASSERT left the test early. After Wait,
  // pid_ is -1 and this step is skipped.
  ~SimProcess() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      Wait();
    }
    if (out_ >= 0) ::close(out_);
  }
  // Reads stdout up to the first line end (or its end).
  std::string ReadLine() {
    std::string line;
    char c;
    while (::read(out_, &c, 1) == 1 && c != '\n') line += c;
    return line;
  }
  std::string ReadAll() {
    std::string text;
    char buffer[512];
    for (ssize_t got; (got = ::read(out_, buffer, sizeof buffer)) > 0;) text.append(buffer, got);
    return text;
  }
  void Signal(int number) { ::kill(pid_, number); }
  // The exit code, or -1 when it did not exit normally.
  int Wait() {
    int status = 0;
    ::waitpid(pid_, &status, 0);
    // The system may reuse a reaped process id, so it is forgotten here.
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
};

class ExecutorModeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("QORD_SIM") == nullptr) GTEST_SKIP() << "QORD_SIM is not set";
  }
};

TEST_F(ExecutorModeTest, ServesUntilSigterm) {
  SimProcess process;
  // Port 0 lets the system choose a free port, which the program then prints.
  ASSERT_TRUE(process.Start({"executor", "--port", "0", "--executor-id", "PROG1", "--fill-price",
                             "11.5", "--slice", "60", "--quiet"}));
  const std::string first = process.ReadLine();
  ASSERT_EQ(first.rfind("executor port ", 0), 0U) << first;
  // "executor port " is 14 characters long, so the number starts at index 14.
  const int port = std::stoi(first.substr(14));
  ASSERT_GT(port, 0);

  exec_test::Client client;
  ASSERT_TRUE(client.Connect(static_cast<std::uint16_t>(port)));
  ASSERT_TRUE(client.Send(exec_test::LogonPacket("BROKR1", "pw")));
  const auto logon = client.ReadLine();
  ASSERT_TRUE(logon.has_value());
  EXPECT_EQ(At(*logon, 100, 111), "       PROG1");
  exec_test::Order order;
  order.price = "MKT";
  ASSERT_TRUE(client.Send(exec_test::OrderPacket(order)));
  EXPECT_EQ(At(*client.ReadLine(), 72, 75), "SENT");
  const auto fill = client.ReadLine();
  ASSERT_TRUE(fill.has_value());
  // The slice size of 60 limits the first fill.
  EXPECT_EQ(At(*fill, 32, 40), "       60");
  EXPECT_EQ(At(*fill, 42, 61), "       11.5000000000");

  process.Signal(SIGTERM);
  // A child killed by the signal would give -1; 0 means it caught SIGTERM and exited normally.
  EXPECT_EQ(process.Wait(), 0);
  EXPECT_TRUE(client.WaitClosed());
}

TEST_F(ExecutorModeTest, HelpAndBadOptions) {
  SimProcess help;
  ASSERT_TRUE(help.Start({"executor", "--help"}));
  // Reads until the child closes stdout, before waiting for it, so the child cannot block on a
  // full pipe.
  EXPECT_NE(help.ReadAll().find("--heartbeat-ms"), std::string::npos);
  EXPECT_EQ(help.Wait(), 0);

  // Covers a port above 65535, a price that is not a number, an unknown option and a missing
  // value.
  for (std::vector<std::string> bad : std::vector<std::vector<std::string>>{
           {"executor", "--port", "70000"},
           {"executor", "--fill-price", "ten"},
           {"executor", "--bogus", "1"},
           {"executor", "--slice"}}) {
    SimProcess process;
    ASSERT_TRUE(process.Start(bad));
    EXPECT_EQ(process.Wait(), 2) << bad[1];
  }
}

}  // namespace
