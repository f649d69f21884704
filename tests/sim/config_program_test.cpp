// The qord-sim program's config and all modes, run as a child process and
// driven through its control socket.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include "exec_test_support.h"
#include "scenario_test_support.h"

namespace {

using namespace std::chrono_literals;

// A qord-sim child whose stdout is read line by line.
class SimProcess {
 public:
  // Starts the program with its standard output on a pipe and returns without waiting for it to be
  // ready; callers find that out by reading its first lines. With stdin_from_null the child meets
  // the end of its input at once. If the program cannot be run, the child ends with status 127.
  SimProcess(const std::vector<std::string>& args, bool stdin_from_null) {
    int out[2];
    if (::pipe(out) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(out[1], 1);
      if (stdin_from_null) {
        const int null = ::open("/dev/null", O_RDONLY);
        ::dup2(null, 0);
      }
      ::close(out[0]);
      std::vector<char*> argv;
      // execv wants pointers to non-const characters but does not change them. They point into
      // args, which stays alive until the new program takes over.
      for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
      argv.push_back(nullptr);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    ::close(out[1]);
    // The parent's copy of the write end is closed by now. Otherwise the pipe would never report
    // its end, and Line would wait out its full time after the child had gone.
    out_ = out[0];
  }
  ~SimProcess() {
    // Only a child that has not been collected yet is killed; after that its number could belong
    // to another process. The wait after the kill keeps it from staying behind as a zombie.
    if (pid_ > 0 && !Exited()) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) ::close(out_);
  }

  // Returns the next line without its newline, or nothing on a timeout, an error or the end of
  // output. One deadline covers all reads, so output that trickles in cannot stretch the wait.
  std::optional<std::string> Line(std::chrono::milliseconds timeout = simtest::kWait) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      const size_t end = held_.find('\n');
      if (end != std::string::npos) {
        std::string line = held_.substr(0, end);
        // One read may bring several lines, so what follows the newline is kept for the next call.
        held_.erase(0, end + 1);
        return line;
      }
      pollfd p{out_, POLLIN, 0};
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) return std::nullopt;
      char buffer[512];
      const ssize_t n = ::read(out_, buffer, sizeof buffer);
      if (n <= 0) return std::nullopt;
      held_.append(buffer, static_cast<size_t>(n));
    }
  }

  // "name port N" lines until `count` were read.
  std::map<std::string, uint16_t> Ports(size_t count) {
    std::map<std::string, uint16_t> ports;
    // Other lines met on the way are dropped. If the output stops early the map comes back
    // smaller, so callers check its size or look for the name.
    while (ports.size() < count) {
      const auto line = Line();
      if (!line) break;
      const size_t at = line->find(" port ");
      // In "config port 4100" the match is at 6. The name is the first six characters, and the
      // number starts at 12, just past the six characters of " port ".
      if (at != std::string::npos) ports[line->substr(0, at)] = static_cast<uint16_t>(std::stoi(line->substr(at + 6)));
    }
    return ports;
  }

  // waitpid can collect a child only once, so the result is remembered; a second call would fail
  // and look as if the child were still running.
  bool Exited() {
    if (exited_) return true;
    int status = 0;
    exited_ = ::waitpid(pid_, &status, WNOHANG) == pid_;
    return exited_;
  }

  bool WaitExit(std::chrono::milliseconds timeout = simtest::kWait) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!Exited() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
    // Checked once more, so an exit during the last pause still counts.
    return Exited();
  }

  pid_t Pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  // Bytes read from the pipe but not yet returned as lines.
  std::string held_;
  bool exited_ = false;
};

// Sends one command on the control socket and reads the answer through its
// last line ("OK..." or "ERR...").
std::string Command(const std::string& path, const std::string& command) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    // Given back as if it were an answer, so the caller's comparison fails and shows the cause.
    return "connect failed";
  }
  const std::string line = command + "\n";
  ::send(fd, line.data(), line.size(), MSG_NOSIGNAL);
  std::string answer;
  char buffer[1024];
  for (;;) {
    // Finds where the last line starts. The search begins before the final newline: in "a\nOK\n"
    // it starts at 3 and finds the newline at 1, which leaves "OK\n" as the tail.
    const size_t last = answer.rfind('\n', answer.empty() ? 0 : answer.size() - 2);
    const std::string tail = answer.substr(last == std::string::npos ? 0 : last + 1);
    // The newline is required as well, or an answer that arrives in pieces could be cut off after
    // its "OK".
    if (!answer.empty() && answer.back() == '\n' && (tail.starts_with("OK") || tail.starts_with("ERR"))) break;
    pollfd p{fd, POLLIN, 0};
    // Five seconds for each piece of the answer. On a timeout whatever has arrived is returned,
    // and the caller's comparison decides.
    if (::poll(&p, 1, 5000) <= 0) break;
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    answer.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  if (!answer.empty() && answer.back() == '\n') answer.pop_back();
  return answer;
}

class SimProgramTest : public testing::Test {
 protected:
  void SetUp() override {
    const char* program = std::getenv("QORD_SIM");
    // Skipping in SetUp also skips the test body. TearDown still runs, which is why it looks for
    // an empty folder_ first.
    if (!program || !std::filesystem::exists(program)) GTEST_SKIP() << "QORD_SIM is not set";
    program_ = program;
    // A writable array, since mkdtemp puts the chosen name in place of the X characters.
    char pattern[] = "/tmp/qord-simcfg-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    folder_ = pattern;
    scenario_ = folder_ + "/test.scn";
    // The temporary stream closes at the end of this statement, so the file is complete before a
    // test starts the program.
    std::ofstream(scenario_) << simtest::kTestScenario;
    control_ = folder_ + "/control.sock";
  }
  void TearDown() override {
    if (!folder_.empty()) std::filesystem::remove_all(folder_);
  }

  std::string program_, folder_, scenario_, control_;
};

TEST_F(SimProgramTest, AllModeServesTheThreeServersAndNamesThemInTheDownload) {
  SimProcess sim({program_, "all", "--scenario", scenario_, "--control", control_, "--quiet"}, true);
  auto ports = sim.Ports(3);
  ASSERT_EQ(ports.size(), 3u);
  // This line follows the three port lines, so Ports must have read exactly those before it.
  EXPECT_EQ(sim.Line(), "control " + control_);
  // Only the owner may read or write the control socket.
  EXPECT_EQ(std::filesystem::status(control_).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

  simtest::RawClient config(ports["config"]);
  config.Send("L|BROKER|secret1|2.1.29.0|10.0.0.5|HOST;|BO");
  ASSERT_EQ(config.Read(), "D|S|");
  config.Send("R|BROKER|999999");
  const auto download = config.ReadThrough("E");
  // The download must name the ports that were really opened, not the addresses written in the
  // scenario.
  const std::string executor = "U|0|DSK_Executor|127.0.0.1:" + std::to_string(ports["executor"]);
  const std::string quotes = "U|0|DSK_QuoteServer|127.0.0.1:" + std::to_string(ports["quotes"]);
  EXPECT_NE(std::find(download.begin(), download.end(), executor), download.end());
  EXPECT_NE(std::find(download.begin(), download.end(), quotes), download.end());

  simtest::RawClient quote(ports["quotes"]);
  quote.Send("OQKXOManCorr|BROKER|secret1|QORD|1.30.24|0");
  EXPECT_EQ(quote.Read(), "ORBROKER|");
  simtest::RawClient executor_client(ports["executor"]);
  EXPECT_TRUE(executor_client.Connected());

  // The number in the answer counts the clients reached: the one logged in to the config server
  // here, and the one quote client further down.
  EXPECT_EQ(Command(control_, "config EX OFF"), "OK sent to 1");
  EXPECT_EQ(config.Read(), "AH|EX|OFF");
  EXPECT_EQ(Command(control_, "quotes close"), "OK sent to 1");
  EXPECT_EQ(quote.ReadStartingWith("&G"), "&GMARKET CLOSED|");
  EXPECT_EQ(Command(control_, "nonsense").substr(0, 3), "ERR");
  EXPECT_EQ(Command(control_, "config drop"), "OK");
  EXPECT_TRUE(config.WaitClosed());
  EXPECT_EQ(Command(control_, "shutdown"), "OK");
  EXPECT_TRUE(sim.WaitExit());
}

// Together with the quote server, the executor fills a market order at the
// symbol's current quote: the ask for a buy, the bid for a sell.
TEST_F(SimProgramTest, AllModeFillsMarketOrdersAtTheCurrentQuote) {
  SimProcess sim({program_, "all", "--scenario", scenario_, "--control", control_, "--quiet"}, true);
  auto ports = sim.Ports(3);
  ASSERT_EQ(ports.size(), 3u);
  EXPECT_EQ(sim.Line(), "control " + control_);
  // No quote client is connected, hence 0, but the quote is still kept and sets the prices of the
  // fills below.
  EXPECT_EQ(Command(control_, "quotes quote AAPL 150.20 150.22"), "OK sent to 0");

  exec_test::Client executor;
  ASSERT_TRUE(executor.Connect(static_cast<uint16_t>(ports["executor"])));
  ASSERT_TRUE(executor.Send(exec_test::LogonPacket("BROKER", "pw")));
  // The logon's answer has to be read first, or the loop would take it for the first order's
  // reply.
  ASSERT_TRUE(executor.ReadLine().has_value());
  struct Case {
    char side;
    std::string symbol;
    std::string filled_at;
  };
  // NOSUCH was given no quote, so its order fills at 10 instead. The expected texts are 20
  // characters wide, padded on the left, to match positions 42 to 61 of the fill.
  const Case cases[] = {
      {'B', "AAPL", "      150.2200000000"},
      {'S', "AAPL", "      150.2000000000"},
      {'B', "NOSUCH", "       10.0000000000"},
  };
  for (const Case& c : cases) {
    exec_test::Order order;
    order.side = c.side;
    order.symbol = c.symbol;
    order.price = "MKT";
    ASSERT_TRUE(executor.Send(exec_test::OrderPacket(order)));
    const auto sent = executor.ReadLine();
    ASSERT_TRUE(sent.has_value());
    EXPECT_EQ(exec_test::Status(*sent), "SENT");
    // Each order gives two lines, first SENT and then EXECUTED. Both must be read, or the next
    // order would be checked against a leftover.
    const auto fill = executor.ReadLine();
    ASSERT_TRUE(fill.has_value());
    EXPECT_EQ(exec_test::Status(*fill), "EXECUTED");
    EXPECT_EQ(exec_test::At(*fill, 42, 61), c.filled_at) << c.side << " " << c.symbol;
  }
  EXPECT_EQ(Command(control_, "shutdown"), "OK");
  EXPECT_TRUE(sim.WaitExit());
}

TEST_F(SimProgramTest, ConsoleEndDoesNotStopTheServer) {
  // The console reads commands from standard input, which is /dev/null here and so ends
  // immediately.
  SimProcess sim({program_, "config", "--scenario", scenario_, "--console", "--quiet"}, true);
  const auto ports = sim.Ports(1);
  ASSERT_EQ(ports.count("config"), 1u);
  std::this_thread::sleep_for(200ms);  // standard input is at its end by now
  EXPECT_FALSE(sim.Exited());
  simtest::RawClient client(ports.at("config"));
  client.Send("L|BROKER|secret1|v|a|h;|BO");
  EXPECT_EQ(client.Read(), "D|S|");
  ::kill(sim.Pid(), SIGTERM);
  EXPECT_TRUE(sim.WaitExit());
}

TEST_F(SimProgramTest, BadScenarioOrOptionEndsWithAnError) {
  // Opening the file again empties it, which leaves a single user with no settings at all.
  std::ofstream(scenario_) << "[user BAD]\n";
  SimProcess bad_scenario({program_, "quotes", "--scenario", scenario_}, true);
  EXPECT_TRUE(bad_scenario.WaitExit());
  SimProcess bad_option({program_, "config", "--scenario", scenario_, "--bogus", "1"}, true);
  EXPECT_TRUE(bad_option.WaitExit());
  // Help needs no scenario, and its text goes to standard output, where Line can read it.
  SimProcess help({program_, "all", "--help"}, true);
  EXPECT_EQ(help.Line(), "usage: qord-sim all --scenario FILE [options]");
}

}  // namespace
