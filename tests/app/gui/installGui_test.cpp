// The installation: `cmake --install` of this build into a fresh prefix (with a blank in its path) gives a
// desktop entry that desktop-file-validate accepts and whose Exec line, read by GLib's own desktop-entry
// parser, names the installed program; that program starts under the X display, shows its main window, and
// ends with status 0 and no GLib or GTK message when the window is asked to close.
#include <gtest/gtest.h>
#include <gio/gdesktopappinfo.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "tests/app/appTestSupport.h"
#include "tests/testSupport.h"

namespace {

// A window listed by XQueryTree may be gone by the time its property is read (the program makes and drops
// windows while it starts): that error only means the window is not the one looked for.
int ignoreXError(Display*, XErrorEvent*) { return 0; }

// The viewable top-level window of a process (by its _NET_WM_PID), or 0.
Window windowOfProcess(Display* display, pid_t pid) {
    Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
    Window root = 0, parent = 0, found = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) return 0;
    for (unsigned int i = 0; i < count && !found; i++) {
        Atom type = 0;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* value = nullptr;
        if (XGetWindowProperty(display, children[i], pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items,
                               &after, &value) == Success && value && items == 1 && format == 32) {
            XWindowAttributes attributes;
            if (static_cast<pid_t>(*reinterpret_cast<unsigned long*>(value)) == pid &&
                XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable) {
                found = children[i];
            }
        }
        if (value) XFree(value);
    }
    if (children) XFree(children);
    return found;
}

// Asks a window to close, as a window manager's close button does.
void askToClose(Display* display, Window window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
}

// Waits up to seconds for the process to end; its exit status, or -1 when it did not end normally in time.
int waitForExit(pid_t pid, int seconds) {
    for (int i = 0; i < seconds * 10; i++) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        usleep(100000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return -1;
}

}  // namespace

TEST(Install, PlacesTheApplicationAndAValidDesktopEntryThatStartsIt) {
    cTempFolder dir;
    std::string prefix = dir.file("user prefix");
    std::string install = "cmake --install '" + std::string(KIVO_BINARY_DIR) + "' --prefix '" + prefix + "' 2>&1";
    ASSERT_EQ(std::system((install + " >/dev/null").c_str()), 0) << commandOutput(install);

    std::string program = prefix + "/bin/kivo";
    std::string entry = prefix + "/share/applications/kivo.desktop";
    EXPECT_EQ(access(program.c_str(), X_OK), 0);
    EXPECT_EQ(commandOutput("desktop-file-validate '" + entry + "' 2>&1; echo rc=$?"), "rc=0\n");
    GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(entry.c_str());
    ASSERT_NE(info, nullptr);
    // The launcher splits the Exec line as the shell does.
    gchar** argv = nullptr;
    ASSERT_TRUE(g_shell_parse_argv(g_app_info_get_commandline(G_APP_INFO(info)), nullptr, &argv, nullptr));
    EXPECT_EQ(std::string(argv[0]), program);
    EXPECT_EQ(argv[1], nullptr);
    g_strfreev(argv);
    gchar* version = g_desktop_app_info_get_string(info, "X-KIVO-Version");
    EXPECT_EQ(std::string(version ? version : ""), apptest::projectVersion());
    g_free(version);
    g_object_unref(info);

    Display* display = XOpenDisplay(nullptr);
    if (!display) GTEST_SKIP() << "no X display to start the installed program on";
    XSetErrorHandler(ignoreXError);
    std::string log = dir.file("kivo.log");
    pid_t pid = fork();
    if (pid == 0) {
        if (!freopen(log.c_str(), "w", stdout) || !freopen(log.c_str(), "a", stderr)) _exit(126);
        setenv("NO_AT_BRIDGE", "1", 1);
        execl(program.c_str(), "kivo", static_cast<char*>(nullptr));
        _exit(127);
    }
    ASSERT_GT(pid, 0);
    Window window = 0;
    for (int i = 0; i < 600 && !window; i++) {  // up to 60 s on a loaded machine
        window = windowOfProcess(display, pid);
        if (!window) usleep(100000);
    }
    EXPECT_NE(window, 0u) << readWholeFile(log);
    if (window) askToClose(display, window);
    EXPECT_EQ(waitForExit(pid, 60), 0) << readWholeFile(log);
    XCloseDisplay(display);
    std::string output = readWholeFile(log);
    EXPECT_EQ(output.find("(kivo:"), std::string::npos) << output;  // no GLib message of the program
}
