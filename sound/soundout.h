// What the program and its sound module share: a wave file's sound as the audio output
// takes it, the device that plays one, and the module's entry point. The module
// (sound_qt.cpp, on Qt Multimedia) is loaded when the first sound is asked for, so that
// a game that never sounds maps none of the audio libraries. Plain C++ only here: the
// program itself must not need the module's libraries to include this.
#pragma once

#include <vector>

namespace platform {

// A wave file's sound as the device takes it: interleaved samples of one format.
struct WaveSound {
  enum class Sample { UInt8, Int16, Int32, Float };
  Sample sample = Sample::Int16;
  int channels = 0;
  int sample_rate = 0;
  std::vector<char> data;  // whole frames only

  int BytesPerFrame() const {
    const int bytes = sample == Sample::UInt8 ? 1 : sample == Sample::Int16 ? 2 : 4;
    return bytes * channels;
  }
};

// One opened wave file on the sound device.
class SoundDevice {
 public:
  virtual ~SoundDevice() = default;
  // Starts playing and returns at once. A failure to start is not reported: no sound.
  virtual void Play() = 0;
  // Stops the sound and releases the device; returns when that is done.
  virtual void Stop() = 0;
  // Whether a sound is being sent to an audio output (false on a machine without one).
  virtual bool Sounding() const { return false; }
};

}  // namespace platform

// The module's one exported function: a new device for the sound, owned by the caller.
// Its name is written here alone: the module defines SOUND_MODULE_ENTRY and the program
// looks it up by kSoundModuleEntry. The version in the name changes whenever anything in
// this file does, so that a module of another build is never called.
#define SOUND_MODULE_ENTRY kletograd_sound_device_v1
extern "C" platform::SoundDevice* SOUND_MODULE_ENTRY(const platform::WaveSound& sound);

namespace platform {

#define SOUND_MODULE_NAME_OF(entry) #entry
#define SOUND_MODULE_NAME(entry) SOUND_MODULE_NAME_OF(entry)
inline constexpr char kSoundModuleEntry[] = SOUND_MODULE_NAME(SOUND_MODULE_ENTRY);
#undef SOUND_MODULE_NAME
#undef SOUND_MODULE_NAME_OF
using SoundModuleEntry = decltype(&SOUND_MODULE_ENTRY);

}  // namespace platform
