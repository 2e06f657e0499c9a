// Test entry: an offscreen Qt application, and modal windows that may only be driven
// by scripts, so no test can block on one.
#include <gtest/gtest.h>

#include <QApplication>

#include "platform/application.h"
#include "support/modal_scripts.h"

int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  platform::Application::Instance().Initialize(argc, argv);
  testsupport::ModalScripts scripts([](const char* what) { ADD_FAILURE() << what; });
  return RUN_ALL_TESTS();
}
