// The sound module: plays wave sounds on Qt Multimedia. Built as a library of its own that
// the program loads when the first sound is asked for (sound.cpp), so that Qt Multimedia
// and the audio libraries below it are mapped only by a game that sounds.
#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QBuffer>
#include <QByteArray>
#include <QMediaDevices>
#include <memory>

#include "sound/soundout.h"

namespace {

using platform::WaveSound;

// The Qt Multimedia device for one opened wave file. With no audio output on the
// machine, or a format the output cannot take, it stays silent.
class QtSoundDevice : public platform::SoundDevice {
 public:
  explicit QtSoundDevice(const WaveSound& sound)
      : bytes_(sound.data.data(), static_cast<qsizetype>(sound.data.size())) {
    format_.setChannelCount(sound.channels);
    format_.setSampleRate(sound.sample_rate);
    switch (sound.sample) {
      case WaveSound::Sample::UInt8:
        format_.setSampleFormat(QAudioFormat::UInt8);
        break;
      case WaveSound::Sample::Int16:
        format_.setSampleFormat(QAudioFormat::Int16);
        break;
      case WaveSound::Sample::Int32:
        format_.setSampleFormat(QAudioFormat::Int32);
        break;
      case WaveSound::Sample::Float:
        format_.setSampleFormat(QAudioFormat::Float);
        break;
    }
  }
  ~QtSoundDevice() override { Stop(); }
  QtSoundDevice(const QtSoundDevice&) = delete;
  QtSoundDevice& operator=(const QtSoundDevice&) = delete;

  void Play() override {
    Stop();
    QAudioDevice output = QMediaDevices::defaultAudioOutput();
    if (output.isNull() || !output.isFormatSupported(format_)) return;
    buffer_ = std::make_unique<QBuffer>(&bytes_);
    if (!buffer_->open(QIODevice::ReadOnly)) {
      buffer_.reset();
      return;
    }
    sink_ = std::make_unique<QAudioSink>(output, format_);
    sink_->start(buffer_.get());  // returns at once; the sound plays in the background
  }

  bool Sounding() const override {
    return sink_ != nullptr && sink_->state() != QAudio::StoppedState;
  }

  void Stop() override {
    if (sink_) {
      sink_->stop();
      sink_.reset();
    }
    buffer_.reset();
  }

 private:
  QByteArray bytes_;
  QAudioFormat format_;
  std::unique_ptr<QBuffer> buffer_;
  std::unique_ptr<QAudioSink> sink_;
};

}  // namespace

// The entry point that the program looks up by name (kSoundModuleEntry).
extern "C" __attribute__((visibility("default"))) platform::SoundDevice* SOUND_MODULE_ENTRY(
    const platform::WaveSound& sound) {
  return new QtSoundDevice(sound);
}
