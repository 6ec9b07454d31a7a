#!/usr/bin/python3
"""Runs a program of the GTK side under LeakSanitizer and counts only the leaks that are not the toolkit's own.

    toolkit_leaks.py PROGRAM [ARG ...]

The program runs with LeakSanitizer's exit code set to 0, its standard output and error passed through. Its
leak report is then read: a leak is the toolkit's when every frame of its allocation stack, past the
sanitizer's own allocator frames, lies in a library listed in toolkit-leaks.supp beside this script; any
other leak (a frame of the project's code or of a library not listed) is the project's. The stacks are
the sanitizer's fast frame-pointer walks, which end at the first frame of a library built without frame
pointers: a leak allocated by the project's own code (new, malloc) always shows it, while one allocated
inside a library for a caller that the walk lost counts as the library's. Exits with the program's status, or 23 when the program ended with 0 and the report holds a leak
of the project's. project_leaks(text) is the same check on a report that was captured elsewhere.
"""

import os
import re
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
LIST = os.path.join(HERE, "toolkit-leaks.supp")
LEAK = re.compile(r"^(Direct|Indirect) leak of ")
# Each frame ends with its module in braces (the format this script asks the sanitizer for).
FRAME_FORMAT = 'stack_trace_format="    #%n %p in %f %L {%m}"'
FRAME = re.compile(r"^\s*#\d+ 0x[0-9a-f]+ .*\{([^{}]*)\}\s*$")
SANITIZER = ("/libasan.so", "/libubsan.so")


def toolkit_libraries(path=LIST):
    with open(path, encoding="utf-8") as entries:
        return [line.strip()[len("leak:"):] for line in entries if line.startswith("leak:")]


def leak_stacks(text):
    """The allocation stacks of a report: the modules of their frames, the sanitizer's own left out. A stack
    ends at a frame outside every module: the frame-pointer walk that records it has left the chain there
    (the system libraries keep no frame pointers), and what follows is not a caller."""
    stacks = []
    ended = False
    for line in text.splitlines():
        if LEAK.match(line):
            stacks.append([])
            ended = False
            continue
        found = FRAME.match(line)
        if not stacks or ended or not found:
            continue
        module = found.group(1)
        if not module.startswith("/"):
            ended = True
        elif not any(mark in module for mark in SANITIZER):
            stacks[-1].append(module)
    return stacks


def project_leaks(text, libraries=None):
    """The number of leaks in a report whose stack does not lie wholly in the toolkit's libraries."""
    libraries = libraries if libraries is not None else toolkit_libraries()
    count = 0
    for stack in leak_stacks(text):
        if not stack or not all(any(library in module for library in libraries) for module in stack):
            count += 1
    return count


def main(argv):
    if not argv:
        print(__doc__)
        return 2
    env = dict(os.environ)
    env["LSAN_OPTIONS"] = ":".join(filter(None, [env.get("LSAN_OPTIONS", ""), "exitcode=0"]))
    env["ASAN_OPTIONS"] = ":".join(filter(None, [env.get("ASAN_OPTIONS", ""), FRAME_FORMAT]))
    process = subprocess.Popen(argv, env=env, stderr=subprocess.PIPE)
    report = []
    for line in process.stderr:
        sys.stderr.buffer.write(line)
        sys.stderr.flush()
        report.append(line.decode("utf-8", "replace"))
    status = process.wait()
    if status != 0:
        return status if status > 0 else 128 - status
    leaks = project_leaks("".join(report))
    if leaks:
        sys.stderr.write("toolkit_leaks.py: %d leak(s) of the project's code\n" % leaks)
        return 23
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
