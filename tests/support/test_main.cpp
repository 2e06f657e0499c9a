// Test entry: an offscreen Qt application, and modal windows that may only be driven
// by scripts, so no test can block on one. A main window starts without the name prompt
// and ignores keys without a player, unless a test puts its own sign-in in place.
#include <gtest/gtest.h>

#include <QApplication>

#include "support/modal_scripts.h"
#include "support/sign_in.h"
#include "widgets/application.h"

int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  platform::Application::Instance().Initialize(argc, argv);
  testsupport::ModalScripts scripts([](const char* what) { ADD_FAILURE() << what; });
  testsupport::NoSignIn no_sign_in;
  testsupport::CountRefusals no_refusal;
  return RUN_ALL_TESTS();
}
