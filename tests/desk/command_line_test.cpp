// qord --help and --version: what they print, and that every other
// argument is left to the window and Qt.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "desk/command_line.h"

namespace {

// An empty exitCode means the arguments were not handled and the window should start; a value is
// the code to exit with.
struct ProgramRun {
  std::optional<int> exitCode;
  std::string output;
};

// Runs the command line in-process and captures its output. The argv pointers refer to the strings
// in arguments, so that vector must not change once they are taken.
ProgramRun RunWith(std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), "qord");
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  char* buffer = nullptr;
  std::size_t size = 0;
  std::FILE* out = open_memstream(&buffer, &size);
  ProgramRun run;
  run.exitCode = desk::RunCommandLine(static_cast<int>(argv.size()), argv.data(), out);
  // Closing the stream brings buffer and size up to date, so they are read only afterwards. The
  // buffer then belongs to the caller and has to be freed.
  std::fclose(out);
  run.output.assign(buffer, size);
  std::free(buffer);
  return run;
}

// Fixed paths in the environment make the printed text the same on every machine.
class CommandLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("QORD_SETTINGS_FILE", "/tmp/qord-test/QORD.ini", 1);
    ::setenv("QORD_LOG_ROOT", "/tmp/qord-test/logs", 1);
  }
  void TearDown() override {
    ::unsetenv("QORD_SETTINGS_FILE");
    ::unsetenv("QORD_LOG_ROOT");
  }
};

TEST_F(CommandLineTest, VersionNamesTheVersionTheSettingsFileAndTheLogFolder) {
  for (const char* option : {"--version", "-v"}) {
    const ProgramRun run = RunWith({option});
    ASSERT_EQ(run.exitCode, 0) << option;
    // The settings path is printed as given, while the log folder is the given root with QORD
    // added.
    EXPECT_EQ(run.output,
              "QORD 2.1.28 (window version 2.1.29.0)\n"
              "Settings file: /tmp/qord-test/QORD.ini\n"
              "Log folder:    /tmp/qord-test/logs/QORD\n")
        << option;
  }
}

TEST_F(CommandLineTest, HelpListsTheOptionsAndTheFiles) {
  for (const char* option : {"--help", "-h"}) {
    // The option comes last, which shows that it is found behind arguments meant for Qt.
    const ProgramRun run = RunWith({"-style", "fusion", option});
    ASSERT_EQ(run.exitCode, 0) << option;
    EXPECT_EQ(run.output.rfind("Usage: qord ", 0), 0u) << run.output;
    for (const char* text : {"--version", "QORD_SETTINGS_FILE", "QORD_LOG_ROOT",
                             "Settings file: /tmp/qord-test/QORD.ini\n", "Log folder:    /tmp/qord-test/logs/QORD\n"}) {
      EXPECT_NE(run.output.find(text), std::string::npos) << text;
    }
  }
}

TEST_F(CommandLineTest, OtherArgumentsStartTheWindow) {
  // The entry --versions shows that an option has to match whole: a longer word beginning with
  // --version is left alone.
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{}, {"-platform", "offscreen"}, {"-style", "fusion"}, {"--versions"}}) {
    const ProgramRun run = RunWith(arguments);
    EXPECT_FALSE(run.exitCode.has_value());
    EXPECT_TRUE(run.output.empty());
  }
}

TEST(CommandLineDisplay, PlatformArgumentCountsAsADisplay) {
  // Held in strings because argv needs writable char pointers, which literals do not give.
  std::string program = "qord", option = "-platform", name = "offscreen";
  char* argv[] = {program.data(), option.data(), name.data()};
  EXPECT_TRUE(desk::HasDisplay(3, argv));
}

}  // namespace
