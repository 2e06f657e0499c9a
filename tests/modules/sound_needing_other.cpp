// A sound module that needs a library the loader cannot find, as when the sound's
// libraries are not installed.
#include "sound/soundout.h"

extern "C" int other_library_value();

extern "C" __attribute__((visibility("default"))) platform::SoundDevice* SOUND_MODULE_ENTRY(
    const platform::WaveSound& /*sound*/) {
  other_library_value();
  return nullptr;
}
