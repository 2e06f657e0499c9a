// Helper process for the session-end test: starts the way the program does on the X server
// of the test, opens a connection of its own through Xlib and says "ready". On a line from
// standard input (the test has ended the server by then) it makes a round trip on that
// connection, as a call through Xlib inside Qt's X plugin may be the first to meet the
// broken connection. The program must end there with status 1 and one line.
#include <dlfcn.h>

#include <iostream>
#include <string>

#include "widgets/application.h"

int main(int argc, char** argv) {
  platform::Application::Instance().Initialize(argc, argv);
  void* xlib = dlopen("libX11.so.6", RTLD_LAZY);
  if (xlib == nullptr) return 3;
  const auto open_display = reinterpret_cast<void* (*)(const char*)>(dlsym(xlib, "XOpenDisplay"));
  const auto sync = reinterpret_cast<int (*)(void*, int)>(dlsym(xlib, "XSync"));
  void* display = open_display != nullptr ? open_display(nullptr) : nullptr;
  if (display == nullptr || sync == nullptr) return 3;
  std::cout << "ready" << std::endl;
  std::string line;
  std::getline(std::cin, line);
  sync(display, 0);
  return 4;  // not reached: the broken connection ends the program
}
