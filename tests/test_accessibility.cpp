// The real game as a screen reader meets it: on an X server of the test's own under openbox,
// with a session bus of its own on which the accessibility bus (AT-SPI) starts, read through
// pyatspi as Orca reads it (tests/accessible_tree.py prints the tree). Also the windows'
// texts under a dark theme, measured on screenshots, and the main window's place on a
// screen too small for it. Every wait is bounded and polls for a condition.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QByteArray>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLibraryInfo>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/desktop.h"
#include "support/pixels.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "support/xserver.h"
#include "text/text.h"

using namespace platform::literals;
using namespace std::chrono_literals;

namespace {

constexpr auto kDeadline = 60s;
const std::string kPython = "/usr/bin/python3";  // the system's, which has pyatspi
const std::string kProgram = "Клетоград";

bool HasPyatspi() {
  return QFileInfo::exists(QString::fromStdString(kPython)) &&
         testsupport::RunCommand({kPython, "-c", "import pyatspi"},
                                 testsupport::EnvironmentWith({}), kDeadline)
             .has_value();
}

// The contrast of a text in the part of a picture that holds it: its most frequent colour
// is what the text stands on, and the text's colour is the one that stands out most
// (smoothed edges lie between the two).
double TextContrast(const QImage& image, const QRect& part) {
  std::map<QRgb, int> counts;
  const QRect inside = part.intersected(image.rect());
  for (int y = inside.top(); y <= inside.bottom(); ++y)
    for (int x = inside.left(); x <= inside.right(); ++x) ++counts[image.pixel(x, y) | 0xFF000000];
  if (counts.empty()) return 0;
  const QRgb ground = std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) {
                        return a.second < b.second;
                      })->first;
  double best = 1;
  for (const auto& [colour, count] : counts)
    best = std::max(best, testsupport::Contrast(colour, ground));
  return best;
}

// The game in a folder of its own, where it keeps its log.
class Game {
 public:
  explicit Game(const std::vector<std::string>& env) {
    if (!dir_.isValid()) return;
    const QString exe = dir_.filePath(QStringLiteral("kletograd"));
    if (!QFile::copy(QStringLiteral(GAME_EXECUTABLE), exe)) return;
    process_ =
        std::make_unique<testsupport::Process>(std::vector<std::string>{exe.toStdString()}, env);
  }
  bool Started() const { return process_ && process_->Started(); }
  pid_t Pid() const { return process_ ? process_->Pid() : 0; }
  bool Ended() { return !process_ || process_->Wait(0ms).has_value(); }
  QByteArray Log() const {
    QFile file(dir_.filePath(QString::fromUtf8("Игра в -1.txt")));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }

 private:
  testsupport::TempDir dir_;
  std::unique_ptr<testsupport::Process> process_;
};

// A session bus of the test's own: the accessibility bus starts on it when the game asks.
class SessionBus {
 public:
  SessionBus() {
    const std::string daemon = testsupport::FindProgram("dbus-daemon");
    if (daemon.empty() || folder_.path().empty()) return;
    address_ = "unix:path=" + folder_.path() + "/bus";
    daemon_ = std::make_unique<testsupport::Process>(
        std::vector<std::string>{daemon, "--session", "--nofork", "--nopidfile",
                                 "--address=" + address_},
        testsupport::EnvironmentWith({"HOME=" + folder_.path()}));
    running_ =
        daemon_->Started() &&
        testsupport::WaitFor(
            [&] { return QFileInfo::exists(QString::fromStdString(folder_.path() + "/bus")); },
            kDeadline);
  }
  ~SessionBus() {
    if (daemon_) daemon_->Terminate(kDeadline);
  }
  SessionBus(const SessionBus&) = delete;
  SessionBus& operator=(const SessionBus&) = delete;
  bool Running() const { return running_; }
  const std::string& address() const { return address_; }

 private:
  testsupport::ScratchFolder folder_;
  std::string address_;
  std::unique_ptr<testsupport::Process> daemon_;
  bool running_ = false;
};

// The game under openbox on an X server of the test's own, with the accessibility bus on.
class Accessible : public testing::Test {
 protected:
  explicit Accessible(const std::string& screen = "1280x1024") : xvfb_(screen) {}

  void SetUp() override {
    for (const char* tool : {"Xvfb", "xdotool", "xprop", "wmctrl", "openbox", "dbus-daemon"}) {
      if (testsupport::FindProgram(tool).empty()) GTEST_SKIP() << tool << " is not installed";
    }
    if (!QFileInfo::exists(QStringLiteral("/usr/libexec/at-spi-bus-launcher"))) {
      GTEST_SKIP() << "at-spi2-core is not installed";
    }
    if (!HasPyatspi()) GTEST_SKIP() << "python3-pyatspi is not installed";
    ASSERT_FALSE(xvfb_.display().empty()) << "no X server could start";
    wm_ = std::make_unique<testsupport::WindowManager>(xvfb_.display());
    ASSERT_TRUE(wm_->Running()) << "openbox did not start";
    ASSERT_TRUE(bus_.Running()) << "no session bus could start";
    env_ = testsupport::EnvironmentWith(
        {"DISPLAY=" + xvfb_.display(), "DBUS_SESSION_BUS_ADDRESS=" + bus_.address()});
  }

  void Start(const std::vector<std::string>& settings = {}) {
    std::vector<std::string> changes = {"DISPLAY=" + xvfb_.display(), "QT_QPA_PLATFORM=xcb",
                                        "DBUS_SESSION_BUS_ADDRESS=" + bus_.address(),
                                        "QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1"};
    changes.insert(changes.end(), settings.begin(), settings.end());
    game_ = std::make_unique<Game>(testsupport::EnvironmentWith(changes));
    ASSERT_TRUE(game_->Started());
  }

  std::string Run(std::vector<std::string> argv) {
    argv[0] = testsupport::FindProgram(argv[0]);
    std::optional<std::string> out = testsupport::RunCommand(argv, env_, kDeadline);
    EXPECT_TRUE(out.has_value()) << argv[0] << " " << argv[1] << " failed";
    return out.value_or("");
  }

  // The game's accessible tree once every text shows in it (or the last one read).
  std::string Tree(const std::vector<std::string>& texts = {}) {
    std::vector<std::string> argv = {kPython, ACCESSIBLE_TREE, "tree", kProgram};
    argv.insert(argv.end(), texts.begin(), texts.end());
    return testsupport::RunCommand(argv, env_, kDeadline).value_or("(the helper failed)");
  }
  bool Press(const std::string& cell) {
    return testsupport::RunCommand({kPython, ACCESSIBLE_TREE, "press", kProgram, cell}, env_,
                                   kDeadline)
        .has_value();
  }

  std::string WaitForWindow(const std::string& title) {
    std::string id;
    testsupport::WaitFor(
        [&] {
          id = testsupport::FindWindow(xvfb_.display(), {.title = title, .pid = game_->Pid()});
          return !id.empty() || game_->Ended();
        },
        kDeadline);
    return id;
  }
  void Activate(const std::string& id) { Run({"xdotool", "windowactivate", "--sync", id}); }
  void Key(const std::string& id, const std::string& key) {
    Activate(id);
    Run({"xdotool", "key", key});
  }

  std::string SignIn() {
    const std::string prompt = WaitForWindow("^Ввод имени");
    EXPECT_FALSE(prompt.empty()) << "no name prompt";
    if (prompt.empty()) return {};
    Activate(prompt);
    Run({"xdotool", "type", "ivan"});
    Run({"xdotool", "key", "Return"});
    const std::string main_window = WaitForWindow("^Игра в 63$");
    EXPECT_FALSE(main_window.empty()) << "no main window";
    return main_window;
  }

  // A picture of the window's client area (with its menu bar), as on the screen.
  QImage Shot(const std::string& id, const std::string& name) {
    const std::string file = shots_.path() + "/" + name + ".png";
    Run({"import", "-display", xvfb_.display(), "-window", id, file});
    QImage image = QImage(QString::fromStdString(file)).convertToFormat(QImage::Format_RGB32);
    image.save(QString::fromStdString(::testing::TempDir() + "kletograd-" + name + ".png"));
    return image;
  }

  testsupport::XServer xvfb_;
  std::unique_ptr<testsupport::WindowManager> wm_;
  SessionBus bus_;
  std::vector<std::string> env_;
  std::unique_ptr<Game> game_;
  testsupport::ScratchFolder shots_;
};

// The lines of a tree that show cells of the board: their names, row by row, and whether
// each offers a press.
struct Cell {
  std::string name;
  bool pressable;
};
std::vector<Cell> Cells(const std::string& tree) {
  std::vector<Cell> cells;
  std::istringstream lines(tree);
  const std::regex cell(R"(\[table cell\] '([^']*)'( \*Press)?)");
  for (std::string line; std::getline(lines, line);) {
    std::smatch m;
    if (std::regex_search(line, m, cell)) cells.push_back({m[1], m[2].matched});
  }
  return cells;
}

const std::string kFree = "Свободная клетка";

TEST_F(Accessible, ThePromptAsksByItsQuestionAndNothingIsCalledForm4) {
  Start();
  const std::string prompt_tree = Tree({"[dialog] 'Ввод имени'"});
  std::cout << "The name prompt:\n" << prompt_tree << "\n";
  EXPECT_NE(prompt_tree.find("[application] 'Клетоград'"), std::string::npos) << prompt_tree;
  EXPECT_NE(prompt_tree.find("[label] 'В поле ввода введите Ваше имя:'"), std::string::npos)
      << prompt_tree;
  // The edit is named by the question that asks for it, and has the keyboard.
  EXPECT_NE(prompt_tree.find("[text] 'В поле ввода введите Ваше имя:' {editable,focused}"),
            std::string::npos)
      << prompt_tree;
  const std::string prompt = WaitForWindow("^Ввод имени");
  ASSERT_FALSE(prompt.empty());
  Activate(prompt);
  Run({"xdotool", "type", "ivan"});
  Run({"xdotool", "key", "Return"});
  // The splash, while it shows, by the program's name.
  const std::string splash_tree = Tree({"[frame] 'Клетоград'"});
  std::cout << "The splash:\n" << splash_tree << "\n";
  EXPECT_NE(splash_tree.find("[frame] 'Клетоград'"), std::string::npos) << splash_tree;
  EXPECT_EQ(splash_tree.find("Form4"), std::string::npos) << splash_tree;
  const std::string main_tree = Tree({"[frame] 'Игра в 63'"});
  std::cout << "The main window:\n" << main_tree << "\n";
  EXPECT_EQ(main_tree.find("Form4"), std::string::npos) << main_tree;
  EXPECT_EQ(main_tree.find("Ввод имени"), std::string::npos) << "a hidden window is heard of";
  // The panel's texts, and the board area says what the panel says.
  for (const char* text : {"[label] 'F1 - справка\nF2 - новая игра\nF5 - параметры'",
                           "[label] 'Ivan, нажмите клавишу \"F2\" для игры'",
                           "[label] 'Количество свободных клеток: 1\nРазмер поля: 8*8'",
                           "[label] 'Ivan, нажмите клавишу \"F2\" для игры\nКоличество"}) {
    EXPECT_NE(main_tree.find(text), std::string::npos) << text << "\n" << main_tree;
  }
}

// The parameters dialog: each edit named by its column of the heading, each pair of arrows
// a spin button with its number and range.
TEST_F(Accessible, TheParametersHaveLabelledEditsAndSpinButtons) {
  Start();
  const std::string main_window = SignIn();
  ASSERT_FALSE(main_window.empty());
  Key(main_window, "F5");
  const std::string tree = Tree({"[dialog] 'Параметры'", "[spin button]"});
  std::cout << "The parameters:\n" << tree << "\n";
  for (const char* text :
       {"[text] 'Количество свободных клеток:' {editable,focused}",
        "[text] 'Размер поля: Ширина:' {editable}", "[text] 'Высота:' {editable}",
        "[spin button] 'Количество свободных клеток:' =1 [1..3]",
        "[spin button] 'Размер поля: Ширина:' =8 [3..10]", "[spin button] 'Высота:' =8 [3..10]",
        "[push button] 'Больше'", "[push button] 'Меньше'", "[push button] 'Закрыть окно'"}) {
    EXPECT_NE(tree.find(text), std::string::npos) << text << "\n" << tree;
  }
  // The help window over the main window, after the parameters have closed.
  Run({"wmctrl", "-i", "-c", WaitForWindow("^Параметры$")});
  Key(main_window, "F1");
  const std::string help = Tree({"[dialog] 'Справка по программе"});
  std::cout << "The help window:\n" << help << "\n";
  EXPECT_NE(help.find("[dialog] 'Справка по программе \"Игра в 63\"'"), std::string::npos) << help;
}

// After F2 the board is a table of the field's cells, row by row: 63 numbered tiles that can
// be pressed and one free cell. A tile beside the free cell, pressed through its action,
// moves into it, as a click on it does.
TEST_F(Accessible, TheBoardIsATableWhoseTilesCanBePressed) {
  Start();
  const std::string main_window = SignIn();
  ASSERT_FALSE(main_window.empty());
  Key(main_window, "F2");
  const std::string tree = Tree({"[table] 'Идет игра \"Игра в 63\"' (table 8 x 8)", kFree});
  std::cout << "The main window in play:\n" << tree << "\n";
  const std::vector<Cell> cells = Cells(tree);
  ASSERT_EQ(cells.size(), 64u) << tree;
  std::vector<std::string> tiles;
  int free_at = -1;
  for (int i = 0; i < 64; ++i) {
    const Cell& cell = cells[static_cast<std::size_t>(i)];
    if (cell.name == kFree) {
      EXPECT_EQ(free_at, -1) << "a second free cell";
      EXPECT_FALSE(cell.pressable);
      free_at = i;
    } else {
      EXPECT_TRUE(cell.pressable) << cell.name;
      tiles.push_back(cell.name);
    }
  }
  std::vector<std::string> numbers;
  for (int n = 1; n <= 63; ++n) numbers.push_back(std::to_string(n));
  std::sort(tiles.begin(), tiles.end());
  std::sort(numbers.begin(), numbers.end());
  EXPECT_EQ(tiles, numbers);
  ASSERT_GE(free_at, 0);

  // A tile on the free cell's row, beside it.
  const int beside = free_at % 8 == 0 ? free_at + 1 : free_at - 1;
  const std::string tile = cells[static_cast<std::size_t>(beside)].name;
  const QByteArray log = game_->Log();
  ASSERT_TRUE(Press(tile)) << tile;
  std::vector<Cell> after;
  testsupport::WaitFor(
      [&] {
        after = Cells(Tree());
        return after.size() == 64u && after[static_cast<std::size_t>(free_at)].name == tile;
      },
      kDeadline);
  ASSERT_EQ(after.size(), 64u);
  EXPECT_EQ(after[static_cast<std::size_t>(free_at)].name, tile);
  EXPECT_EQ(after[static_cast<std::size_t>(beside)].name, kFree);
  EXPECT_EQ(game_->Log(), log) << "a move writes nothing";
}

// A label that changes tells its listeners: "Идет игра" is heard as a game starts. Should
// a change come before the bus has told the game of the listener, a game is started again,
// each time from the stopped state that the help window's opening brings back.
TEST_F(Accessible, ALabelThatChangesIsHeard) {
  // Listening before the game starts: the game asks the bus for its listeners as it starts.
  testsupport::Process listener({kPython, ACCESSIBLE_TREE, "listen", kProgram}, env_);
  ASSERT_EQ(listener.ReadLine(kDeadline).value_or(""), "listening");
  Start();
  const std::string main_window = SignIn();
  ASSERT_FALSE(main_window.empty());
  const std::string playing = "name-changed [label] 'Идет игра \"Игра в 63\"'";
  std::vector<std::string> lines;
  const auto heard = [&] { return std::find(lines.begin(), lines.end(), playing) != lines.end(); };
  const auto end = std::chrono::steady_clock::now() + kDeadline;
  while (!heard() && std::chrono::steady_clock::now() < end) {
    Key(main_window, "F2");
    // What is told as the next ticks show the game line.
    while (std::optional<std::string> line = listener.ReadLine(2s)) {
      lines.push_back(*line);
      if (heard()) break;
    }
    if (heard()) break;
    Key(main_window, "F1");
    const std::string help = WaitForWindow("^Справка по программе");
    ASSERT_FALSE(help.empty());
    Run({"wmctrl", "-i", "-c", help});
    ASSERT_TRUE(testsupport::WaitFor(
        [&] { return testsupport::FindWindow(xvfb_.display(), {.title = "^Справка"}).empty(); },
        kDeadline));
  }
  std::string told;
  for (const std::string& line : lines) told += line + "\n";
  EXPECT_TRUE(heard()) << told;
}

// Without a name, the alert says its whole message.
TEST_F(Accessible, TheAlertSaysItsMessage) {
  Start();
  const std::string prompt = WaitForWindow("^Ввод имени");
  ASSERT_FALSE(prompt.empty());
  Run({"wmctrl", "-i", "-c", prompt});  // closed without a name
  Tree({"[frame] ''"});
  const std::string main_window = WaitForWindow("^$");
  ASSERT_FALSE(main_window.empty());
  Key(main_window, "F2");
  const std::string tree = Tree({"[alert] 'Игра в '"});
  std::cout << "The alert:\n" << tree << "\n";
  EXPECT_NE(tree.find("[label] 'Невозможно сыграть в игру \"Клетоград\", так как Вы не ввели"),
            std::string::npos)
      << tree;
  for (const char* button : {"[push button] 'Да'", "[push button] 'Нет'", "[push button] 'Отмена'"})
    EXPECT_NE(tree.find(button), std::string::npos) << button << "\n" << tree;
  EXPECT_EQ(tree.find("Form4"), std::string::npos) << tree;
}

// Under a dark theme every text stands out from what it stands on by 4.5 : 1 or more: the
// prompt's question, the panel's texts, the parameters' heading and the help's pages.
class DarkTheme : public Accessible,
                  public testing::WithParamInterface<std::vector<std::string>> {};

TEST_P(DarkTheme, EveryTextIsReadable) {
  if (testsupport::FindProgram("import").empty()) GTEST_SKIP() << "ImageMagick is not installed";
  if (!QFileInfo::exists(QLibraryInfo::path(QLibraryInfo::PluginsPath) +
                         QStringLiteral("/platformthemes/libqgtk3.so"))) {
    GTEST_SKIP() << "Qt's GTK platform theme is not installed";
  }
  Start(GetParam());
  const std::string prompt = WaitForWindow("^Ввод имени");
  ASSERT_FALSE(prompt.empty());
  Activate(prompt);
  // The question, at (10, 10) in the client area.
  const QImage asked = Shot(prompt, "dark-prompt");
  EXPECT_GE(TextContrast(asked, QRect(10, 10, 180, 14)), 4.5);
  EXPECT_LT(qGray(asked.pixel(3, 3)), 100) << "the theme is not dark";
  Run({"xdotool", "type", "ivan"});
  Run({"xdotool", "key", "Return"});
  const std::string main_window = WaitForWindow("^Игра в 63$");
  ASSERT_FALSE(main_window.empty());
  Key(main_window, "F2");
  Tree({"[table]"});
  // The panel keeps the light face its texts were chosen for under any theme; its status
  // text, blue, stands out from it. (The hints' red and the game line's green are as
  // readable there as under a light theme: the same pixels.)
  const QImage panel = Shot(main_window, "dark-main");
  const int top = panel.height() - 505;  // under the menu bar
  EXPECT_GE(TextContrast(panel, QRect(506, top + 75, 300, 45)), 4.5);
  Key(main_window, "F5");
  const std::string params = WaitForWindow("^Параметры$");
  ASSERT_FALSE(params.empty());
  EXPECT_GE(TextContrast(Shot(params, "dark-params"), QRect(8, 8, 165, 39)), 4.5);
  Run({"wmctrl", "-i", "-c", params});
  Key(main_window, "F1");
  const std::string help = WaitForWindow("^Справка по программе");
  ASSERT_FALSE(help.empty());
  EXPECT_GE(TextContrast(Shot(help, "dark-help"), QRect(124, 12, 260, 100)), 4.5);
}

INSTANTIATE_TEST_SUITE_P(Themes, DarkTheme,
                         testing::Values(std::vector<std::string>{"QT_QPA_PLATFORMTHEME=gtk3",
                                                                  "GTK_THEME=Adwaita:dark"}));

// At 200 % on a 1280 x 1024 screen the main window is larger than the screen: its title
// bar and its top left corner are on it, where the player can reach them.
class OnASmallScreenAtTwice : public Accessible {};

TEST_F(OnASmallScreenAtTwice, TheMainWindowsTitleBarIsOnTheScreen) {
  Start({"QT_SCALE_FACTOR=2"});
  const std::string main_window = SignIn();
  ASSERT_FALSE(main_window.empty());
  // wmctrl -lG: id, desktop, x, y, width, height (of the client, the frame around it).
  int x = -1000, y = -1000, width = 0, height = 0;
  testsupport::WaitFor(
      [&] {
        std::istringstream list(Run({"wmctrl", "-l", "-G"}));
        for (std::string line; std::getline(list, line);) {
          std::istringstream fields(line);
          std::string id, desktop;
          fields >> id >> desktop >> x >> y >> width >> height;
          if (std::stoul(id, nullptr, 16) == std::stoul(main_window)) return x >= 0 && y >= 0;
        }
        return false;
      },
      kDeadline);
  EXPECT_GT(width, 1280) << "the window fits the screen: nothing to check";
  // The client's top left, under the title bar: both on the screen.
  EXPECT_GE(x, 0);
  EXPECT_GE(y, 0);
  EXPECT_LT(y, 100);
  const std::string frame = Run({"xprop", "-id", main_window, "_NET_FRAME_EXTENTS"});
  std::cout << "at " << x << ", " << y << " (" << width << " x " << height << "); " << frame;
  const QRegularExpression extents(QStringLiteral("= (\\d+), (\\d+), (\\d+), (\\d+)"));
  const auto m = extents.match(QString::fromStdString(frame));
  ASSERT_TRUE(m.hasMatch()) << frame;
  EXPECT_GE(x - m.captured(1).toInt(), 0) << "the frame's left edge is off the screen";
  EXPECT_GE(y - m.captured(3).toInt(), 0) << "the title bar is off the screen";
}

}  // namespace

// On Wayland a close request reaches the main window while a modal window is open over it
// (a task list's close, a compositor's Alt+F4): it is refused there as on X11, and the
// game goes on with both windows. Sway carries out requests in order, so once the help
// window has gone after it, the main window's request has been answered.
TEST(OnSway, ACloseRequestUnderAModalWindowIsRefused) {
  for (const char* tool : {"sway", "swaymsg", "dbus-daemon"}) {
    if (testsupport::FindProgram(tool).empty()) GTEST_SKIP() << tool << " is not installed";
  }
  if (geteuid() == 0 && testsupport::FindProgram("setpriv").empty()) {
    GTEST_SKIP() << "sway will not run as root, and setpriv is not installed";
  }
  if (!QFileInfo::exists(QLibraryInfo::path(QLibraryInfo::PluginsPath) +
                         QStringLiteral("/platforms/libqwayland-generic.so"))) {
    GTEST_SKIP() << "Qt's Wayland platform is not installed";
  }
  if (!HasPyatspi()) GTEST_SKIP() << "python3-pyatspi is not installed";
  testsupport::Sway sway;
  ASSERT_TRUE(sway.Running()) << "sway did not start";
  SessionBus bus;
  ASSERT_TRUE(bus.Running()) << "no session bus could start";
  Game game(testsupport::EnvironmentWith(
      {"QT_QPA_PLATFORM=wayland", "XDG_RUNTIME_DIR=" + sway.runtime_dir(),
       "WAYLAND_DISPLAY=" + sway.socket(), "DBUS_SESSION_BUS_ADDRESS=" + bus.address(),
       "QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1"},
      {"DISPLAY"}));
  ASSERT_TRUE(game.Started());
  const std::vector<std::string> env =
      testsupport::EnvironmentWith({"DBUS_SESSION_BUS_ADDRESS=" + bus.address()});
  const auto helper = [&](const std::vector<std::string>& args) {
    std::vector<std::string> argv = {kPython, ACCESSIBLE_TREE};
    argv.insert(argv.end(), args.begin(), args.end());
    return testsupport::RunCommand(argv, env, kDeadline);
  };
  // Signed in and the help window opened as a screen reader's user does it.
  ASSERT_TRUE(helper({"type", kProgram, "В поле ввода введите Ваше имя:", "ivan"}));
  ASSERT_TRUE(helper({"act", kProgram, "OK", "Press"}));
  ASSERT_NE(helper({"tree", kProgram, "[frame] 'Игра в 63'"}).value_or("").find("'Игра в 63'"),
            std::string::npos);
  ASSERT_TRUE(helper({"act", kProgram, "Вызов справки", "Press"}));
  const auto tree = [&] { return sway.Msg({"-t", "get_tree"}).value_or(""); };
  const auto shows = [&](const std::string& title) {
    return tree().find("\"name\": \"" + title) != std::string::npos;
  };
  ASSERT_TRUE(testsupport::WaitFor([&] { return shows("Справка по программе"); }, kDeadline));
  const QByteArray log = game.Log();

  ASSERT_TRUE(sway.Msg({"[title=\"^Игра в 63$\"]", "kill"}));
  ASSERT_TRUE(sway.Msg({"[title=\"^Справка\"]", "kill"}));
  ASSERT_TRUE(testsupport::WaitFor([&] { return !shows("Справка по программе"); }, kDeadline));
  EXPECT_TRUE(shows("Игра в 63\"")) << tree();
  EXPECT_FALSE(game.Ended());

  // With no modal window over it, the main window closes, and the game ends with it.
  ASSERT_TRUE(sway.Msg({"[title=\"^Игра в 63$\"]", "kill"}));
  ASSERT_TRUE(testsupport::WaitFor([&] { return game.Ended(); }, kDeadline)) << tree();
  EXPECT_EQ(game.Log(), log) << "a close box writes nothing";
}

// On GNOME's Wayland session, whose compositor draws no title bars for Wayland clients, the
// game runs through XWayland and gets GNOME's own; on another Wayland desktop it runs on
// Wayland. Here sway stands for the compositor and an X server of the test's own for
// XWayland.
TEST(OnAWaylandSession, GnomesTakesTheGameThroughXWaylandAndOthersOnWayland) {
  for (const char* tool : {"sway", "swaymsg", "Xvfb"}) {
    if (testsupport::FindProgram(tool).empty()) GTEST_SKIP() << tool << " is not installed";
  }
  if (geteuid() == 0 && testsupport::FindProgram("setpriv").empty()) {
    GTEST_SKIP() << "sway will not run as root, and setpriv is not installed";
  }
  if (!QFileInfo::exists(QLibraryInfo::path(QLibraryInfo::PluginsPath) +
                         QStringLiteral("/platforms/libqwayland-generic.so"))) {
    GTEST_SKIP() << "Qt's Wayland platform is not installed";
  }
  testsupport::Sway sway;
  ASSERT_TRUE(sway.Running()) << "sway did not start";
  testsupport::XServer xwayland;
  ASSERT_FALSE(xwayland.display().empty()) << "no X server could start";
  // The desktop, the platform the user chose (none: ""), and whether the game is on X.
  struct Case {
    std::string desktop;
    std::string platform;
    bool on_x;
  };
  for (const Case& c : {Case{"GNOME", "", true}, Case{"ubuntu:GNOME", "", true},
                        Case{"KDE", "", false}, Case{"GNOME", "wayland", false}}) {
    SCOPED_TRACE(c.desktop + " " + c.platform);
    const bool gnome = c.on_x;
    std::vector<std::string> env = {"XDG_SESSION_TYPE=wayland", "XDG_CURRENT_DESKTOP=" + c.desktop,
                                    "XDG_RUNTIME_DIR=" + sway.runtime_dir(),
                                    "WAYLAND_DISPLAY=" + sway.socket(),
                                    "DISPLAY=" + xwayland.display()};
    if (!c.platform.empty()) env.push_back("QT_QPA_PLATFORM=" + c.platform);
    Game game(testsupport::EnvironmentWith(env, c.platform.empty()
                                                    ? std::vector<std::string>{"QT_QPA_PLATFORM"}
                                                    : std::vector<std::string>{}));
    ASSERT_TRUE(game.Started());
    bool on_x = false;
    bool on_wayland = false;
    ASSERT_TRUE(testsupport::WaitFor(
        [&] {
          on_x = !testsupport::FindWindow(xwayland.display(),
                                          {.title = "^Ввод имени", .pid = game.Pid()})
                      .empty();
          on_wayland =
              sway.Msg({"-t", "get_tree"}).value_or("").find("Ввод имени") != std::string::npos;
          return on_x || on_wayland || game.Ended();
        },
        kDeadline));
    EXPECT_EQ(on_x, gnome);
    EXPECT_EQ(on_wayland, !gnome);
  }
}
