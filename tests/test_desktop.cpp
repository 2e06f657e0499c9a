// The real game on a desktop, as users run it: on an X server of the test's own under a
// window manager that binds Alt+F4 to closing the active window (openbox), and on a
// Wayland compositor. The game is driven with xdotool and wmctrl and read with xprop and
// a screenshot, as a person and the desktop's panels see it; its windows are found as the
// window manager finds them. Every wait is bounded and polls for a condition.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLibraryInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/desktop.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "support/xserver.h"
#include "text/text.h"

using namespace platform::literals;
using namespace std::chrono_literals;

namespace {

constexpr auto kDeadline = 60s;

// The game in a folder of its own, where it keeps its log; with its sound, a portable copy
// with the sound module and the notification sound of drive C: beside it.
class Game {
 public:
  explicit Game(const QProcessEnvironment& env, bool with_sound = false) {
    const QString exe = dir_.filePath(QStringLiteral("kletograd"));
    if (!dir_.isValid() || !QFile::copy(QStringLiteral(GAME_EXECUTABLE), exe)) return;
    if (with_sound && !CopySound()) return;
    process_.setProcessEnvironment(env);
    // Started from a desktop the game has every signal's default action.
    process_.setChildProcessModifier([] { std::signal(SIGTERM, SIG_DFL); });
    process_.start(exe, {});
    process_.waitForStarted();
  }
  ~Game() {
    if (process_.state() != QProcess::NotRunning) {
      process_.kill();
      process_.waitForFinished();
    }
  }

  bool Started() { return process_.state() != QProcess::NotRunning || process_.exitCode() != 0; }
  bool Ended() { return process_.waitForFinished(0) || process_.state() == QProcess::NotRunning; }
  bool WaitForEnd() {
    return testsupport::WaitFor([&] { return Ended(); }, kDeadline);
  }
  int Status() const {
    return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
  }
  qint64 Pid() const { return process_.processId(); }
  QByteArray Errors() {
    errors_ += process_.readAllStandardError();
    return errors_;
  }
  QByteArray Log() const {
    QFile file(dir_.filePath(QString::fromUtf8("Игра в -1.txt")));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }
  std::string Outcome() {
    return (Ended() ? "the game ended with status " + std::to_string(Status())
                    : std::string("the game still runs")) +
           "; it says: " + Errors().toStdString();
  }

 private:
  bool CopySound() {
    const QString media = QStringLiteral("drive_c/WINDOWS/Media");
    const QString module = QFileInfo(QStringLiteral(SOUND_MODULE)).fileName();
    return QDir(dir_.path()).mkpath(media) &&
           QFile::copy(QStringLiteral(SOUND_MODULE), dir_.filePath(module)) &&
           QFile::copy(QFileInfo(QStringLiteral(GAME_EXECUTABLE)).dir().filePath(media) +
                           QStringLiteral("/notify.wav"),
                       dir_.filePath(media + QStringLiteral("/notify.wav")));
  }

  testsupport::TempDir dir_;
  QProcess process_;
  QByteArray errors_;
};

// The shared objects that a process has mapped: the file names of /proc/<pid>/maps.
std::set<std::string> MappedObjects(qint64 pid) {
  QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
  std::set<std::string> names;
  if (!maps.open(QIODevice::ReadOnly)) return names;
  for (const QByteArray& line : maps.readAll().split('\n')) {
    const qsizetype slash = line.indexOf('/');
    if (slash >= 0)
      names.insert(QFileInfo(QString::fromUtf8(line.mid(slash))).fileName().toStdString());
  }
  return names;
}

// The mapped objects whose names start with one of the prefixes.
std::vector<std::string> MappedOf(qint64 pid, const std::vector<std::string>& prefixes) {
  std::vector<std::string> found;
  for (const std::string& name : MappedObjects(pid)) {
    for (const std::string& prefix : prefixes) {
      if (name.starts_with(prefix)) found.push_back(name);
    }
  }
  return found;
}

// The sound's machinery: the game's sound module, Qt Multimedia and what it brings in
// (Qt Network with Kerberos, PulseAudio, libsndfile and its codecs).
const std::vector<std::string> kSoundMachinery = {
    "kletograd-sound", "libQt6Multimedia", "libQt6Network", "libpulse",  "libsndfile",
    "libgssapi_krb5",  "libkrb5",          "libFLAC",       "libvorbis", "libopus"};

// A PulseAudio server of the test's own, with a sink that plays into nothing; Running()
// once it answers on its socket. Clients reach it with PULSE_SERVER=server().
class SoundServer {
 public:
  SoundServer() {
    const std::string pulseaudio = testsupport::FindProgram("pulseaudio");
    if (pulseaudio.empty() || testsupport::FindProgram("pactl").empty() || home_.path().empty()) {
      return;
    }
    server_ = "unix:" + home_.path() + "/native";
    env_ = testsupport::EnvironmentWith(
        {"HOME=" + home_.path(), "XDG_RUNTIME_DIR=" + home_.path(), "PULSE_SERVER=" + server_},
        {"DBUS_SESSION_BUS_ADDRESS"});
    daemon_ = std::make_unique<testsupport::Process>(
        std::vector<std::string>{
            pulseaudio, "-n", "--daemonize=no", "--exit-idle-time=-1", "--disallow-exit",
            "--log-target=stderr", "--log-level=0", "-L", "module-null-sink", "-L",
            "module-native-protocol-unix auth-anonymous=1 socket=" + home_.path() + "/native"},
        env_);
    running_ = daemon_->Started() &&
               testsupport::WaitFor([&] { return Pactl({"info"}).has_value(); }, kDeadline);
  }
  ~SoundServer() {
    if (daemon_) daemon_->Terminate(kDeadline);
  }
  SoundServer(const SoundServer&) = delete;
  SoundServer& operator=(const SoundServer&) = delete;

  bool Running() const { return running_; }
  const std::string& server() const { return server_; }
  std::optional<std::string> Pactl(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {testsupport::FindProgram("pactl")};
    argv.insert(argv.end(), args.begin(), args.end());
    return testsupport::RunCommand(argv, env_, kDeadline);
  }

 private:
  testsupport::ScratchFolder home_;
  std::string server_;
  std::vector<std::string> env_;
  std::unique_ptr<testsupport::Process> daemon_;
  bool running_ = false;
};

const QByteArray kNewGame = QByteArray::fromStdString("   Новая игра."_ansi.Bytes());
const QByteArray kClosing = QByteArray::fromStdString("   Закрытие окна: "_ansi.Bytes());

// The game under openbox on an X server of the test's own.
class OnOpenbox : public testing::Test {
 protected:
  explicit OnOpenbox(const std::string& screen = "1280x1024") : xvfb_(screen) {}

  void SetUp() override {
    for (const char* tool : {"Xvfb", "xdotool", "xprop", "wmctrl", "openbox"}) {
      if (testsupport::FindProgram(tool).empty()) GTEST_SKIP() << tool << " is not installed";
    }
    ASSERT_FALSE(xvfb_.display().empty()) << "no X server could start";
    wm_ = std::make_unique<testsupport::WindowManager>(xvfb_.display());
    ASSERT_TRUE(wm_->Running()) << "openbox did not start";
    tool_env_ = testsupport::EnvironmentWith({"DISPLAY=" + xvfb_.display()});
  }

  void Start(const QStringList& settings = {}, bool with_sound = false) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), QString::fromStdString(xvfb_.display()));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    for (const QString& s : settings) env.insert(s.section('=', 0, 0), s.section('=', 1));
    game_ = std::make_unique<Game>(env, with_sound);
    ASSERT_TRUE(game_->Started());
  }

  // Runs a tool (found on PATH) on the test's display; its output.
  std::optional<std::string> TryRun(std::vector<std::string> argv) {
    argv[0] = testsupport::FindProgram(argv[0]);
    return testsupport::RunCommand(argv, tool_env_, kDeadline);
  }
  std::string Run(const std::vector<std::string>& argv) {
    std::optional<std::string> out = TryRun(argv);
    EXPECT_TRUE(out.has_value()) << argv[0] << " " << argv[1] << " failed";
    return out.value_or("");
  }

  // The game's shown window whose title matches, once there is one; empty if the game
  // ended first.
  std::string WaitForWindow(const std::string& title) {
    std::string id;
    testsupport::WaitFor(
        [&] {
          id = testsupport::FindWindow(xvfb_.display(),
                                       {.title = title, .pid = static_cast<pid_t>(game_->Pid())});
          return !id.empty() || game_->Ended();
        },
        kDeadline);
    return id;
  }

  bool WaitUntilGone(const std::string& id) {
    return testsupport::WaitFor(
        [&] {
          const std::vector<std::string> shown = testsupport::FindWindows(xvfb_.display(), {});
          return std::find(shown.begin(), shown.end(), id) == shown.end();
        },
        kDeadline);
  }

  // Makes the window the active one through the window manager, as a click would.
  void Activate(const std::string& id) { Run({"xdotool", "windowactivate", "--sync", id}); }

  // The game's windows that are shown: the main window, and a menu while one is open.
  int ShownWindows() {
    std::optional<std::string> out =
        TryRun({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(game_->Pid())});
    return out ? static_cast<int>(std::count(out->begin(), out->end(), '\n')) : 0;
  }

  // Opens a menu of the menu bar with a click, as a player does: "Параметры", the first
  // entry, or "Справка" beside it; true once the menu shows.
  bool OpenMenu(const std::string& main_window, int entry) {
    Run({"xdotool", "mousemove", "--window", main_window, entry == 0 ? "20" : "95", "8", "click",
         "1"});
    return testsupport::WaitFor([&] { return ShownWindows() >= 2; }, kDeadline);
  }

  std::string Property(const std::string& id, const std::string& name) {
    return Run({"xprop", "-len", "4000000", "-id", id, name});
  }

  // Signs in as a player and waits for the main window, after the splash.
  std::string SignIn() {
    const std::string prompt = WaitForWindow("^Ввод имени");
    EXPECT_FALSE(prompt.empty()) << "no name prompt; " << game_->Outcome();
    if (prompt.empty()) return {};
    Activate(prompt);
    Run({"xdotool", "type", "ivan"});
    Run({"xdotool", "key", "Return"});
    const std::string main_window = WaitForWindow("^Игра в 63$");
    EXPECT_FALSE(main_window.empty()) << "no main window; " << game_->Outcome();
    return main_window;
  }

  // Signs in and deals a game.
  std::string Play() {
    const std::string main_window = SignIn();
    if (main_window.empty()) return {};
    Activate(main_window);
    Run({"xdotool", "key", "F2"});
    EXPECT_TRUE(testsupport::WaitFor([&] { return game_->Log().contains(kNewGame); }, kDeadline))
        << "no game started; " << game_->Outcome();
    return main_window;
  }

  testsupport::XServer xvfb_;
  std::unique_ptr<testsupport::WindowManager> wm_;
  std::vector<std::string> tool_env_;
  std::unique_ptr<Game> game_;
};

TEST_F(OnOpenbox, AltF4InPlayWritesTheClosingLine) {
  Start();
  const std::string main_window = Play();
  ASSERT_FALSE(main_window.empty());
  const QByteArray before = game_->Log();
  // Alt is held, as a player holds it, until the window manager has done its part.
  Activate(main_window);
  Run({"xdotool", "keydown", "alt", "key", "F4"});
  const bool ended = game_->WaitForEnd();
  Run({"xdotool", "keyup", "alt"});
  ASSERT_TRUE(ended) << game_->Outcome();
  EXPECT_EQ(game_->Status(), 0) << game_->Outcome();
  const QByteArray log = game_->Log();
  ASSERT_TRUE(log.startsWith(before));
  const QByteArray added = log.mid(before.size());
  EXPECT_TRUE(added.startsWith(kClosing)) << added.toStdString();
  EXPECT_TRUE(added.endsWith("\r\n"));
  EXPECT_EQ(added.count('\n'), 1);
}

TEST_F(OnOpenbox, CloseRequestWithoutAltWritesNothing) {
  Start();
  const std::string main_window = Play();
  ASSERT_FALSE(main_window.empty());
  const QByteArray before = game_->Log();
  Run({"wmctrl", "-i", "-c", main_window});  // as the close box and the task bar do
  ASSERT_TRUE(game_->WaitForEnd()) << game_->Outcome();
  EXPECT_EQ(game_->Status(), 0) << game_->Outcome();
  EXPECT_EQ(game_->Log(), before);
}

// A game that never sounds maps none of the sound's machinery: not at the name prompt,
// not in play, although its sound module and sound files are there.
TEST_F(OnOpenbox, InPlayNoSoundLibraryIsMapped) {
  Start({}, true);
  ASSERT_FALSE(WaitForWindow("^Ввод имени").empty()) << game_->Outcome();
  EXPECT_EQ(MappedOf(game_->Pid(), kSoundMachinery), std::vector<std::string>{});
  ASSERT_FALSE(Play().empty());
  EXPECT_EQ(MappedOf(game_->Pid(), kSoundMachinery), std::vector<std::string>{});
  EXPECT_FALSE(game_->Ended()) << game_->Outcome();
}

// The refusal's alert loads the sound module and plays its sound through Qt Multimedia:
// into a PulseAudio server where one can be started here, else into no audio output.
TEST_F(OnOpenbox, TheAlertLoadsTheSoundAndPlaysIt) {
  SoundServer pulse;
  QStringList settings;
  if (pulse.Running()) settings << QString::fromStdString("PULSE_SERVER=" + pulse.server());
  Start(settings, true);
  const std::string prompt = WaitForWindow("^Ввод имени");
  ASSERT_FALSE(prompt.empty()) << game_->Outcome();
  Run({"wmctrl", "-i", "-c", prompt});  // closed without a name
  // The main window, without a caption when no name was given, as the window manager
  // lists it (wmctrl: id, desktop, process, host, title).
  std::string main_window;
  testsupport::WaitFor(
      [&] {
        std::istringstream list(TryRun({"wmctrl", "-l", "-p"}).value_or(""));
        for (std::string line; std::getline(list, line);) {
          std::istringstream fields(line);
          std::string id, desktop, pid, host, title;
          fields >> id >> desktop >> pid >> host >> title;
          if (pid == std::to_string(game_->Pid()) && title.empty()) main_window = id;
        }
        return !main_window.empty() || game_->Ended();
      },
      kDeadline);
  ASSERT_FALSE(main_window.empty()) << game_->Outcome();
  Activate(main_window);
  EXPECT_EQ(MappedOf(game_->Pid(), kSoundMachinery), std::vector<std::string>{});
  Run({"xdotool", "key", "F2"});
  const std::string alert = WaitForWindow("^Игра в $");
  ASSERT_FALSE(alert.empty()) << game_->Outcome();
  const std::vector<std::string> loaded =
      MappedOf(game_->Pid(), {"kletograd-sound", "libQt6Multimedia"});
  EXPECT_EQ(loaded.size(), 2u) << "the sound module or Qt Multimedia is not loaded";
  if (pulse.Running()) {
    // The sound is a stream of the game's on the server while the alert shows.
    const std::string pid = "application.process.id = \"" + std::to_string(game_->Pid()) + '"';
    EXPECT_TRUE(testsupport::WaitFor(
        [&] {
          return pulse.Pactl({"list", "sink-inputs"}).value_or("").find(pid) != std::string::npos;
        },
        kDeadline))
        << "no stream of the game on the sound server; " << game_->Outcome();
  }
  EXPECT_FALSE(game_->Errors().contains("no sound")) << game_->Outcome();
  Activate(alert);
  Run({"xdotool", "key", "Return"});
  ASSERT_TRUE(game_->WaitForEnd()) << game_->Outcome();
  if (!pulse.Running()) {
    GTEST_SKIP() << "no PulseAudio here (pulseaudio and pactl): the sound went to no audio output";
  }
}

TEST_F(OnOpenbox, WindowsSayWhatTheyAre) {
  Start();
  const std::string prompt = WaitForWindow("^Ввод имени");
  ASSERT_FALSE(prompt.empty()) << game_->Outcome();
  // The icon's pixels, as numbers: the prompt, the first window, has the same as the last.
  const auto icon_pixels = [&](const std::string& id) {
    return Run({"xprop", "-len", "4000000", "-notype", "-f", "_NET_WM_ICON", "32c", "-id", id,
                "_NET_WM_ICON"});
  };
  const std::string prompt_icon = icon_pixels(prompt);
  Activate(prompt);
  Run({"xdotool", "type", "ivan"});
  Run({"xdotool", "key", "Return"});

  // The splash: a splash window, which task bars and switchers leave out.
  const std::string splash = WaitForWindow("^Form4$");
  ASSERT_FALSE(splash.empty()) << game_->Outcome();
  EXPECT_NE(Property(splash, "_NET_WM_WINDOW_TYPE").find("_NET_WM_WINDOW_TYPE_SPLASH"),
            std::string::npos);

  const std::string main_window = WaitForWindow("^Игра в 63$");
  ASSERT_FALSE(main_window.empty()) << game_->Outcome();
  EXPECT_NE(Property(main_window, "_NET_WM_WINDOW_TYPE").find("_NET_WM_WINDOW_TYPE_NORMAL"),
            std::string::npos);
  // The icon in the sizes window managers and task bars draw a window's at; the desktop
  // takes larger ones from the installed theme.
  const std::string icon = Property(main_window, "_NET_WM_ICON");
  std::set<int> sizes;
  const QRegularExpression size(QStringLiteral("Icon \\((\\d+) x \\1\\)"));
  for (auto m = size.globalMatch(QString::fromStdString(icon)); m.hasNext();) {
    sizes.insert(m.next().captured(1).toInt());
  }
  EXPECT_EQ(sizes, (std::set<int>{16, 22, 24, 32, 48, 64}));
  EXPECT_EQ(icon_pixels(main_window), prompt_icon) << "the prompt's icon is not the program's";

  // The help and parameters windows are transient for the main window, so the desktop
  // keeps them above it and groups them with it.
  const unsigned long main_id = std::stoul(main_window);
  char owner[64];
  std::snprintf(owner, sizeof owner, "window id # 0x%lx", main_id);
  for (const auto& [key, title] :
       {std::pair{"F1", "^Справка по программе"}, std::pair{"F5", "^Параметры$"}}) {
    SCOPED_TRACE(title);
    Activate(main_window);
    Run({"xdotool", "key", key});
    const std::string dialog = WaitForWindow(title);
    ASSERT_FALSE(dialog.empty()) << game_->Outcome();
    EXPECT_NE(Property(dialog, "WM_TRANSIENT_FOR").find(owner), std::string::npos);
    if (std::string(key) == "F1") {
      // Alt+F4 closes the active window, the dialog, and is no exit command there.
      Run({"xdotool", "keydown", "alt", "key", "F4"});
      const bool gone = WaitUntilGone(dialog);
      Run({"xdotool", "keyup", "alt"});
      ASSERT_TRUE(gone);
    } else {
      Run({"wmctrl", "-i", "-c", dialog});
      ASSERT_TRUE(WaitUntilGone(dialog));
    }
  }
  EXPECT_FALSE(game_->Ended()) << game_->Outcome();
  EXPECT_FALSE(game_->Log().contains(kClosing));
  // Ended by the session, as when the user logs out.
  kill(static_cast<pid_t>(game_->Pid()), SIGTERM);
  ASSERT_TRUE(game_->WaitForEnd());
  EXPECT_EQ(game_->Status(), 143);
}

// At 200 % the board area is drawn for the screen's pixels: the picture of the field has
// 2 x 2 blocks of two colours, which a picture of 100 % with every pixel doubled never has.
class OnOpenboxAtTwice : public OnOpenbox {
 protected:
  OnOpenboxAtTwice() : OnOpenbox("2048x1600") {}
  testsupport::ScratchFolder shots_;
};

TEST_F(OnOpenboxAtTwice, TheFieldIsNotTheSmallPictureDoubled) {
  if (testsupport::FindProgram("import").empty()) GTEST_SKIP() << "ImageMagick is not installed";
  Start({QStringLiteral("QT_SCALE_FACTOR=2")});
  const std::string main_window = Play();
  ASSERT_FALSE(main_window.empty());
  const QString shot = QString::fromStdString(shots_.path() + "/board.png");
  // The hatch shows from the first tick after the deal: a shot once the frame is black.
  QImage image;
  int top = -1;
  ASSERT_TRUE(testsupport::WaitFor(
      [&] {
        Run({"import", "-display", xvfb_.display(), "-window", main_window,
             shots_.path() + "/board.png"});
        image = QImage(shot).convertToFormat(QImage::Format_RGB32);
        // The field's black frame: its top line is 802 screen pixels of black.
        for (int y = 0; y < image.height() && top < 0; ++y) {
          bool black = image.width() >= 802;
          for (int x = 0; x < 802 && black; ++x) black = image.pixel(x, y) == qRgb(0, 0, 0);
          if (black) top = y;
        }
        return top >= 0;
      },
      kDeadline))
      << "no black frame in " << shot.toStdString();
  const QRect board(0, top, 1010, 1010);
  ASSERT_TRUE(image.rect().contains(board)) << image.width() << "x" << image.height();
  bool mixed = false;
  for (int y = board.top(); y + 1 <= board.bottom() && !mixed; y += 2)
    for (int x = board.left(); x + 1 <= board.right() && !mixed; x += 2) {
      const QRgb c = image.pixel(x, y);
      mixed = image.pixel(x + 1, y) != c || image.pixel(x, y + 1) != c ||
              image.pixel(x + 1, y + 1) != c;
    }
  EXPECT_TRUE(mixed) << "every 2 x 2 block has one colour: " << shot.toStdString();
  image.save(QString::fromStdString(::testing::TempDir()) + QStringLiteral("kletograd-200.png"));
}

// Alt+F4 with a menu open: the menu has the keyboard and the Alt press goes to it, yet the
// keys are still the exit command. Menus of a popup kind hold the keyboard while open, so
// whichever of the game and the window manager gets the F4, the closing line is written.
TEST_F(OnOpenbox, AltF4WithEitherMenuOpenWritesTheClosingLine) {
  for (int entry : {0, 1}) {
    SCOPED_TRACE(entry == 0 ? "Параметры" : "Справка");
    Start();
    const std::string main_window = Play();
    ASSERT_FALSE(main_window.empty());
    Activate(main_window);
    ASSERT_TRUE(OpenMenu(main_window, entry)) << game_->Outcome();
    const QByteArray before = game_->Log();
    Run({"xdotool", "keydown", "alt", "key", "F4"});
    const bool ended = game_->WaitForEnd();
    Run({"xdotool", "keyup", "alt"});
    ASSERT_TRUE(ended) << game_->Outcome();
    EXPECT_EQ(game_->Status(), 0) << game_->Outcome();
    const QByteArray added = game_->Log().mid(before.size());
    EXPECT_TRUE(added.startsWith(kClosing)) << added.toStdString();
    EXPECT_EQ(added.count('\n'), 1);
  }
}

// Alt pressed and let go while a menu is open: the release reaches the menu, not the main
// window, and Alt does not stay "held". The close box clicked later writes nothing.
TEST_F(OnOpenbox, AltLetGoInAMenuLeavesNothingHeld) {
  Start();
  const std::string main_window = Play();
  ASSERT_FALSE(main_window.empty());
  Activate(main_window);
  ASSERT_TRUE(OpenMenu(main_window, 0)) << game_->Outcome();
  Run({"xdotool", "keydown", "alt"});
  Run({"xdotool", "keyup", "alt"});
  Run({"xdotool", "key", "Escape"});
  ASSERT_TRUE(testsupport::WaitFor([&] { return ShownWindows() == 1; }, kDeadline));
  // Well past the moment after a release in which a quick Alt+F4's request still counts.
  std::this_thread::sleep_for(1500ms);
  const QByteArray before = game_->Log();
  Run({"wmctrl", "-i", "-c", main_window});  // the close box
  ASSERT_TRUE(game_->WaitForEnd()) << game_->Outcome();
  EXPECT_EQ(game_->Status(), 0) << game_->Outcome();
  EXPECT_EQ(game_->Log(), before);
}

// Under a dark theme (GTK's Adwaita dark, through Qt's GTK platform theme, as a GNOME
// user has it) the menu bar is dark, and the panel beside the board keeps the light face
// that its red, blue and green texts were chosen for.
TEST_F(OnOpenbox, UnderADarkThemeThePanelKeepsItsFace) {
  if (testsupport::FindProgram("import").empty()) GTEST_SKIP() << "ImageMagick is not installed";
  if (!QFileInfo::exists(QLibraryInfo::path(QLibraryInfo::PluginsPath) +
                         QStringLiteral("/platformthemes/libqgtk3.so"))) {
    GTEST_SKIP() << "Qt's GTK platform theme is not installed";
  }
  Start({QStringLiteral("QT_QPA_PLATFORMTHEME=gtk3"), QStringLiteral("GTK_THEME=Adwaita:dark")});
  const std::string main_window = Play();
  ASSERT_FALSE(main_window.empty());
  testsupport::ScratchFolder shots;
  const QString shot = QString::fromStdString(shots.path() + "/dark.png");
  Run({"import", "-display", xvfb_.display(), "-window", main_window, shot.toStdString()});
  const QImage image = QImage(shot).convertToFormat(QImage::Format_RGB32);
  ASSERT_FALSE(image.isNull());
  // The window's client area: the menu bar on top, the board at the left, the panel.
  ASSERT_GE(image.width(), 827);
  ASSERT_GE(image.height(), 505);
  const int panel_top = image.height() - 505 + 300;  // below the texts, beside the board
  for (int x : {510, 600, 700, 800}) {
    EXPECT_EQ(image.pixel(x, panel_top), qRgb(0xEF, 0xEF, 0xEF)) << x;
  }
  EXPECT_LT(qGray(image.pixel(image.width() - 5, 3)), 100) << "the theme made the menu bar dark";
  image.save(QString::fromStdString(::testing::TempDir()) + QStringLiteral("kletograd-dark.png"));
}

// Whether Qt can be a Wayland client here.
bool QtHasWayland() {
  return QFileInfo::exists(QLibraryInfo::path(QLibraryInfo::PluginsPath) +
                           QStringLiteral("/platforms/libqwayland-generic.so"));
}

// The game's environment as a client of the compositor, with no X display to fall back on.
QProcessEnvironment WaylandClient(const testsupport::HeadlessWayland& compositor) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.remove(QStringLiteral("DISPLAY"));
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
  env.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString::fromStdString(compositor.runtime_dir()));
  env.insert(QStringLiteral("WAYLAND_DISPLAY"), QString::fromStdString(compositor.socket()));
  return env;
}

// The game on Wayland, where the compositor knows it by its app id; ended by the session.
TEST(OnWayland, AppIdFirstTitleAndTheSessionsEnd) {
  if (testsupport::FindProgram("weston").empty()) GTEST_SKIP() << "weston is not installed";
  if (!QtHasWayland()) GTEST_SKIP() << "Qt's Wayland platform is not installed";
  testsupport::Compositor weston;
  ASSERT_TRUE(weston.Running()) << "weston did not start";
  QProcessEnvironment env = WaylandClient(weston);
  // The client's side of the protocol, as the compositor receives it.
  env.insert(QStringLiteral("WAYLAND_DEBUG"), QStringLiteral("client"));
  Game game(env);
  ASSERT_TRUE(game.Started());
  const QRegularExpression title(QStringLiteral("xdg_toplevel@\\d+\\.set_title\\(\"([^\"]*)\"\\)"));
  const QRegularExpression app_id(
      QStringLiteral("xdg_toplevel@\\d+\\.set_app_id\\(\"([^\"]*)\"\\)"));
  // Both requests, in whichever order they come.
  ASSERT_TRUE(testsupport::WaitFor(
      [&] {
        const QString said = QString::fromUtf8(game.Errors());
        return (said.contains(title) && said.contains(app_id)) || game.Ended();
      },
      kDeadline))
      << game.Outcome();
  const QString said = QString::fromUtf8(game.Errors());
  EXPECT_EQ(app_id.match(said).captured(1), QStringLiteral("kletograd"));
  EXPECT_EQ(title.match(said).captured(1), QString::fromUtf8("Ввод имени"));
  ASSERT_FALSE(game.Ended()) << game.Outcome();
  kill(static_cast<pid_t>(game.Pid()), SIGTERM);
  ASSERT_TRUE(game.WaitForEnd());
  EXPECT_EQ(game.Status(), 143) << game.Outcome();
  // Its last words are its own last line. libwayland's protocol log ("[time] ...") comes
  // from Qt's reader thread too, which may add a line of it while the game ends.
  QStringList own;
  for (const QString& line : QString::fromUtf8(game.Errors()).split('\n', Qt::SkipEmptyParts)) {
    if (!line.startsWith(QLatin1Char('['))) own.append(line);
  }
  ASSERT_FALSE(own.isEmpty()) << game.Outcome();
  EXPECT_TRUE(own.last().endsWith(QStringLiteral("kletograd: ended by SIGTERM"))) << game.Outcome();
  EXPECT_TRUE(game.Log().isEmpty()) << "nothing logged before a name was given";
}

// Aligned 2 x 2 blocks of pixels that are not all of one colour: none in a picture that is
// a smaller one with every pixel doubled, many in text drawn for the screen's pixels.
int MixedBlocks(const QImage& image) {
  int mixed = 0;
  for (int y = 0; y + 1 < image.height(); y += 2)
    for (int x = 0; x + 1 < image.width(); x += 2) {
      const QRgb c = image.pixel(x, y);
      if (image.pixel(x + 1, y) != c || image.pixel(x, y + 1) != c ||
          image.pixel(x + 1, y + 1) != c) {
        ++mixed;
      }
    }
  return mixed;
}

// The output's scale turned from 1 to 2 while the main window shows (sway, as
// `swaymsg output HEADLESS-1 scale 2` does it): the window draws again at the new scale,
// and its menu bar's texts are drawn for the screen's pixels, not the old picture enlarged
// by the compositor. The window fills the output, which has no other window.
TEST(OnSway, AScaleChangeDrawsTheWindowAgainAtTheNewScale) {
  for (const char* tool : {"sway", "swaymsg", "grim"}) {
    if (testsupport::FindProgram(tool).empty()) GTEST_SKIP() << tool << " is not installed";
  }
  if (geteuid() == 0 && testsupport::FindProgram("setpriv").empty()) {
    GTEST_SKIP() << "sway will not run as root, and setpriv is not installed";
  }
  if (!QtHasWayland()) GTEST_SKIP() << "Qt's Wayland platform is not installed";
  testsupport::Sway sway;
  ASSERT_TRUE(sway.Running()) << "sway did not start";
  const std::vector<std::string> client_env = testsupport::EnvironmentWith(
      {"XDG_RUNTIME_DIR=" + sway.runtime_dir(), "WAYLAND_DISPLAY=" + sway.socket()}, {"DISPLAY"});
  QProcessEnvironment env = WaylandClient(sway);
  Game game(env);
  ASSERT_TRUE(game.Started());
  const auto tree = [&] { return sway.Msg({"-t", "get_tree"}).value_or(""); };
  const auto shows = [](const std::string& listed, const std::string& text) {
    return listed.find(text) != std::string::npos;
  };
  // The name prompt, closed as by its close box; then the splash, then the main window.
  ASSERT_TRUE(
      testsupport::WaitFor([&] { return shows(tree(), "Ввод имени") || game.Ended(); }, kDeadline))
      << game.Outcome();
  sway.Msg({"[app_id=kletograd]", "kill"});
  ASSERT_TRUE(testsupport::WaitFor(
      [&] {
        const std::string now = tree();
        return (shows(now, "\"kletograd\"") && !shows(now, "Ввод имени") &&
                !shows(now, "Клетоград")) ||
               game.Ended();
      },
      kDeadline))
      << game.Outcome();
  ASSERT_FALSE(game.Ended()) << game.Outcome();

  testsupport::ScratchFolder shots;
  const std::string shot = shots.path() + "/scale2.png";
  const auto take = [&] {
    testsupport::RunCommand({testsupport::FindProgram("grim"), "-o", "HEADLESS-1", shot},
                            client_env, kDeadline);
    return QImage(QString::fromStdString(shot)).convertToFormat(QImage::Format_RGB32);
  };
  ASSERT_TRUE(sway.Msg({"output", "HEADLESS-1", "scale", "2"}).has_value());
  // The first shots may come before the window has drawn again; a picture enlarged by the
  // compositor stays so, and the wait ends with its last shot.
  QImage image;
  const bool drawn_again = testsupport::WaitFor(
      [&] {
        image = take();
        return !image.isNull() && MixedBlocks(image) > 0;
      },
      kDeadline);
  const QString kept =
      QString::fromStdString(::testing::TempDir()) + QStringLiteral("kletograd-sway.png");
  image.save(kept);
  EXPECT_TRUE(drawn_again) << "the window is its picture at scale 1 enlarged: "
                           << kept.toStdString();
  EXPECT_EQ(image.size(), QSize(1280, 1024));

  // Closed as by a task bar: the game ends, and writes no closing line.
  sway.Msg({"[app_id=kletograd]", "kill"});
  ASSERT_TRUE(game.WaitForEnd()) << game.Outcome();
  EXPECT_EQ(game.Status(), 0) << game.Outcome();
  EXPECT_FALSE(game.Log().contains(kClosing));
}

}  // namespace
