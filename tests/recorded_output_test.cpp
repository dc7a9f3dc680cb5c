// SPDX-License-Identifier: MIT
// What users see stays exactly what it was when recorded: the transcript of every screen, the
// pixels of every snapshot and the terminal's cells, colours and cursor. The runs and terminal
// sessions here are those of the end-to-end tests and a few more that reach every kind of drawing.
// With KRYVON_RECORD=1 the test writes the recordings instead of comparing (only after a change
// of the screens that is meant).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/program_run.h"
#include "tests/support/required_tool.h"
#include "tests/support/tmux.h"
#include "tests/support/wait.h"

namespace kryvon {
namespace {

using testing::CommandOutput;
using testing::ReadFile;

const std::string kRecorded = KRYVON_RECORDED_DIR;

bool Recording() {
  const char* value = std::getenv("KRYVON_RECORD");
  return value != nullptr && std::string(value) == "1";
}

std::string Hash(std::string_view bytes) {
  std::uint64_t hash = 14695981039346656037ull;
  for (unsigned char byte : bytes) {
    hash ^= byte;
    hash *= 1099511628211ull;
  }
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
  return text;
}

std::string FromHex(const std::string& hex) {
  std::string bytes;
  for (std::size_t at = 0; at + 1 < hex.size(); at += 2)
    bytes.push_back(static_cast<char>(std::stoi(hex.substr(at, 2), nullptr, 16)));
  return bytes;
}

// One piped run: its input and settings, and what it showed.
struct RecordedRun {
  std::string input_hex;
  std::vector<std::string> environment;
  std::string outcome;  // exit status, then one line per transcript screen and per picture
};

std::string Outcome(const testing::ProgramRun& run) {
  std::string outcome = "status " + std::to_string(run.exit_status) + "\n";
  const std::string& transcript = run.standard_output;
  for (std::size_t start = 0; start < transcript.size();) {
    std::size_t end = transcript.find("\f\n", start);
    end = end == std::string::npos ? transcript.size() : end + 2;
    outcome += "screen " + Hash(std::string_view(transcript).substr(start, end - start)) + "\n";
    start = end;
  }
  for (const std::string& path : run.snapshots) {
    const testing::Picture picture = testing::LoadPng(path);
    outcome += "picture " + std::to_string(picture.width) + "x" + std::to_string(picture.height) +
               " " +
               Hash(std::string_view(reinterpret_cast<const char*>(picture.pixels.data()),
                                     picture.pixels.size() * sizeof(Rgb))) +
               "\n";
  }
  return outcome;
}

// runs.txt: "run HEX_INPUT [NAME=VALUE...]" and the outcome lines under it, up to "end".
std::vector<RecordedRun> ReadRuns() {
  std::ifstream file(kRecorded + "/runs.txt");
  std::vector<RecordedRun> runs;
  for (std::string line; std::getline(file, line);) {
    std::istringstream words(line);
    std::string word;
    words >> word;
    if (word == "run") {
      runs.emplace_back();
      words >> runs.back().input_hex;
      for (std::string setting; words >> setting;) runs.back().environment.push_back(setting);
    } else if (word != "end" && !runs.empty()) {
      runs.back().outcome += line + "\n";
    }
  }
  return runs;
}

TEST(RecordedOutput, PipedRunsShowTheRecordedTranscriptsAndPictures) {
  std::vector<RecordedRun> runs = ReadRuns();
  ASSERT_FALSE(runs.empty()) << "no recordings in " << kRecorded;
  for (RecordedRun& recorded : runs) {
    const std::string input = FromHex(recorded.input_hex);
    const std::string outcome = Outcome(testing::RunProgram(input, recorded.environment));
    if (Recording()) {
      recorded.outcome = outcome;
    } else {
      EXPECT_EQ(outcome, recorded.outcome) << "input: " << ::testing::PrintToString(input);
    }
  }
  if (!Recording()) return;
  std::ofstream file(kRecorded + "/runs.txt");
  for (const RecordedRun& recorded : runs) {
    file << "run " << recorded.input_hex;
    for (const std::string& setting : recorded.environment) file << ' ' << setting;
    file << '\n' << recorded.outcome << "end\n";
  }
}

// The pane as tmux shows it (text with colour changes) in a form that holds only what shows: each
// row's text, then its runs of colours as "foreground/background xCOUNT", a blank's foreground
// (which never shows) written as "-".
std::string CellsAndColours(const std::string& pane) {
  std::string out;
  std::string foreground = "default", background = "default";
  std::istringstream lines(pane);
  for (std::string line; std::getline(lines, line);) {
    std::string text, runs, run_colours;
    int run_length = 0;
    auto end_run = [&] {
      if (run_length > 0) runs += " " + run_colours + " x" + std::to_string(run_length);
      run_length = 0;
    };
    for (std::size_t at = 0; at < line.size();) {
      if (line[at] == '\x1b' && at + 1 < line.size() && line[at + 1] == '[') {
        const std::size_t end = line.find('m', at);
        std::istringstream codes(line.substr(at + 2, end - at - 2));
        std::vector<std::string> parts;
        for (std::string part; std::getline(codes, part, ';');) parts.push_back(part);
        if (parts.empty()) parts.push_back("0");
        for (std::size_t i = 0; i < parts.size(); ++i) {
          const std::string& code = parts[i];
          if (code == "0") {
            foreground = background = "default";
          } else if (code == "39") {
            foreground = "default";
          } else if (code == "49") {
            background = "default";
          } else if ((code == "38" || code == "48") && i + 1 < parts.size()) {
            const std::size_t count = parts[i + 1] == "2" ? 4 : 2;
            std::string colour;
            for (std::size_t j = i + 1; j < i + 1 + count && j < parts.size(); ++j)
              colour += (colour.empty() ? "" : ":") + parts[j];
            (code == "38" ? foreground : background) = colour;
            i += count;
          } else {
            foreground += "+" + code;  // an attribute such as bold or reverse
          }
        }
        at = end + 1;
        continue;
      }
      std::size_t length = 1;
      const auto lead = static_cast<unsigned char>(line[at]);
      if (lead >= 0xF0) {
        length = 4;
      } else if (lead >= 0xE0) {
        length = 3;
      } else if (lead >= 0xC0) {
        length = 2;
      }
      const std::string character = line.substr(at, length);
      text += character;
      const std::string colours = (character == " " ? "-" : foreground) + "/" + background;
      if (colours != run_colours) end_run();
      run_colours = colours;
      ++run_length;
      at += length;
    }
    end_run();
    out += text + "\n " + runs + "\n";
  }
  return out;
}

// A terminal session: tmux keys in, and after each step the pane with its colours and cursor.
struct Step {
  const char* keys;            // for send-keys; empty for the start
  const char* awaited;         // text on the pane once the step is done
  const char* gone = nullptr;  // and text no longer there
};

struct Session {
  const char* name;
  const char* environment;
  std::vector<Step> steps;
};

void PrintTo(const Session& session, std::ostream* os) {
  *os << session.name;
}

class RecordedTerminal : public ::testing::TestWithParam<Session> {
 protected:
  void SetUp() override {
    KRYVON_REQUIRE_TOOL(testing::ToolInstalled("tmux"),
                        "tmux is not installed (Debian package tmux)");
    tmux_.emplace("kryvonrecorded");
  }

  // The pane once it holds `awaited` and has stopped changing.
  std::string SettledPane(const Step& step) {
    std::string last;
    const bool settled = kryvon::testing::WaitUntil(10'000, 150, [&] {
      const std::string plain = tmux_->Run("capture-pane -p -t main");
      const std::string pane =
          CellsAndColours(tmux_->Run("capture-pane -p -e -N -t main")) + "cursor " +
          tmux_->Run("display -p -t main '#{cursor_flag} #{cursor_x} #{cursor_y}'");
      const bool done = plain.find(step.awaited) != std::string::npos &&
                        (step.gone == nullptr || plain.find(step.gone) == std::string::npos);
      const bool same = pane == last;
      last = pane;
      return done && same;
    });
    if (settled) return last;
    return std::string("(never settled with \"") + step.awaited + "\")\n" + last;
  }

  std::optional<kryvon::testing::TmuxServer> tmux_;
};

TEST_P(RecordedTerminal, ScreensAreTheRecordedOnes) {
  const Session& session = GetParam();
  tmux_->Run(std::string("new-session -d -x 80 -y 25 -s main \"env KRYVON_DISPLAY=terminal ") +
             session.environment + " '" KRYVON_BINARY "'; exec sleep 600\"");
  std::string panes;
  for (const Step& step : session.steps) {
    if (*step.keys != '\0') tmux_->Run(std::string("send-keys -t main ") + step.keys);
    panes += std::string("step ") + step.keys + "\n" + SettledPane(step);
  }
  const std::string path = kRecorded + "/terminal-" + session.name + ".txt";
  if (Recording()) {
    std::ofstream(path) << panes;
    return;
  }
  EXPECT_EQ(panes, ReadFile(path));
}

const std::vector<Step> kSteps = {
    {"", " 1 2 3 4 5 6 7 8 9 or 10? "},
    {"3 Enter", "BTU per minute? "},
    {"100 Enter", "<<press any key to continue>>"},
    {"Enter", " 1 2 3 4 5 6 7 8 9 or 10? "},
    {"2 9 Left Home DC End Left IC 1 End", " 1 2 3 4 5 6 7 8 9 or 10? 19"},
    {"C-t", "1       2       3"},
    {"BSpace BSpace Enter", " 1 2 3 4 5 6 7 8 9 or 10? ", "or 10? 19"},
    {"C-t 2 Enter", "SUCTION"},
    {"30 Enter", "DISCHARGE"},
    {"x Enter", "Redo from start"},
    {"150 Enter", "PUMPING RATIO IS"},
    {"Enter 10 Enter", "press any key when finished?"},
    {"-l 'The end of a long answer that runs over three rows of the screen, so that the viewport "
     "scrolls, and then some more words to fill the third row up to its end, and more than that.'",
     "and more than that."},
    {"Enter", "Redo from start"},
};

INSTANTIATE_TEST_SUITE_P(Colours, RecordedTerminal,
                         ::testing::Values(Session{"256-colours", "COLORTERM=", kSteps},
                                           Session{"truecolour", "COLORTERM=truecolor", kSteps}));

}  // namespace
}  // namespace kryvon
