/*
 * Reads wave files into samples that Qt can play and plays them in the background. MediaPlayer
 * asks the sound system in the port to open its file; the Qt one finds the host path, reads the
 * whole file, has ParseWave check and convert it, and wraps the result in a device. Opening
 * reports failures by EMCIDeviceError, while playing fails silently. A player holds at most one
 * device, and opening again closes the previous one first.
 */
#include "platform/sound.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QMediaDevices>

#include "platform/errors.h"
#include "platform/winpath.h"

namespace platform {
namespace {

// Wave numbers are little-endian: bytes 44 AC 00 00 read as 0xAC44, or 44100. The caller must have
// checked that four bytes exist at this offset. Going through unsigned char keeps a byte such as
// 0xAC from being sign-extended over the higher ones.
std::uint32_t ReadU32(std::string_view bytes, std::size_t at) {
  auto b = [&](std::size_t i) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i]));
  };
  return b(0) | (b(1) << 8) | (b(2) << 16) | (b(3) << 24);
}

std::uint16_t ReadU16(std::string_view bytes, std::size_t at) {
  auto b = [&](std::size_t i) {
    return static_cast<unsigned>(static_cast<unsigned char>(bytes[at + i]));
  };
  return static_cast<std::uint16_t>(b(0) | (b(1) << 8));
}

constexpr std::uint16_t kTagPcm = 1;
constexpr std::uint16_t kTagFloat = 3;
constexpr std::uint16_t kTagExtensible = 0xFFFE;

struct FormatChunk {
  std::uint16_t tag = 0;
  std::uint16_t channels = 0;
  std::uint32_t rate = 0;
  std::uint16_t align = 0;
  std::uint16_t bits = 0;
};

bool Supported(const FormatChunk& f) {
  if (f.channels < 1 || f.channels > 8) return false;
  if (f.rate < 1000 || f.rate > 768000) return false;
  if (f.tag == kTagPcm) {
    if (f.bits != 8 && f.bits != 16 && f.bits != 24 && f.bits != 32) return false;
  } else if (f.tag == kTagFloat) {
    if (f.bits != 32) return false;
  } else {
    return false;
  }
  // A frame must be packed without padding: 24-bit stereo needs 2 * 24 / 8 = 6. Since channels and
  // bits are at least 1 and 8 by now, an accepted format never has a zero frame size, which
  // ParseWave relies on when it divides by it.
  return f.align == f.channels * f.bits / 8;
}

// The Qt Multimedia device for one opened wave file. With no audio output on the
// machine, or a format the output cannot take, it stays silent.
class QtSoundDevice : public SoundDevice {
 public:
  // QByteArray copies the samples here, so the device does not depend on the sound it was made
  // from, which is a local of the opening method.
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

  // Starts from the beginning each time, cutting off a sound still playing. The default output is
  // looked up on every call, so a change of output device takes effect at the next play.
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

  // The sink reads from the buffer, so it is stopped and destroyed first. Calling this with
  // nothing playing does no harm.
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

class QtSoundSystem : public SoundSystem {
 public:
  std::unique_ptr<SoundDevice> Open(const Text& windows_path) override {
    std::optional<std::string> host = ToHostPath(windows_path);
    if (!host) throw EMCIDeviceError(SoundFileUnreadableText());
    QFile file(QString::fromStdString(*host));
    if (!file.open(QIODevice::ReadOnly)) throw EMCIDeviceError(SoundFileUnreadableText());
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) throw EMCIDeviceError(SoundFileUnreadableText());
    std::optional<WaveSound> sound =
        ParseWave(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    if (!sound) throw EMCIDeviceError(SoundFileInvalidText());
    return std::make_unique<QtSoundDevice>(*sound);
  }
};

}  // namespace

template <>
SoundSystem& Port<SoundSystem>::Real() {
  static QtSoundSystem qt_system;
  return qt_system;
}

MediaPlayer::MediaPlayer(QObject* owner) : QObject(owner) {}

MediaPlayer::~MediaPlayer() { Close(); }

void MediaPlayer::Open() {
  // Closing first means that when opening throws, no old device remains and a later Play does
  // nothing.
  Close();
  device_ = Port<SoundSystem>::Get().Open(file_name_);
}

void MediaPlayer::Play() {
  if (device_ == nullptr) return;
  try {
    device_->Play();
  } catch (const std::exception&) {
    // A sound that cannot start is simply not heard.
  }
}

void MediaPlayer::Close() {
  if (device_ == nullptr) return;
  // The member is emptied before the device is stopped, so the player already counts as closed
  // during the stop; the device itself is destroyed on return.
  std::unique_ptr<SoundDevice> device = std::move(device_);
  device->Stop();
}

int WaveSound::BytesPerFrame() const {
  // 24-bit input counts as 4 bytes because ParseWave widens it to Int32.
  int bytes = sample == Sample::UInt8 ? 1 : sample == Sample::Int16 ? 2 : 4;
  return bytes * channels;
}

std::optional<WaveSound> ParseWave(std::string_view bytes) {
  if (bytes.size() < 12 || bytes.substr(0, 4) != "RIFF" || bytes.substr(8, 4) != "WAVE") {
    return std::nullopt;
  }
  std::optional<FormatChunk> format;
  std::optional<std::string_view> data;
  std::size_t at = 12;
  // Walks the chunks after the 12-byte header until the first data chunk, skipping unknown ones.
  // Each turn needs a full 8-byte chunk header, so stray bytes at the end are ignored.
  while (!data && at + 8 <= bytes.size()) {
    std::string_view id = bytes.substr(at, 4);
    // Held in 64 bits so that adding a size near 0xFFFFFFFF to the offset below cannot wrap
    // around.
    std::uint64_t size = ReadU32(bytes, at + 4);
    std::size_t body = at + 8;
    std::size_t available = bytes.size() - body;
    if (id == "fmt ") {
      if (size < 16 || size > available) return std::nullopt;
      FormatChunk f;
      f.tag = ReadU16(bytes, body);
      f.channels = ReadU16(bytes, body + 2);
      f.rate = ReadU32(bytes, body + 4);
      f.align = ReadU16(bytes, body + 12);
      f.bits = ReadU16(bytes, body + 14);
      if (f.tag == kTagExtensible) {
        // The real format tag is the start of the sub-format identifier.
        if (size < 40) return std::nullopt;
        f.tag = ReadU16(bytes, body + 24);
      }
      format = f;
    } else if (id == "data") {
      if (!format) return std::nullopt;  // the format must come first
      // A data chunk that claims more than the file holds is cut to what is there, so a truncated
      // file still plays; a truncated format chunk is refused instead.
      data = bytes.substr(body, static_cast<std::size_t>(std::min<std::uint64_t>(size, available)));
    }
    // Chunks are padded to an even length: a size of 17 moves on by 18 bytes. Capping at the
    // file's end makes an oversized chunk end the loop.
    at = static_cast<std::size_t>(std::min<std::uint64_t>(body + size + (size & 1), bytes.size()));
  }
  if (!format || !data || !Supported(*format)) return std::nullopt;

  WaveSound sound;
  sound.channels = format->channels;
  sound.sample_rate = static_cast<int>(format->rate);
  std::size_t frame = format->align;
  // An incomplete last frame is dropped: 10 bytes of 4-byte frames give 2 frames, and 8 bytes are
  // kept.
  std::size_t frames = data->size() / frame;
  std::string_view samples = data->substr(0, frames * frame);
  if (format->tag == kTagFloat) {
    sound.sample = WaveSound::Sample::Float;
  } else if (format->bits == 8) {
    sound.sample = WaveSound::Sample::UInt8;
  } else if (format->bits == 16) {
    sound.sample = WaveSound::Sample::Int16;
  } else {
    sound.sample = WaveSound::Sample::Int32;
  }
  if (format->bits == 24) {
    // Widened to 32 bits: the three bytes become the high bytes of each sample.
    sound.data.reserve(samples.size() / 3 * 4);
    for (std::size_t i = 0; i + 3 <= samples.size(); i += 3) {
      // The zero goes in first as the lowest byte: 01 02 03 becomes 00 01 02 03, so 0x030201 turns
      // into 0x03020100, keeping its sign and relative loudness.
      sound.data.push_back(0);
      sound.data.insert(sound.data.end(), samples.begin() + static_cast<std::ptrdiff_t>(i),
                        samples.begin() + static_cast<std::ptrdiff_t>(i + 3));
    }
  } else {
    sound.data.assign(samples.begin(), samples.end());
  }
  return sound;
}

Text SoundFileUnreadableText() {
  return "The sound file cannot be opened: it was not found or cannot be read"_ansi;
}

Text SoundFileInvalidText() {
  return "The sound file cannot be played on the wave audio device: it is damaged or not in a "
         "supported wave format"_ansi;
}

}  // namespace platform
