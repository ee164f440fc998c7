/*
 * Starts an X server, a window manager and a tray as child processes, each once the one before it
 * answers, and queries windows over short-lived xcb connections. Start puts the display number
 * into DISPLAY, through which Connect and xdotool find the server, so the queries belong after a
 * successful Start. The destructor stops whatever was started, also after a Start that failed
 * halfway.
 */
#include "gui/VirtualDesktop.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>

#include <QProcess>
#include <QStringList>
#include <xcb/xcb.h>

namespace testsupport {

namespace {
using Connection = std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)>;

Connection Connect() {
    Connection connection(xcb_connect(nullptr, nullptr), &xcb_disconnect);
    // xcb_connect returns an object even on failure, and that too must be disconnected, which
    // reset does. Callers need to test only for null.
    if (xcb_connection_has_error(connection.get())) connection.reset();
    return connection;
}

xcb_window_t Root(xcb_connection_t* connection) {
    return xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
}

// The 0 asks the server to create an unknown name, so an atom can be fetched before the program
// that uses it has started.
xcb_atom_t Atom(xcb_connection_t* connection, const char* name) {
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(connection,
                              xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr),
        &std::free);
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

// The first 32-bit value of a window's property; 0 when it has none.
uint32_t Property(xcb_connection_t* connection, xcb_window_t window, const char* name) {
    const xcb_atom_t atom = Atom(connection, name);
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(connection, xcb_get_property(connection, 0, window, atom, XCB_ATOM_ANY, 0, 1), nullptr),
        &std::free);
    // A missing property comes back with format 0. The result 0 can therefore mean no property, a
    // failed request or a stored 0.
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 4) return 0;
    return *static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
}

bool WaitFor(const std::function<bool()>& ready, int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // The condition is tested before the clock, so it is tried at least once whatever the timeout.
    while (!ready()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}
}  // namespace

void TVirtualDesktop::TChild::Start(const std::vector<std::string>& argv) {
    // The array is built before the fork, so the child need not allocate memory, which could
    // deadlock if another thread held the allocator's lock.
    std::vector<char*> args;
    for (const std::string& argument : argv) args.push_back(const_cast<char*>(argument.c_str()));
    args.push_back(nullptr);
    const pid_t parent = getpid();
    pid = fork();
    // The parent returns here, also when fork failed and pid is -1; the caller notices that only
    // because the program never answers.
    if (pid != 0) return;
    // Ended by the kernel when the test process ends, however it ends.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // If the parent died before prctl took effect, the signal would never come; the changed parent
    // id reveals that case.
    if (getppid() != parent) _exit(1);
    const int quiet = open("/dev/null", O_RDWR);
    // Only the three standard streams are redirected. Other descriptors stay open across execv,
    // which the server needs for its display pipe.
    if (quiet >= 0) {
        dup2(quiet, 0);
        dup2(quiet, 1);
        dup2(quiet, 2);
    }
    execv(args[0], args.data());
    // Reached only when execv failed. _exit skips the exit handlers and buffered output inherited
    // from the test process.
    _exit(127);
}

void TVirtualDesktop::TChild::Stop() {
    // Guards kill as well: a pid of 0 or -1 would signal a whole group or every process it may
    // reach.
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    int status = 0;
    // Allows about two seconds, 100 waits of 20 ms, for a normal end.
    for (int i = 0; i < 100 && waitpid(pid, &status, WNOHANG) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // If the loop has already collected the child, waitpid gives -1 rather than 0, so no SIGKILL
    // goes to a reused pid.
    if (waitpid(pid, &status, WNOHANG) == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    pid = -1;
}

TVirtualDesktop::~TVirtualDesktop() {
    // Clients stop before the server they are connected to.
    tray_.Stop();
    windowManager_.Stop();
    server_.Stop();
}

bool TVirtualDesktop::Start(std::string& why) {
    const std::string xvfb = FindProgram("Xvfb"), openbox = FindProgram("openbox"), trayer = FindProgram("trayer"),
                      xdotool = FindProgram("xdotool");
    for (const auto& [path, name] : {std::pair{xvfb, "Xvfb"}, {openbox, "openbox"}, {trayer, "trayer"},
                                     {xdotool, "xdotool"}}) {
        if (path.empty()) {
            why = std::string(name) + " is not installed (scripts/packages.txt)";
            return false;
        }
    }
    // The server picks a free display and writes its number to the pipe.
    int fds[2];
    if (pipe(fds) != 0) {
        why = "no pipe";
        return false;
    }
    server_.Start({xvfb, "-displayfd", std::to_string(fds[1]), "-screen", "0", "1280x800x24", "-nolisten", "tcp"});
    // With the parent's write end closed, a server that dies early gives end of file instead of a
    // full wait.
    close(fds[1]);
    std::string number;
    pollfd reading{fds[0], POLLIN, 0};
    // Reads up to the newline: "7\n" gives "7" and DISPLAY becomes ":7". The limit applies to each
    // byte, not to the whole number.
    while (poll(&reading, 1, 120000) > 0) {
        char c;
        if (read(fds[0], &c, 1) != 1 || c == '\n') break;
        number += c;
    }
    close(fds[0]);
    if (number.empty()) {
        why = "the X server did not start";
        return false;
    }
    ::setenv("DISPLAY", (":" + number).c_str(), 1);
    Connection connection = Connect();
    if (!connection) {
        why = "the X server does not take connections";
        return false;
    }
    xcb_connection_t* x = connection.get();
    windowManager_.Start({openbox, "--sm-disable"});
    // A running window manager sets this property on the root window; until then it reads 0.
    if (!WaitFor([&] { return Property(x, Root(x), "_NET_SUPPORTING_WM_CHECK") != 0; }, 120000)) {
        why = "openbox did not start";
        return false;
    }
    tray_.Start({trayer, "--edge", "bottom", "--align", "right", "--widthtype", "pixel", "--width", "120",
                 "--height", "28", "--SetDockType", "true"});
    // A tray for screen 0 announces itself by owning this selection, so an owner means icons can
    // dock.
    const xcb_atom_t traySelection = Atom(x, "_NET_SYSTEM_TRAY_S0");
    auto trayOwner = [&] {
        std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&std::free)> reply(
            xcb_get_selection_owner_reply(x, xcb_get_selection_owner(x, traySelection), nullptr), &std::free);
        return reply && reply->owner != XCB_WINDOW_NONE;
    };
    if (!WaitFor(trayOwner, 120000)) {
        why = "the tray did not start";
        return false;
    }
    return true;
}

TXWindowState XWindowState(uintptr_t window) {
    TXWindowState state;
    Connection connection = Connect();
    // Without a connection the result looks the same as for a withdrawn window.
    if (!connection) return state;
    xcb_connection_t* x = connection.get();
    const auto id = static_cast<xcb_window_t>(window);
    std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> attributes(
        xcb_get_window_attributes_reply(x, xcb_get_window_attributes(x, id), nullptr), &std::free);
    state.viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    state.wmState = Property(x, id, "WM_STATE");
    return state;
}

uintptr_t XActiveWindow() {
    Connection connection = Connect();
    if (!connection) return 0;
    return Property(connection.get(), Root(connection.get()), "_NET_ACTIVE_WINDOW");
}

bool Xdotool(const std::vector<std::string>& arguments) {
    const std::string program = FindProgram("xdotool");
    if (program.empty()) return false;
    QStringList list;
    for (const std::string& argument : arguments) list << QString::fromStdString(argument);
    // Blocks until xdotool ends. Negative results, for a crash or a failed start, count as failure
    // too.
    return QProcess::execute(QString::fromStdString(program), list) == 0;
}

}  // namespace testsupport
