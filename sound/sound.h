// The sound port: a media player component that opens one wave file, plays it without
// blocking and closes it. Behind it sits a replaceable sound system: in the program, the
// sound module loaded on the first sound (Qt Multimedia, soundout.h); in tests, a
// recording fake.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/port.h"
#include "sound/soundout.h"
#include "text/text.h"
#include "widgets/component.h"

namespace platform {

// Opens wave files by their Windows path. Open raises EMCIDeviceError with the
// multimedia layer's text when the file cannot be read or is not a playable wave file.
class SoundSystem {
 public:
  virtual ~SoundSystem() = default;
  virtual std::unique_ptr<SoundDevice> Open(const Text& windows_path) = 0;
};

// The real sound system: the one of the program's own sound module (ProgramSoundModule).
template <>
SoundSystem& Port<SoundSystem>::Real();

// A sound system that reads and checks the wave file itself, then plays it through the
// sound module at module_file (a host path), which it loads when the first file is opened.
// When the module or a library it needs cannot be loaded, every sound is silent: the
// cause is told once on standard error, and no error is raised.
std::unique_ptr<SoundSystem> SoundSystemOfModule(std::string module_file);

// The host path of the program's sound module: beside the executable in a portable copy,
// in the installed library folder of an installed game. Empty when the executable's
// folder is unknown.
std::string ProgramSoundModule();

// The media player component: never visible, owned by its form like any component.
class MediaPlayer : public Component {
 public:
  explicit MediaPlayer(Component* owner);
  ~MediaPlayer() override;

  void SetFileName(const Text& path) { file_name_ = path; }

  // Opens the file named by SetFileName, closing first whatever was open. Raises EMCIDeviceError.
  void Open();
  // Starts playing the opened file and returns at once; nothing when none is open.
  void Play();
  // Stops and releases the device; nothing when no device is open, so a second call
  // and a call without a sound are safe.
  void Close();
  bool IsOpen() const { return device_ != nullptr; }
  // Whether the opened sound is being played on an audio output.
  bool IsSounding() const { return device_ != nullptr && device_->Sounding(); }

 private:
  Text file_name_;
  std::unique_ptr<SoundDevice> device_;
};

// Reads a RIFF WAVE image: PCM with 8, 16, 24 or 32 bits (24 bits widened to 32), or
// 32-bit floating point, 1 to 8 channels. Empty when the bytes are no such file. A data
// chunk cut short by the end of the file keeps the whole frames that are there.
std::optional<WaveSound> ParseWave(std::string_view bytes);

// The texts of the multimedia errors that Open raises.
Text SoundFileUnreadableText();
Text SoundFileInvalidText();

}  // namespace platform
