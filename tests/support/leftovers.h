// SPDX-License-Identifier: MIT
// What a test started must not outlive the server it ran on: an X server or a tmux server that the
// test ends. The test process adopts the orphans of what it starts (a tmux server and what runs in
// its panes), so that they are still found among its descendants.
#pragma once

#include <sys/types.h>

#include <string>

namespace kryvon::testing {

// Makes this process the parent of every orphan among its descendants.
void AdoptOrphans();

// Waits until no descendant of this process that holds `setting` (NAME=VALUE, one of its
// environment's entries, or the beginning of one up to a comma, as tmux's TMUX=socket,...) runs,
// nor `server` when it is a process id. Each one still running after `patience_ms` fails the test,
// with its command line, and is killed.
void ExpectNoneLeft(const std::string& setting, pid_t server = -1, int patience_ms = 10000);

}  // namespace kryvon::testing
