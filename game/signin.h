// The player sign-in gate: the name prompt in FormCreate, and the refusal that ends the
// program at the first key when no name was given.
#pragma once

namespace Unit1 {

// Plugs the name prompt into FormCreate (SignInGate) and the refusal into FormKeyDown
// (RefuseWithoutName). The entry point calls it before it creates Form1. The refusal is
// the information alert that explains why the game cannot be played (its answer
// ignored), then the main window closes, which ends the program. An alert that cannot be
// shown (its sound fails to open) raises before the window is closed.
void InstallSignInGate();

}  // namespace Unit1
