#include "widgets/application.h"

#include <langinfo.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QCoreApplication>
#include <QIcon>
#include <QImage>
#include <QLibraryInfo>
#include <QPixmap>
#include <QPointer>
#include <QRegularExpression>
#include <QStringList>
#include <QTranslator>
#include <QWidget>
#include <QWindow>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "widgets/modalloops.h"
#include "widgets/pngfile.h"
#include "widgets/qtwidgets.h"
#include "widgets/screenscale.h"
#include "widgets/sessionend.h"
#include "winpaths/programfolder.h"

namespace platform {

// The Qt objects the application object keeps, by names of its own.
class QtApplication : public QApplication {
 public:
  using QApplication::QApplication;
};
class QtTexts : public QTranslator {
 public:
  using QTranslator::QTranslator;
};

namespace {

// What Qt says while the application object is being made is held back and passed on
// once it has been made. When Qt cannot reach a display it would print many lines about
// its platform plugins and abort; the program says it in one line instead, naming the
// display (or the platform plugin, when that is what failed), and ends with status 1
// before it has done anything else (no log, no window).
struct HeldMessage {
  QtMsgType type;
  QByteArray file, function, category;
  int line;
  QString text;
};
std::vector<HeldMessage> held_messages;
std::string no_display_line;

// The platform plugin a message of Qt's names: "... platform plugin "name" ...".
QString PluginNamed(const QString& text) {
  const QRegularExpression named(QStringLiteral("platform plugin \"([^\"]*)\""));
  return named.match(text).captured(1);
}

// Why Qt could not start, from what it said before it gave up: a display that could not be
// reached, or a platform plugin that is not there or would not load.
std::string FailureLine() {
  const std::string program = Application::kDesktopName;
  QString missing, unloadable;
  bool display = false;
  for (const HeldMessage& m : held_messages) {
    if (m.text.contains(QLatin1String("could not connect to display")) ||
        m.text.contains(QLatin1String("Failed to create wl_display"))) {
      display = true;
    } else if (m.text.contains(QLatin1String("Could not find the Qt platform plugin"))) {
      missing = PluginNamed(m.text);
    } else if (m.text.contains(QLatin1String("Could not load the Qt platform plugin"))) {
      unloadable = PluginNamed(m.text);
    }
  }
  if (display) return no_display_line;
  if (!missing.isEmpty()) {
    return program + ": cannot load Qt's platform plugin \"" + missing.toStdString() +
           "\": it is not installed\n";
  }
  if (!unloadable.isEmpty()) {
    return program + ": cannot load Qt's platform plugin \"" + unloadable.toStdString() + "\"\n";
  }
  return no_display_line;
}

void HoldMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (type == QtFatalMsg) {
    std::fputs(FailureLine().c_str(), stderr);
    std::fflush(stderr);
    _exit(1);
  }
  held_messages.push_back(
      {type, context.file, context.function, context.category, context.line, text});
}

void PassHeldMessagesOn() {
  for (const HeldMessage& m : held_messages) {
    const QMessageLogContext context(m.file.isNull() ? nullptr : m.file.constData(), m.line,
                                     m.function.isNull() ? nullptr : m.function.constData(),
                                     m.category.isNull() ? nullptr : m.category.constData());
    qt_message_output(m.type, context, m.text);
  }
  held_messages.clear();
}

// The value of a Qt option "-name value" on the command line Qt gets, or of the
// environment variable when the option is not there.
std::string Setting(const std::vector<std::string>& args, const char* option,
                    const char* variable) {
  for (size_t i = 0; i + 1 < args.size(); ++i) {
    if (args[i] == option) return args[i + 1];
  }
  return qEnvironmentVariable(variable).toStdString();
}

// On GNOME's Wayland session the game runs through XWayland, unless the user chose a
// platform. Its compositor draws no title bars for Wayland clients, and Qt 6.4 then draws a
// plain one of its own that offers maximise on fixed-size windows and cuts titles short;
// through XWayland the windows get GNOME's own title bars, as its other X11 programs do,
// and are as sharp at GNOME's whole scales (X11 programs follow its Xft.dpi). Other
// compositors draw the title bars of Wayland clients themselves, or are not GNOME.
bool PrefersXWayland(const std::vector<std::string>& args) {
  if (!Setting(args, "-platform", "QT_QPA_PLATFORM").empty()) return false;
  if (qEnvironmentVariable("XDG_SESSION_TYPE") != QLatin1String("wayland")) return false;
  if (Setting(args, "-display", "DISPLAY").empty()) return false;
  const QStringList desktops = qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(QLatin1Char(':'));
  return desktops.contains(QLatin1String("GNOME"), Qt::CaseInsensitive);
}

// "kletograd: cannot open display ":0"", for the displays Qt would try.
std::string NoDisplayLine(const std::vector<std::string>& args) {
  const std::string platforms = Setting(args, "-platform", "QT_QPA_PLATFORM");
  const std::string x11 = Setting(args, "-display", "DISPLAY");
  const std::string wayland = qEnvironmentVariable("WAYLAND_DISPLAY").toStdString();
  const bool tries_wayland =
      platforms.find("wayland") != std::string::npos || (platforms.empty() && !wayland.empty());
  const bool tries_x11 = platforms.empty() || platforms.find("xcb") != std::string::npos;
  std::string what;
  auto add = [&](const std::string& name) { what += (what.empty() ? "" : ", nor ") + name; };
  if (tries_x11 || !tries_wayland) {
    add(x11.empty() ? std::string("X display (DISPLAY is not set)") : "display \"" + x11 + '"');
  }
  if (tries_wayland) {
    add("Wayland display \"" + (wayland.empty() ? std::string("wayland-0") : wayland) + '"');
  }
  return std::string(Application::kDesktopName) + ": cannot open " + what + '\n';
}

// Qt hands the legacy window title (WM_NAME, which older window managers, task bars and
// tools read) to Xlib in the character set of the C library's locale. In the C locale, in
// which containers and sessions without LANG start, Cyrillic captions would come out there
// as one Latin-1 letter per UTF-8 byte. Unless the locale's character set is UTF-8, the
// program takes that of C.UTF-8, which Qt's own strings are in; it reads and writes no
// text through the locale, so nothing else changes.
void UseUtf8Characters() {
  if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) std::setlocale(LC_CTYPE, "C.UTF-8");
}

// The program's icon as each window hands it to the window system (on X11 its
// _NET_WM_ICON): the sizes that window managers and task bars draw a window's icon at, up
// to 64 px; the 48 x 48 one is the application icon picture itself. The desktop takes
// larger ones (docks, launchers, and every Wayland desktop, which goes by the program's
// app id) from the installed icon theme.
QIcon ProgramIcon() {
  QIcon icon;
  for (int side : {16, 22, 24, 32, 64}) {
    icon.addPixmap(QPixmap::fromImage(
        ReadPng(QStringLiteral(":/icons/hicolor/%1x%1/apps/kletograd.png").arg(side))));
  }
  icon.addPixmap(QPixmap::fromImage(ReadPng(QStringLiteral(":/images/kletograd.png"))));
  return icon;
}

// With no session bus to reach (no address given, no socket in the runtime folder), the
// D-Bus library starts a bus of its own for the X display, from Qt's D-Bus thread as the
// application object is made: it forks the program, whose other threads may hold locks at
// that moment, to run dbus-launch, and a child that hangs on such a lock before it gets
// there stops the program's start with it. The program needs no bus of its own (there is no
// desktop on such a bus to talk to), so it is told that there is none. Before any thread.
void NoBusOfItsOwn() {
  if (std::getenv("DBUS_SESSION_BUS_ADDRESS") != nullptr) return;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  struct stat bus {};
  if (runtime != nullptr && *runtime == '/' &&
      stat((std::string(runtime) + "/bus").c_str(), &bus) == 0 && S_ISSOCK(bus.st_mode)) {
    return;
  }
  setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 0);
}

}  // namespace

template <>
Application& Port<Application>::Real() {
  static Application app;
  return app;
}

Application& Application::Instance() { return Port<Application>::Get(); }

void Application::Initialize(int& argc, char** argv) {
  // Before anything can change the current folder, which argv[0] may be relative to.
  LocateProgram(argc > 0 ? argv[0] : nullptr);
  if (QCoreApplication::instance() == nullptr) {
    NoBusOfItsOwn();
    // Qt's window titles on X11 get " — <display name>" appended, and an empty one becomes
    // the application's name, which Qt takes from argv[0]. Our windows show exactly their
    // captions: no display name is ever set, and Qt gets an empty argv[0] so that the name
    // it falls back on is empty. The program's name reaches the desktop through WM_CLASS
    // instead: "-name" gives its instance part, and the class part is taken from the
    // application name once, when the first window is made (below).
    qt_args_ = {std::string(), "-name", kDesktopName};
    for (int i = 1; i < argc; ++i) qt_args_.emplace_back(argv[i]);
    if (PrefersXWayland(qt_args_)) qt_args_.insert(qt_args_.begin() + 1, {"-platform", "xcb"});
    for (std::string& arg : qt_args_) qt_argv_.push_back(arg.data());
    qt_argv_.push_back(nullptr);
    qt_argc_ = static_cast<int>(qt_args_.size());
    no_display_line = NoDisplayLine(qt_args_);
    const QtMessageHandler previous = qInstallMessageHandler(HoldMessage);
    qt_app_ = new QtApplication(qt_argc_, qt_argv_.data());  // takes the environment's locale
    UseUtf8Characters();
    qInstallMessageHandler(previous);
    PassHeldMessagesOn();
    GuardSessionEnd(qt_app_, kDesktopName);
    QGuiApplication::setDesktopFileName(QString::fromLatin1(kDesktopName));
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
      QCoreApplication::setApplicationName(QString::fromLatin1(kDesktopName));
      QWindow probe;
      probe.create();  // fixes WM_CLASS for every window to come
    }
    QCoreApplication::setApplicationName(QString());  // empty: argv[0] is empty
  }
  if (qt_texts_ == nullptr) {
    // Qt's own texts (the context menus of edits and memos, for one) in Russian; the
    // program's own captions are its own texts and stay as they are.
    qt_texts_ = new QtTexts(QCoreApplication::instance());
    if (qt_texts_->load(QStringLiteral("qtbase_ru"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
      QCoreApplication::installTranslator(qt_texts_);
    }
  }
  // Closing a form must not end the program by itself: only the main form does.
  QApplication::setQuitOnLastWindowClosed(false);
  QApplication::setWindowIcon(ProgramIcon());
  FollowScreenScales();
}

void Application::Adopt(Form* form) {
  if (main_form_ == nullptr) main_form_ = form;
}

// Only our own texts show the title: a Qt display name would be appended to every
// window's title by the window system integration.
void Application::SetTitle(const Text& title) { title_ = title; }

Text Application::ExeName() const { return ProgramExeName(); }

void Application::Run() {
  if (terminated_ || main_form_ == nullptr) return;
  FormWidget(main_form_)->show();
  FormWidget(main_form_)->activateWindow();
  QApplication::exec();
}

void Application::Terminate() {
  if (terminated_) return;
  terminated_ = true;
  EndAllModalLoops();
  // Every loop stops, whatever windows still show as it does: a quit request would be
  // refused while a modal window whose loop is ending is still visible, and the program
  // would go on without a window.
  QCoreApplication::exit(0);
}

void Application::Shutdown() {
  ReleaseSessionEnd();
  EndAllModalLoops();
  main_form_ = nullptr;
  owned_.clear();  // destroyed below with every other window
  // Windows owned by another window go with their owner; guarded pointers skip them.
  std::vector<QPointer<QWidget>> windows;
  for (QWidget* window : QApplication::topLevelWidgets()) windows.emplace_back(window);
  for (auto& window : windows) delete window.data();
  qt_texts_ = nullptr;  // a child of the application object
  // On Wayland, Qt 6.4's connection to the compositor can wait forever for its reader
  // thread as the application object is destroyed: that thread waits in turn for a read
  // that the main thread had begun (seen under load, after the main window was closed from
  // the task bar). The windows are gone and all that the program writes is written, so it
  // ends here, as it does on a signal; the compositor lets go of what it held for it.
  if (QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
    std::fflush(nullptr);
    _exit(0);
  }
  delete qt_app_;
  qt_app_ = nullptr;
}

}  // namespace platform
