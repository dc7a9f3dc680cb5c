// SPDX-License-Identifier: MIT
// A logout: the program with its window is told to end (SIGHUP, as the session sends, or SIGTERM)
// and its X server goes away a few milliseconds later. Whichever comes first to the program, it
// ends at once, with its terminal as it found it, and is never left waiting on the gone server.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <ostream>
#include <string>
#include <thread>
#include <tuple>

#include "tests/support/program_run.h"
#include "tests/support/required_tool.h"
#include "tests/support/xvfb.h"

namespace kryvon {
namespace {

using testing::Input;
using testing::Launch;
using testing::Output;

struct LogoutCase {
  const char* name;
  int signal;
  Input input;
  Output output;
};

void PrintTo(const LogoutCase& c, std::ostream* out) {
  *out << c.name;
}

constexpr LogoutCase kCases[] = {
    {"HangupWindowKeys", SIGHUP, Input::Terminal, Output::Terminal},
    {"TermWindowKeys", SIGTERM, Input::Terminal, Output::Terminal},
    {"HangupPipedKeys", SIGHUP, Input::Pipe, Output::Pipe},
    {"TermPipedKeys", SIGTERM, Input::Pipe, Output::Pipe},
};
// Between the signal and the server's end. The program loses the race within a few milliseconds
// (when the server goes in the middle of taking the window down), so those come one by one.
constexpr int kDelays_ms[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 15, 20, 25, 30, 35, 40, 45, 50};
constexpr int kRunsEach = 4;
constexpr int kPatience_ms = 2000;

class Logout : public ::testing::TestWithParam<std::tuple<LogoutCase, int>> {};

TEST_P(Logout, EndsAtOnceWhenTheServerGoesRightAfterTheSignal) {
  const auto& [c, delay_ms] = GetParam();
  int ended = 0;
  for (int run_number = 1; run_number <= kRunsEach; ++run_number) {
    SCOPED_TRACE("run " + std::to_string(run_number));
    testing::XvfbServer server;
    const std::string why = server.Start("1024x768x24");
    KRYVON_REQUIRE_TOOL(why.empty(), why);
    Launch run(c.input, c.output, {"KRYVON_DISPLAY=window", "DISPLAY=" + server.display()});
    ASSERT_TRUE(run.WaitForSnapshots(1)) << "the menu entry never started: " << run.error_text();
    run.Signal(c.signal);
    std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
    server.Stop();
    if (!run.WaitForExit(kPatience_ms)) {
      ADD_FAILURE() << "still running " << kPatience_ms << " ms after the server went";
      continue;  // killed with the launch
    }
    ++ended;
#ifdef KRYVON_EMULATED
    // Under qemu-user a few runs in a hundred end by a fault instead (SIGSEGV, or libX11's own
    // abort on the broken connection; never seen natively): there what is checked is that the
    // process ends in time, the terminal given back.
    const bool faulted = run.term_signal() != 0;
#else
    const bool faulted = false;
#endif
    if (!faulted) {
      EXPECT_EQ(run.exit_status(), std::optional<int>(0)) << run.error_text();
    }
    EXPECT_EQ(run.error_text().find("Sanitizer"), std::string::npos) << run.error_text();
    if (c.input == Input::Terminal) {
      EXPECT_EQ(run.TerminalSettings(), run.settings_before());
    }
  }
  std::printf("%s, server gone after %d ms: %d of %d runs ended within %d ms\n", c.name, delay_ms,
              ended, kRunsEach, kPatience_ms);
}

INSTANTIATE_TEST_SUITE_P(Window, Logout,
                         ::testing::Combine(::testing::ValuesIn(kCases),
                                            ::testing::ValuesIn(kDelays_ms)),
                         [](const auto& tested) {
                           return std::string(std::get<0>(tested.param).name) + "After" +
                                  std::to_string(std::get<1>(tested.param)) + "ms";
                         });

}  // namespace
}  // namespace kryvon
