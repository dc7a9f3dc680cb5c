#!/usr/bin/python3
# SPDX-License-Identifier: MIT
# The floors of the sources (docs/ARCHITECTURE.md): each folder includes only its own headers and
# those of the folders below it, the console includes no SDL, terminal or POSIX header, and no
# files include each other, directly or round a longer loop. Prints each breach; fails on any.
# Usage: tools/check_layers.py [SOURCE_DIR]
import os
import re
import sys

# What each folder's files may include besides their own folder's.
ALLOWED = {
    "console": [],
    "calculator": ["console"],
    "platform/text": ["console"],
    "platform/posix": ["console"],
    "platform": ["console", "platform/posix", "platform/text"],
    "platform/terminal": ["console", "platform/posix", "platform/text"],
    "platform/window": ["console", "platform/posix", "platform/text"],
    "platform/web": ["console", "platform/text"],
    # Windows' side of the headers of posix/, terminal/ and window/.
    "platform/windows": ["console", "platform/posix", "platform/text", "platform/terminal",
                         "platform/window"],
    "app": ["console", "calculator", "platform", "platform/posix", "platform/text",
            "platform/terminal", "platform/window", "platform/web", "platform/windows"],
}
# Above every floor, and including any of them.
ABOVE = ["tests", "tests/support", "tests/web", "tests/windows", "fuzz", "bench", "tools"]
# System headers the console never sees: it is the same on every platform, the page's too.
CONSOLE_FORBIDDEN = ("SDL", "X11/", "termios", "term.h", "curses", "unistd", "fcntl", "poll",
                     "signal.h", "pthread", "dlfcn", "sys/", "emscripten")
SYSTEM_INCLUDE = re.compile(r"^\s*#\s*include\s+<([^>]+)>", re.MULTILINE)
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
    files = []
    for top in ["console", "calculator", "platform", "app", "tests", "fuzz", "bench", "tools"]:
        for folder, _, names in os.walk(os.path.join(root, top)):
            files += [os.path.relpath(os.path.join(folder, name), root) for name in names
                      if name.endswith((".cpp", ".h"))]
    breaches = []
    graph = {}
    for name in files:
        folder = os.path.dirname(name)
        with open(os.path.join(root, name), encoding="utf-8") as source:
            text = source.read()
        included = [path for path in INCLUDE.findall(text) if path in files]
        graph[name] = included
        if folder == "console":
            for header in SYSTEM_INCLUDE.findall(text):
                if header.startswith(CONSOLE_FORBIDDEN):
                    breaches.append(f"{name}: the console includes <{header}>")
        if folder in ABOVE:
            continue
        if folder not in ALLOWED:
            breaches.append(f"{name}: the folder {folder} has no floor in tools/check_layers.py")
            continue
        for path in included:
            target = os.path.dirname(path)
            if target != folder and target not in ALLOWED[folder]:
                breaches.append(f"{name}: {folder} includes {path}, which is not below it")
    # Loops: a depth-first walk that meets a file still on its path.
    state = {}

    def visit(name, path):
        state[name] = "open"
        for included in graph.get(name, []):
            if state.get(included) == "open":
                loop = path[path.index(included):] + [included]
                breaches.append("files include each other: " + " -> ".join(loop))
            elif included not in state:
                visit(included, path + [included])
        state[name] = "done"

    for name in sorted(graph):
        if name not in state:
            visit(name, [name])
    for breach in breaches:
        print(breach)
    print(f"{len(files)} files, {sum(len(v) for v in graph.values())} includes of the project's "
          f"own headers: {len(breaches)} breaches")
    return 1 if breaches else 0


if __name__ == "__main__":
    sys.exit(main())
