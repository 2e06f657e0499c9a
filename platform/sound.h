// The sound port: a media player component that opens one wave file, plays it without
// blocking and closes it. Behind it sits a replaceable sound system: Qt Multimedia in the
// program, a recording fake in tests.
#pragma once

#include <QObject>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/port.h"
#include "platform/text.h"

namespace platform {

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

// Opens wave files by their Windows path. Open raises EMCIDeviceError with the
// multimedia layer's text when the file cannot be read or is not a playable wave file.
class SoundSystem {
 public:
  virtual ~SoundSystem() = default;
  virtual std::unique_ptr<SoundDevice> Open(const Text& windows_path) = 0;
};

// The real sound system is Qt Multimedia; tests stand in a recorder.
template <>
SoundSystem& Port<SoundSystem>::Real();

// The media player component: never visible, owned by its form like any component.
class MediaPlayer : public QObject {
  Q_OBJECT

 public:
  explicit MediaPlayer(QObject* owner);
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

// A wave file's sound as the device takes it: interleaved samples of one format.
struct WaveSound {
  enum class Sample { UInt8, Int16, Int32, Float };
  Sample sample = Sample::Int16;
  int channels = 0;
  int sample_rate = 0;
  std::vector<char> data;  // whole frames only

  int BytesPerFrame() const;
};

// Reads a RIFF WAVE image: PCM with 8, 16, 24 or 32 bits (24 bits widened to 32), or
// 32-bit floating point, 1 to 8 channels. Empty when the bytes are no such file. A data
// chunk cut short by the end of the file keeps the whole frames that are there.
std::optional<WaveSound> ParseWave(std::string_view bytes);

// The texts of the multimedia errors that Open raises.
Text SoundFileUnreadableText();
Text SoundFileInvalidText();

}  // namespace platform
