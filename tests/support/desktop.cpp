/*
 * Finds X windows by title, class or process id over xcb, and runs a window manager or a headless
 * Wayland compositor as a child process. Each starter does all its work in the constructor: it
 * looks up the program, prepares a folder for it, starts it, and waits up to 30 seconds for a file
 * or socket that shows it is ready. An early return means it is not running, and leaves the child
 * pointer null if nothing was started. The destructors therefore test that pointer before they
 * terminate the child.
 */
#include "support/desktop.h"

#include <sys/stat.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <vector>

namespace testsupport {
namespace {

using namespace std::chrono_literals;

// True for a file of any type, so it serves for the compositor's socket as well as for the ready
// file.
bool Exists(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0;
}

// A reply of xcb, freed with the standard allocator as xcb asks.
template <class Reply>
using ReplyPtr = std::unique_ptr<Reply, decltype(&std::free)>;

template <class Reply>
ReplyPtr<Reply> Owned(Reply* reply) {
  // A failed request gives a null reply; unique_ptr does not call free on null, so callers only
  // have to test the pointer.
  return ReplyPtr<Reply>(reply, &std::free);
}

xcb_atom_t Atom(xcb_connection_t* connection, const char* name) {
  // The argument 1 asks for an existing atom only. A name that nobody on the server has interned
  // gives XCB_ATOM_NONE instead of being created by the search.
  auto reply = Owned(xcb_intern_atom_reply(
      connection, xcb_intern_atom(connection, 1, static_cast<uint16_t>(std::strlen(name)), name),
      nullptr));
  return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

// The bytes of a window's property of the given type; none when it has no such property.
std::optional<std::string> Property(xcb_connection_t* connection, xcb_window_t window,
                                    xcb_atom_t name, xcb_atom_t type) {
  // The length counts 32-bit units, so up to 4 MiB are read and a longer value is cut. When the
  // type differs, the server answers with the real type and no bytes, which is why the type is
  // compared below.
  auto reply = Owned(xcb_get_property_reply(
      connection, xcb_get_property(connection, 0, window, name, type, 0, 1 << 20), nullptr));
  if (!reply || reply->type == XCB_ATOM_NONE || reply->type != type) return std::nullopt;
  const auto* bytes = static_cast<const char*>(xcb_get_property_value(reply.get()));
  return std::string(bytes, static_cast<std::size_t>(xcb_get_property_value_length(reply.get())));
}

// Holds the query by reference and borrows the connection, so it must not outlive the FindWindows
// call that builds it.
struct Matcher {
  xcb_connection_t* connection;
  const WindowQuery& query;
  std::regex title;
  xcb_atom_t net_wm_name, utf8_string, net_wm_pid;
  std::vector<std::string> found;

  // Conditions left empty, or a pid of 0, are skipped, and the others must hold together; a query
  // with none set matches every window walked. The title is a regular expression that may match
  // anywhere in the name, while the class must be equal to one of the two strings.
  bool Matches(xcb_window_t window) {
    if (!query.title.empty()) {
      const std::optional<std::string> name =
          Property(connection, window, net_wm_name, utf8_string);
      if (!name || !std::regex_search(*name, title)) return false;
    }
    if (!query.class_name.empty()) {
      // Two strings, each ended by a null byte: the instance and the class.
      const std::optional<std::string> value =
          Property(connection, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING);
      if (!value) return false;
      // c_str() stops at the first null byte. For "xterm\0XTerm\0", 12 bytes, the instance has 5
      // characters and the class starts at offset 6; a value without a null byte is all instance,
      // and the class stays empty.
      const std::string instance = value->c_str();
      const std::string class_part =
          instance.size() < value->size() ? value->c_str() + instance.size() + 1 : "";
      if (query.class_name != instance && query.class_name != class_part) return false;
    }
    if (query.pid != 0) {
      const std::optional<std::string> pid =
          Property(connection, window, net_wm_pid, XCB_ATOM_CARDINAL);
      uint32_t value = 0;
      // The property must be exactly one 32-bit number. It is copied out because the bytes sit in
      // a string, not in an integer.
      if (!pid || pid->size() != sizeof value) return false;
      std::memcpy(&value, pid->data(), sizeof value);
      if (value != static_cast<uint32_t>(query.pid)) return false;
    }
    return true;
  }

  // The window's children in the server's order, each before its own children.
  void Walk(xcb_window_t parent) {
    auto tree =
        Owned(xcb_query_tree_reply(connection, xcb_query_tree(connection, parent), nullptr));
    // A window can be destroyed between being listed and being queried; its branch is then dropped
    // and the walk goes on.
    if (!tree) return;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    const int count = xcb_query_tree_children_length(tree.get());
    for (int i = 0; i < count; ++i) {
      if (query.only_visible) {
        auto attributes = Owned(xcb_get_window_attributes_reply(
            connection, xcb_get_window_attributes(connection, children[i]), nullptr));
        // Viewable means that the window and all its ancestors are mapped, so skipping the whole
        // branch here loses no visible window.
        if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE) continue;
      }
      if (Matches(children[i])) found.push_back(std::to_string(children[i]));
      Walk(children[i]);
    }
  }
};

}  // namespace

std::vector<std::string> FindWindows(const std::string& display, const WindowQuery& query) {
  xcb_connection_t* connection = xcb_connect(display.c_str(), nullptr);
  std::vector<std::string> found;
  // xcb_connect gives a connection object even when it fails, so the error is asked for
  // separately, and xcb_disconnect is due in both cases.
  if (xcb_connection_has_error(connection) == 0) {
    Matcher matcher{connection,
                    query,
                    std::regex(query.title),
                    Atom(connection, "_NET_WM_NAME"),
                    Atom(connection, "UTF8_STRING"),
                    Atom(connection, "_NET_WM_PID"),
                    {}};
    for (auto screens = xcb_setup_roots_iterator(xcb_get_setup(connection)); screens.rem;
         xcb_screen_next(&screens)) {
      // The walk starts below each root, so a root window itself is never a match.
      matcher.Walk(screens.data->root);
    }
    found = std::move(matcher.found);
  }
  xcb_disconnect(connection);
  return found;
}

std::string FindWindow(const std::string& display, const WindowQuery& query) {
  // The walk tests a parent before its children, so a matching frame wins over a matching window
  // inside it.
  const std::vector<std::string> found = FindWindows(display, query);
  return found.empty() ? std::string() : found.front();
}

ScratchFolder::ScratchFolder() {
  // A home and a runtime folder are their owner's alone (the compositor insists on it).
  if (!folder_.path().empty() && chmod(folder_.path().c_str(), 0700) == 0) path_ = folder_.path();
}

WindowManager::WindowManager(const std::string& display) {
  const std::string openbox = FindProgram("openbox");
  if (openbox.empty() || display.empty() || home_.path().empty()) return;
  // Openbox runs the start-up command once it manages the screen and has grabbed its keys.
  const std::string ready = home_.path() + "/ready";
  // The shell only discards the error output; exec then puts openbox in its place, so Terminate
  // reaches openbox and not a shell around it.
  wm_ = std::make_unique<Process>(
      std::vector<std::string>{"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>/dev/null", openbox,
                               "--sm-disable", "--startup", "touch " + ready},
      EnvironmentWith({"DISPLAY=" + display, "HOME=" + home_.path(),
                       "XDG_CONFIG_HOME=" + home_.path() + "/config"}));
  if (!wm_->Started()) return;
  // The child's end also stops the wait, so a failed start does not cost the full 30 seconds; the
  // second look at the file tells the two outcomes apart.
  running_ =
      WaitFor([&] { return Exists(ready) || wm_->Wait(0ms).has_value(); }, 30s) && Exists(ready);
}

WindowManager::~WindowManager() {
  if (wm_) wm_->Terminate(10s);
}

Compositor::Compositor() {
  const std::string weston = FindProgram("weston");
  if (weston.empty() || runtime_.path().empty()) return;
  chmod(runtime_.path().c_str(), 0700);  // as a session's runtime folder is
  socket_ = "wayland-kletograd-test";
  weston_ = std::make_unique<Process>(
      std::vector<std::string>{weston, "--backend=headless-backend.so", "--socket=" + socket_,
                               "--no-config", "--idle-time=0",
                               "--log=" + runtime_.path() + "/weston.log"},
      EnvironmentWith({"XDG_RUNTIME_DIR=" + runtime_.path()}, {"WAYLAND_DISPLAY", "DISPLAY"}));
  if (!weston_->Started()) return;
  const std::string socket_path = runtime_.path() + "/" + socket_;
  // The socket alone is not enough: weston must still be running once it has appeared.
  running_ = WaitFor([&] { return Exists(socket_path) || weston_->Wait(0ms).has_value(); }, 30s) &&
             Exists(socket_path) && !weston_->Wait(0ms).has_value();
}

Compositor::~Compositor() {
  if (weston_) weston_->Terminate(10s);
}

namespace {

// Why the user that sway runs as cannot make shared memory, where wlroots keeps the
// output's picture and its clients theirs (shm_open's folder /dev/shm); empty when it can.
// A chroot whose /dev is bound without the mounts below it has a /dev/shm of root's alone.
std::string SharedMemoryRefused(const std::string& setpriv) {
  const char kShm[] = "/dev/shm";
  struct stat st {};
  if (stat(kShm, &st) != 0 || !S_ISDIR(st.st_mode)) {
    return std::string("there is no shared-memory folder ") + kShm;
  }
  bool usable = false;
  std::string who = "this user";
  if (geteuid() == 0) {
    who = "the user nobody, as whom sway runs under root,";
    // Asking access() as root would answer for root, so the test runs under the ids sway will get.
    // The folder reaches the script as $0.
    usable = RunCommand({setpriv, "--reuid=65534", "--regid=65534", "--clear-groups", "--",
                         "/bin/sh", "-c", "test -w \"$0\" && test -x \"$0\"", kShm},
                        EnvironmentWith({}), 30s)
                 .has_value();
  } else {
    usable = access(kShm, W_OK | X_OK) == 0;
  }
  if (usable) return {};
  // The mask leaves at most four octal digits, such as "1777" or "0755", so eight bytes are
  // enough.
  char mode[8];
  std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
  return who + " cannot write the shared-memory folder " + kShm + " (mode " + mode + ", owner " +
         std::to_string(st.st_uid) +
         "), so sway could draw no output and grim take no picture; in a chroot, bind /dev "
         "with the mounts below it (mount --rbind) or mount a tmpfs of mode 1777 on /dev/shm";
}

}  // namespace

Sway::Sway() {
  const std::string sway = FindProgram("sway");
  const std::string setpriv = FindProgram("setpriv");
  const bool root = geteuid() == 0;
  if (sway.empty() || FindProgram("swaymsg").empty() || runtime_.path().empty()) return;
  if (root && setpriv.empty()) return;
  // Checked before anything starts; a missing program returns earlier and leaves no reason in
  // cannot_run_.
  cannot_run_ = SharedMemoryRefused(setpriv);
  if (!cannot_run_.empty()) return;
  const std::string dir = runtime_.path();
  const std::string config = dir + "/config";
  // The temporary stream closes at the end of this statement, so the configuration is complete
  // before its owner changes and sway reads it.
  std::ofstream(config) << "output HEADLESS-1 resolution 1280x1024 scale 1\n"
                           "default_border none\ndefault_floating_border none\n";
  // Its complaints about what a machine without a screen lacks go nowhere.
  std::vector<std::string> argv = {"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>/dev/null",
                                   sway,      "-c", config};
  if (root) {
    // "nobody" owns the runtime folder and reads the configuration.
    constexpr uid_t kNobody = 65534;
    if (chown(dir.c_str(), kNobody, kNobody) != 0 || chown(config.c_str(), kNobody, kNobody) != 0)
      return;
    // Position 3 is just after the shell's script, so setpriv becomes $0, the program exec runs,
    // and sway with its arguments follows as the command setpriv starts.
    argv.insert(argv.begin() + 3, {setpriv, "--reuid=65534", "--regid=65534", "--clear-groups"});
  }
  sway_ = std::make_unique<Process>(
      argv, EnvironmentWith({"XDG_RUNTIME_DIR=" + dir, "HOME=" + dir, "WLR_BACKENDS=headless",
                             "WLR_LIBINPUT_NO_DEVICES=1", "WLR_RENDERER=pixman"},
                            {"WAYLAND_DISPLAY", "DISPLAY", "SWAYSOCK"}));
  if (!sway_->Started()) return;
  // The Wayland socket and the socket of sway's commands, whichever names sway gives them.
  const auto find = [&] {
    // The two sockets may appear in different polls; a name found once is kept in its member until
    // the other turns up. The .lock file beside the Wayland socket is passed over.
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
      const std::string name = entry.path().filename().string();
      if (name.starts_with("wayland-") && !name.ends_with(".lock")) socket_ = name;
      if (name.starts_with("sway-ipc.")) ipc_ = entry.path().string();
    }
    return !socket_.empty() && !ipc_.empty();
  };
  // Msg needs ipc_, so it comes last, after find() has succeeded; its round trip shows that sway
  // answers commands, not only that its sockets exist.
  running_ = WaitFor([&] { return find() || sway_->Wait(0ms).has_value(); }, 30s) &&
             !sway_->Wait(0ms).has_value() && Msg({"-t", "get_outputs"}).has_value();
}

Sway::~Sway() {
  if (sway_) sway_->Terminate(10s);
}

std::optional<std::string> Sway::Msg(const std::vector<std::string>& args) const {
  std::vector<std::string> argv = {FindProgram("swaymsg"), "-s", ipc_};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunCommand(argv, EnvironmentWith({}), 30s);
}

}  // namespace testsupport
