#!/usr/bin/python3
"""Runs a program of the GTK side under LeakSanitizer and counts only the leaks that are not the toolkit's own.

    toolkit_leaks.py [--list FILE ...] PROGRAM [ARG ...]

The program runs with LeakSanitizer's exit code set to 0 and whole allocation stacks recorded (the slow
unwinder, which reads the call frames of libraries built without frame pointers too), its standard output
and error passed through. Its leak report is then read, one allocation stack at a time, by the lists of
toolkit-leaks.supp beside this script, and of each further list that a --list option names (a test program's
own relays, say, which the application's list does not hold):

- The innermost frame of the program itself (a frame whose module is no shared library) is where the
  project's code made the allocation or asked the toolkit for it. When it called the allocator directly
  (new, malloc), the leak is the project's. When it called into the toolkit, the leak is the toolkit's only
  if a function of the "own:" list lies between it and the allocator: one whose allocations the toolkit keeps
  for itself (font and layout caches, type data, the main loop's own work). A GObject, a g_strdup text or a
  GHashTable that the project's code drops is made by g_object_new, g_strdup or g_hash_table_new, none of
  them listed, so it counts as the project's.
- A "relay:" entry names a function of the program that only hands an event on to the toolkit (a GDK event
  handler that calls gtk_main_do_event) and its source file: "relay:filterEvent@app/gtk/gtkCloseRequest.cpp".
  A frame is that relay when its function has the name (anonymous namespaces and arguments aside) and its
  source file's path ends with the entry's path at a "/": a function of the same name in another file is
  not, and neither is a frame without a source file (code built without debug information). The relay lies
  under every event that the toolkit handles, the drawing of the windows among them, so its frame does not
  count as the program's (unless it called the allocator itself). The next frame of the program outward is
  judged instead, and a frame of the program inside it (a callback of the project's run from the event)
  still is the innermost one.
- A stack without a frame of the program, relays aside, is the toolkit's when every other frame lies in a
  library of the "leak:" list, and the project's otherwise: a thread of the toolkit's, or work of the
  toolkit's nested deeper than the recorded depth (MAX_FRAMES), far below any call of the project's.

Exits with the program's status, or 23 when the program ended with 0 and the report holds a leak of the
project's; each such leak is named on standard error by the project's frame and the function it called.
project_leaks(text) is the same check on a report that was captured elsewhere.
"""

import os
import re
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
LIST = os.path.join(HERE, "toolkit-leaks.supp")
LEAK = re.compile(r"^(Direct|Indirect) leak of ")
# The depth of the allocation stacks recorded. The project's code allocates, or asks the toolkit for what it
# keeps, within a few calls of its own frames; the toolkit fills its caches far deeper, in nested signal
# emissions, and each frame costs an unwinding step at every allocation and release.
MAX_FRAMES = 48
# Each frame ends with its module in braces (the format this script asks the sanitizer for).
FRAME_FORMAT = 'stack_trace_format="    #%n %p in %f %L {%m}"'
UNWIND = "fast_unwind_on_malloc=0:malloc_context_size=%d" % MAX_FRAMES
# The function's name may hold spaces ("(anonymous namespace)::f(int, char*)"); the place does not, or is one
# parenthesized module and offset ("(<unknown module>)").
FRAME = re.compile(r"^\s*#\d+ 0x[0-9a-f]+ in (.+?) (\([^()]*\)|\S+) \{([^{}]*)\}\s*$")
ANONYMOUS = "(anonymous namespace)::"
SANITIZER = ("/libasan.so", "/libubsan.so")
SHARED_LIBRARY = re.compile(r"\.so(\.[0-9.]+)?$")
# A frame's place with a source file: the path, then the line and maybe the column.
SOURCE_PLACE = re.compile(r"^([^()]+?)(:\d+){1,2}$")


class ToolkitLists:
    """The lists of toolkit-leaks.supp and of any further list files: the toolkit's libraries, the toolkit
    functions whose allocations are the toolkit's own and the program's functions, each with its source file,
    that only hand an event on to the toolkit."""

    def __init__(self, path=LIST, more=()):
        self.libraries = []
        self.own = []
        self.relays = []
        for name in [path] + list(more):
            self.read(name)

    def read(self, path):
        kinds = {"leak": self.libraries, "own": self.own}
        with open(path, encoding="utf-8") as entries:
            for number, line in enumerate(entries, 1):
                kind, _, name = line.strip().partition(":")
                if kind == "relay":
                    self.relays.append(relay_entry(name, "%s:%d" % (path, number)))
                elif kind in kinds and name:
                    kinds[kind].append(name)

    def keeps(self, frame):
        """Whether a frame is one of the toolkit's that keep what is allocated below them: a function of
        the "own:" list by its name, or a library of it (a name with ".so") by its module."""
        return any(frame.function == name or (".so" in name and name in frame.module) for name in self.own)

    def in_toolkit(self, frame):
        return any(library in frame.module for library in self.libraries)

    def relays_event(self, frame):
        """Whether a frame of the program is one of the "relay:" list: its name without arguments and without
        the anonymous namespace that the sanitizer names ("(anonymous namespace)::filterEvent(...)"), and its
        source file, whose path ends with the entry's at a "/"."""
        if not frame.in_program():
            return False
        source = frame.source_file()
        return source is not None and any(frame.name() == name and ends_with_path(source, file)
                                          for name, file in self.relays)


def relay_entry(text, where):
    """A relay entry's function name and source file ("filterEvent@app/gtk/gtkCloseRequest.cpp")."""
    name, _, file = text.partition("@")
    if not name or not file or file.startswith("/") or "@" in file:
        raise ValueError("%s: a relay is named as function@path/of/its/source.cpp, not %r" % (where, text))
    return name, file


def ends_with_path(path, suffix):
    return path == suffix or path.endswith("/" + suffix)


class Frame:
    def __init__(self, function, place, module):
        self.function = function
        self.place = place.strip()
        self.module = module

    def in_program(self):
        return not SHARED_LIBRARY.search(os.path.basename(self.module))

    def source_file(self):
        """The path of the frame's source file, or None when the sanitizer knew none (only a module and an
        offset in parentheses)."""
        found = SOURCE_PLACE.match(self.place)
        return found.group(1) if found else None

    def name(self):
        """The function's qualified name, its argument list and anonymous namespaces left out."""
        text = self.function.replace(ANONYMOUS, "")
        if text.endswith(" const"):
            text = text[:-len(" const")]
        if not text.endswith(")"):
            return text
        depth = 0
        for at in range(len(text) - 1, -1, -1):
            depth += {")": 1, "(": -1}.get(text[at], 0)
            if depth == 0:
                return text[:at]
        return text


class Leak:
    """One leak of a report: its heading and its allocation stack, the sanitizer's own frames left out."""

    def __init__(self, heading):
        self.heading = heading
        self.frames = []
        self.ended = False


def leaks_of(text):
    """The leaks of a report. A stack ends at a frame outside every module: the unwinder has lost the chain
    there (code without unwind information), and what follows is not a caller."""
    leaks = []
    for line in text.splitlines():
        if LEAK.match(line):
            leaks.append(Leak(line.strip().replace(" allocated from:", "")))
            continue
        found = FRAME.match(line)
        if not leaks or leaks[-1].ended or not found:
            continue
        leak = leaks[-1]
        frame = Frame(*found.groups())
        if not frame.module.startswith("/"):
            leak.ended = True
        elif not any(mark in frame.module for mark in SANITIZER):
            leak.frames.append(frame)
    return leaks


def blame(leak, lists):
    """None when a leak is the toolkit's own, else a line that names where the project's code made it."""
    frames = leak.frames
    # A relay's frame that called into the toolkit is neither the program's nor the toolkit's: the leak is
    # judged by the other frames. A relay that called the allocator itself is the program's.
    others = [frame for at, frame in enumerate(frames) if at == 0 or not lists.relays_event(frame)]
    inner = next((frames.index(frame) for frame in others if frame.in_program()), None)
    if inner is None:
        if others and all(lists.in_toolkit(frame) for frame in others):
            return None
        first = frames[0] if frames else None
        return "%s, %s" % (leak.heading, "in %s {%s}" % (first.function, first.module) if first else "no stack")
    if any(lists.keeps(frame) for frame in frames[:inner]):
        return None
    project = frames[inner]
    called = frames[inner - 1].function if inner > 0 else "the allocator"
    return "%s, %s %s called %s" % (leak.heading, project.function, project.place, called)


def project_leak_lines(text, lists=None):
    lists = lists if lists is not None else ToolkitLists()
    return [line for line in (blame(leak, lists) for leak in leaks_of(text)) if line]


def project_leaks(text, lists=None):
    """The number of leaks in a report that are not the toolkit's own."""
    return len(project_leak_lines(text, lists))


def main(argv):
    more = []
    while len(argv) >= 2 and argv[0] == "--list":
        more.append(argv[1])
        argv = argv[2:]
    if not argv or argv[0].startswith("--"):
        print(__doc__)
        return 2
    lists = ToolkitLists(more=more)
    env = dict(os.environ)
    # GLib's slice allocator keeps freed blocks for reuse: a dropped hash table or list made from its slices
    # would not show as a leak. Slices come from malloc here, whoever runs the check.
    env.setdefault("G_SLICE", "always-malloc")
    env["LSAN_OPTIONS"] = ":".join(filter(None, [env.get("LSAN_OPTIONS", ""), "exitcode=0"]))
    env["ASAN_OPTIONS"] = ":".join(filter(None, [env.get("ASAN_OPTIONS", ""), UNWIND, FRAME_FORMAT]))
    process = subprocess.Popen(argv, env=env, stderr=subprocess.PIPE)
    report = []
    for line in process.stderr:
        sys.stderr.buffer.write(line)
        sys.stderr.flush()
        report.append(line.decode("utf-8", "replace"))
    status = process.wait()
    if status != 0:
        return status if status > 0 else 128 - status
    lines = project_leak_lines("".join(report), lists)
    if lines:
        for line in lines:
            sys.stderr.write("toolkit_leaks.py: the project's: %s\n" % line)
        sys.stderr.write("toolkit_leaks.py: %d leak(s) of the project's code\n" % len(lines))
        return 23
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
