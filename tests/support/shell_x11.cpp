// X11 helpers for display tests (own connection to the X server, independent of Allegro's).
#include "support/shell_x11.h"

#include "support/shell_settings.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <allegro5/allegro_x.h>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace
{

// Xlib ignores the returned value; simply returning lets the failed request report its failure to
// the caller.
int ignore_error(Display *, XErrorEvent *)
{
    return 0;
}

// A connection of our own. A window that vanishes while we look at it raises an X error, whose
// default handler would end the whole test program, so errors are ignored while it is open.
struct Connection {
    Display *display = XOpenDisplay(nullptr);
    // The handler belongs to the whole process, not to this connection, so the previous one is
    // kept and put back on closing.
    int (*previous)(Display *, XErrorEvent *) = XSetErrorHandler(ignore_error);
    ~Connection()
    {
        if (display) {
            // Waits until the server has handled every request sent, so late errors still meet the
            // ignoring handler and not the restored one.
            XSync(display, False);
            XCloseDisplay(display);
        }
        XSetErrorHandler(previous);
    }
};

// Matches on the process id the window itself declares in _NET_WM_PID; a window without that
// property belongs to nobody here.
bool owned_by(Display *display, Window window, int pid)
{
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char *data = nullptr;
    Atom property = XInternAtom(display, "_NET_WM_PID", False);
    if (XGetWindowProperty(display, window, property, 0, 1, False, XA_CARDINAL, &type, &format, &count,
                           &after, &data) != Success ||
        !data)
        return false;
    // Xlib hands 32-bit property items over as unsigned long, even where that is 64 bits wide,
    // hence the cast.
    bool same = count == 1 && static_cast<int>(*reinterpret_cast<unsigned long *>(data)) == pid;
    XFree(data);
    return same;
}

bool has_title(Display *display, Window window, const char *title)
{
    XTextProperty name;
    if (!XGetWMName(display, window, &name) || !name.value)
        return false;
    // Length and bytes must both agree, so a title that merely begins with the wanted one does not
    // match.
    bool same = name.nitems == strlen(title) && !memcmp(name.value, title, name.nitems);
    XFree(name.value);
    return same;
}

} // namespace

// Looks at the root's direct children, not at windows nested inside a frame, and takes the first
// viewable match. A timeout of 0 still looks once; a pid of 0 accepts any process. The time spent
// on X requests is not counted in the timeout.
unsigned long shell_x11_find_window(const char *title, double timeout_s, int pid)
{
    Connection c;
    if (!c.display)
        return 0;
    for (double waited = 0.0; waited <= timeout_s; waited += 0.02) {
        Window root, parent, *children = nullptr;
        unsigned int count = 0;
        Window found = 0;
        if (XQueryTree(c.display, DefaultRootWindow(c.display), &root, &parent, &children, &count)) {
            for (unsigned int i = 0; i < count && !found; i++) {
                XWindowAttributes attributes;
                if (XGetWindowAttributes(c.display, children[i], &attributes) &&
                    attributes.map_state == IsViewable && has_title(c.display, children[i], title) &&
                    (!pid || owned_by(c.display, children[i], pid)))
                    found = children[i];
            }
            XFree(children);
        }
        if (found)
            return found;
        usleep(20000);
    }
    return 0;
}

unsigned long shell_x11_window_of(ALLEGRO_DISPLAY *display)
{
    return al_get_x_window_id(display);
}

bool shell_x11_window_geometry(unsigned long window, int *x, int *y, int *w, int *h)
{
    Connection c;
    XWindowAttributes attributes;
    if (!c.display || !XGetWindowAttributes(c.display, window, &attributes))
        return false;
    Window child;
    // The attributes give a position relative to the parent window, so the window's own corner is
    // translated to root coordinates instead.
    XTranslateCoordinates(c.display, window, DefaultRootWindow(c.display), 0, 0, x, y, &child);
    *w = attributes.width;
    *h = attributes.height;
    return true;
}

// Joins the instance name and the class name with a space, and gives an empty string when the
// window has no class hint.
std::string shell_x11_window_class(unsigned long window)
{
    Connection c;
    XClassHint hint = {nullptr, nullptr};
    if (!c.display || !XGetClassHint(c.display, window, &hint))
        return "";
    std::string both =
        std::string(hint.res_name ? hint.res_name : "") + " " + (hint.res_class ? hint.res_class : "");
    XFree(hint.res_name);
    XFree(hint.res_class);
    return both;
}

bool shell_x11_window_icon(unsigned long window, int *w, int *h)
{
    Connection c;
    if (!c.display)
        return false;
    Atom type;
    int format;
    unsigned long items, after;
    unsigned char *data = nullptr;
    Atom icon = XInternAtom(c.display, "_NET_WM_ICON", False);
    // The property begins with the first icon's width and height, followed by its pixels. Asking
    // for two items fetches just the size; fewer than two means there is no usable icon.
    bool found = XGetWindowProperty(c.display, window, icon, 0, 2, False, XA_CARDINAL, &type, &format, &items,
                                    &after, &data) == Success &&
                 type == XA_CARDINAL && items == 2;
    if (found) {
        const unsigned long *size = reinterpret_cast<const unsigned long *>(data);
        *w = static_cast<int>(size[0]);
        *h = static_cast<int>(size[1]);
    }
    // Data can come back even when the type or the item count was rejected, so it is freed apart
    // from the result.
    if (data)
        XFree(data);
    return found;
}

namespace
{

// A true-colour visual: the masks say where each channel sits.
unsigned char channel(unsigned long pixel, unsigned long mask)
{
    // Moves the mask down to bit 0, then scales the field to 0..255. With mask 0xF800 the shift is
    // 11 and the mask becomes 31, so a field of 31 gives 255 and 16 gives 131. A zero mask yields
    // 0 without dividing by zero.
    int shift = 0;
    while (mask && !(mask & 1)) {
        mask >>= 1;
        shift++;
    }
    return static_cast<unsigned char>(((pixel >> shift) & mask) * 255 / (mask ? mask : 1));
}

} // namespace

bool shell_x11_pixel(unsigned long window, int x, int y, unsigned char *r, unsigned char *g, unsigned char *b)
{
    Connection c;
    if (!c.display)
        return false;
    // Coordinates are relative to the window. The server refuses a point outside it or a window
    // that is not viewable; as errors are ignored, that arrives as a null image.
    XImage *image = XGetImage(c.display, window, x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image)
        return false;
    unsigned long pixel = XGetPixel(image, 0, 0);
    *r = channel(pixel, image->red_mask);
    *g = channel(pixel, image->green_mask);
    *b = channel(pixel, image->blue_mask);
    XDestroyImage(image);
    return true;
}

bool shell_x11_snapshot(unsigned long window, std::vector<unsigned char> *rgb, int *width, int *height)
{
    Connection c;
    XWindowAttributes attributes;
    if (!c.display || !XGetWindowAttributes(c.display, window, &attributes))
        return false;
    XImage *image =
        XGetImage(c.display, window, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
    if (!image)
        return false;
    *width = attributes.width;
    *height = attributes.height;
    // Rows run from the top without padding, three bytes a pixel: at width 640, pixel (2, 1)
    // starts at byte (640 + 2) * 3 = 1926.
    rgb->resize(static_cast<size_t>(*width) * *height * 3);
    unsigned char *out = rgb->data();
    for (int y = 0; y < *height; y++)
        for (int x = 0; x < *width; x++) {
            unsigned long pixel = XGetPixel(image, x, y);
            *out++ = channel(pixel, image->red_mask);
            *out++ = channel(pixel, image->green_mask);
            *out++ = channel(pixel, image->blue_mask);
        }
    XDestroyImage(image);
    return true;
}

// Asks the window to close as a window manager's close button does, leaving the program to act on
// it. True means the request was sent, not that the window has gone.
bool shell_x11_close_window(unsigned long window)
{
    Connection c;
    if (!c.display)
        return false;
    XEvent event;
    memset(&event, 0, sizeof event);
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(c.display, "WM_PROTOCOLS", False);
    // Format 32 makes the server read the payload as the longs in data.l.
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(c.display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the event goes to the client that created the window.
    bool sent = XSendEvent(c.display, window, False, NoEventMask, &event) != 0;
    XFlush(c.display);
    return sent;
}

int shell_spawn(const std::vector<std::string> &argv, const char *stdout_path, const char *cwd,
                const char *stderr_path, const std::vector<std::string> *env)
{
    // The pointers refer to the strings in argv, which outlive the spawn call; the list must end
    // with a null.
    std::vector<char *> args;
    for (const std::string &a : argv)
        args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (stdout_path)
        posix_spawn_file_actions_addopen(&actions, 1, stdout_path, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (stderr_path)
        posix_spawn_file_actions_addopen(&actions, 2, stderr_path, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // File actions run in the order they were added, so relative output paths are resolved in the
    // caller's folder, before the child changes to cwd.
    if (cwd)
        posix_spawn_file_actions_addchdir_np(&actions, cwd);
    std::vector<char *> envp;
    if (env) {
        for (const std::string &e : *env)
            envp.push_back(const_cast<char *>(e.c_str()));
        envp.push_back(nullptr);
    }
    pid_t pid;
    // The call returns an error number, with 0 for success. Without env the child inherits this
    // process's environment.
    int failed = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), env ? envp.data() : environ);
    posix_spawn_file_actions_destroy(&actions);
    return failed ? -1 : pid;
}

// Returns the exit status, or -1 for a failed spawn, a death by signal or a timeout. It reaps the
// child, so a pid must not be waited for again.
int shell_wait(int pid, double timeout_s)
{
    // Lets the result of shell_spawn be passed straight in, even when the spawn failed.
    if (pid < 0)
        return -1;
    int status = 0;
    for (double waited = 0.0; waited <= timeout_s; waited += 0.01) {
        pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (done < 0)
            return -1;
        usleep(10000);
    }
    // Out of time: after the kill, the blocking wait collects the child so that no zombie stays
    // behind.
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -1;
}

// Copies this process's environment with changes applied: a value replaces or adds a variable, and
// an empty value removes it.
std::vector<std::string> shell_environment(const std::map<std::string, std::string> &changes)
{
    std::vector<std::string> env;
    for (char **e = environ; *e; e++) {
        std::string entry = *e;
        if (!changes.count(entry.substr(0, entry.find('='))))
            env.push_back(entry);
    }
    for (const auto &[name, value] : changes)
        if (!value.empty())
            env.push_back(name + "=" + value);
    return env;
}

SHELL_OUTCOME shell_run_to_end(const std::vector<std::string> &argv, const std::string &cwd,
                               const std::map<std::string, std::string> &changes, double timeout_s)
{
    // Output goes to files, not pipes, so a talkative child cannot block on a full pipe while
    // nobody reads. They are read after the wait, once the child has ended.
    std::string out = cwd + "/out", err = cwd + "/err";
    std::vector<std::string> env = shell_environment(changes);
    auto start = std::chrono::steady_clock::now();
    int pid = shell_spawn(argv, out.c_str(), cwd.c_str(), err.c_str(), &env);
    int status = shell_wait(pid, timeout_s);
    std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    return {status, took.count(), shell_read_file(out), shell_read_file(err)};
}

int shell_run(const std::vector<std::string> &argv)
{
    // A program still running after about 30 seconds is killed and counts as -1, the same as one
    // that could not start.
    return shell_wait(shell_spawn(argv), 30.0);
}
