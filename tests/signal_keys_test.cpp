// SPDX-License-Identifier: MIT
// SignalKeys in front of a key source: the requests that signals leave pending come before any of
// its keys, a pending quit before a pending break. Each case runs in a child of its own, since a
// requested quit stays requested and a second quit signal ends the process.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "platform/posix/signals.h"
#include "tests/support/key_print.h"
#include "tests/support/scripted_keys.h"

namespace kryvon {
namespace {

struct Case {
  const char* name;
  std::vector<int> signals;  // raised in this order before the first read
  bool waiting;              // KeyWaiting() before the first read
  std::vector<Key> keys;     // the first reads
};

void PrintTo(const Case& each, std::ostream* out) {
  *out << each.name;
}

// What SignalKeys gave in a child that raised `signals`: KeyWaiting() before the first read, then
// `reads` keys.
struct Outcome {
  bool waiting = false;
  std::vector<Key> keys;
};

::testing::AssertionResult RunChild(const std::vector<int>& signals, std::size_t reads,
                                    Outcome& outcome) {
  int results[2];
  if (pipe(results) != 0) return ::testing::AssertionFailure() << "no pipe";
  const pid_t child = fork();
  if (child == 0) {
    close(results[0]);
    signals::Install();
    for (const int number : signals) std::raise(number);
    // The source's keys come after a pause mark: none of them is waiting yet.
    testing::ScriptedKeys source;
    source.AddPauseMark();
    source.AddBytes("ab");
    SignalKeys keys(source);
    std::string bytes(1, keys.KeyWaiting() ? 1 : 0);
    for (std::size_t read = 0; read < reads; ++read) {
      const Key key = keys.ReadKey();
      bytes += static_cast<char>(key.kind);
      bytes += static_cast<char>(key.code);
    }
    const bool whole =
        write(results[1], bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    _exit(whole ? 0 : 1);
  }
  close(results[1]);
  std::string bytes;
  char buffer[64];
  for (ssize_t count; (count = read(results[0], buffer, sizeof buffer)) > 0;)
    bytes.append(buffer, static_cast<std::size_t>(count));
  close(results[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || bytes.size() != 1 + 2 * reads)
    return ::testing::AssertionFailure() << "the child ended with status " << status;
  outcome.waiting = bytes[0] != 0;
  for (std::size_t at = 1; at < bytes.size(); at += 2)
    outcome.keys.push_back(
        Key{static_cast<KeyKind>(bytes[at]), static_cast<std::uint8_t>(bytes[at + 1])});
  return ::testing::AssertionSuccess();
}

class SignalKeysOrder : public ::testing::TestWithParam<Case> {};

TEST_P(SignalKeysOrder, RequestsComeBeforeKeysAQuitBeforeABreak) {
  const Case& each = GetParam();
  Outcome outcome;
  ASSERT_TRUE(RunChild(each.signals, each.keys.size(), outcome));
  EXPECT_EQ(outcome.waiting, each.waiting);
  EXPECT_EQ(outcome.keys, each.keys);
}

const Key kQuit = Key::Of(KeyKind::Quit);
const Key kBreak = Key::Of(KeyKind::Break);

INSTANTIATE_TEST_SUITE_P(
    Requests, SignalKeysOrder,
    ::testing::Values(Case{"none", {}, false, {Key::Char('a'), Key::Char('b')}},
                      Case{"a break", {SIGINT}, true, {kBreak, Key::Char('a')}},
                      Case{"two breaks", {SIGINT, SIGINT}, true, {kBreak, Key::Char('a')}},
                      Case{"a quit", {SIGTERM}, true, {kQuit, kQuit}},
                      Case{"a break then a quit", {SIGINT, SIGTERM}, true, {kQuit, kQuit}},
                      Case{"a quit then a break", {SIGTERM, SIGINT}, true, {kQuit, kQuit}}),
    [](const ::testing::TestParamInfo<Case>& param_info) {
      std::string name;
      for (const char* at = param_info.param.name; *at != '\0'; ++at)
        name += *at == ' ' ? '_' : *at;
      return name;
    });

}  // namespace
}  // namespace kryvon
