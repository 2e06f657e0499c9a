/*
 * Turns a Windows path into a playable device and drives that device for the media player.
 * MediaPlayer::Open asks the current sound system, which reads the whole file, has ParseWave check
 * and normalise it, and only then hands the samples to the entry point of a library loaded at run
 * time. Bad files therefore raise an error whether or not that library is present, while a missing
 * library just yields a silent device. The load is attempted once per sound system and its outcome
 * is kept in that object.
 */
#include "sound/sound.h"

#include <dlfcn.h>

#include <QByteArray>
#include <QFile>
#include <cstdio>

#include "text/errors.h"
#include "winpaths/programfolder.h"
#include "winpaths/winpath.h"

// Set by the build: the program's name (for what it tells on standard error) and the
// file name of its sound module.
#ifndef GAME_NAME
#define GAME_NAME "kletograd"
#endif
#ifndef GAME_SOUND_MODULE
#define GAME_SOUND_MODULE "kletograd-sound.so"
#endif

namespace platform {
namespace {

// Little-endian, whatever the host's byte order. The caller must have checked that at + 4 is
// within bytes, as indexing a string_view checks nothing. The cast through unsigned char keeps a
// byte such as 0xFF from being sign-extended over the higher ones.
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
  // Rules out a zero or odd block size, so ParseWave can divide by align and cut 24-bit data in
  // threes. Stereo at 24 bits must give 2 * 24 / 8 = 6.
  return f.align == f.channels * f.bits / 8;
}

// The device of a sound system without its module: it opens and closes, and is silent.
class SilentDevice : public SoundDevice {
 public:
  // Sounding() is inherited and stays false, so a player holding this device is open but not
  // sounding.
  void Play() override {}
  void Stop() override {}
};

// Reads the wave file at the Windows path; raises the multimedia errors.
WaveSound ReadWave(const Text& windows_path) {
  std::optional<std::string> host = ToHostPath(windows_path);
  if (!host) throw EMCIDeviceError(SoundFileUnreadableText());
  QFile file(QString::fromStdString(*host));
  if (!file.open(QIODevice::ReadOnly)) throw EMCIDeviceError(SoundFileUnreadableText());
  QByteArray bytes = file.readAll();
  // readAll does not report a failure in its result. Without this check a partial read would pass
  // for a file cut short, which ParseWave accepts.
  if (file.error() != QFileDevice::NoError) throw EMCIDeviceError(SoundFileUnreadableText());
  std::optional<WaveSound> sound =
      ParseWave(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
  if (!sound) throw EMCIDeviceError(SoundFileInvalidText());
  return std::move(*sound);
}

class ModuleSoundSystem : public SoundSystem {
 public:
  explicit ModuleSoundSystem(std::string module_file) : module_file_(std::move(module_file)) {}

  std::unique_ptr<SoundDevice> Open(const Text& windows_path) override {
    const WaveSound sound = ReadWave(windows_path);
    // The sound lives only until Open returns, so the module's device has to copy the samples it
    // needs. The caller owns the device, and destroying it runs module code, another reason never
    // to unload the module.
    if (SoundModuleEntry entry = Entry()) return std::unique_ptr<SoundDevice>(entry(sound));
    return std::make_unique<SilentDevice>();
  }

 private:
  // The module's entry point, loaded on the first call; none when it cannot be loaded.
  // The module stays loaded to the end: its libraries keep threads and state of their own.
  SoundModuleEntry Entry() {
    if (tried_) return entry_;
    // Set before the attempt, so a failure is remembered too: later sounds neither retry the load
    // nor repeat the message.
    tried_ = true;
    std::string why;
    if (module_file_.empty()) {
      why = "the program's folder is unknown";
    } else if (void* module = dlopen(module_file_.c_str(), RTLD_NOW | RTLD_LOCAL)) {
      entry_ = reinterpret_cast<SoundModuleEntry>(dlsym(module, kSoundModuleEntry));
      if (entry_ == nullptr) why = module_file_ + " is not this program's sound module";
    } else {
      // Called once and kept, because dlerror clears the error it returns.
      const char* error = dlerror();
      why = error != nullptr ? error : module_file_ + " cannot be loaded";
    }
    if (entry_ == nullptr) std::fprintf(stderr, "%s: no sound: %s\n", GAME_NAME, why.c_str());
    return entry_;
  }

  std::string module_file_;
  bool tried_ = false;
  SoundModuleEntry entry_ = nullptr;
};

}  // namespace

template <>
SoundSystem& Port<SoundSystem>::Real() {
  static ModuleSoundSystem system(ProgramSoundModule());
  return system;
}

std::unique_ptr<SoundSystem> SoundSystemOfModule(std::string module_file) {
  return std::make_unique<ModuleSoundSystem>(std::move(module_file));
}

std::string ProgramSoundModule() {
  const std::string folder = ProgramModuleFolder();
  // An unknown folder stays empty instead of becoming a path at the root, and Entry tests for
  // that.
  return folder.empty() ? std::string() : folder + "/" + GAME_SOUND_MODULE;
}

MediaPlayer::MediaPlayer(Component* owner) : Component(owner) {}

MediaPlayer::~MediaPlayer() { Close(); }

void MediaPlayer::Open() {
  // Closing first also means that if the open below throws, device_ is null and Play does nothing.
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
  // device_ is null before Stop runs, so the player already counts as closed even if Stop throws;
  // the local pointer then frees the device.
  std::unique_ptr<SoundDevice> device = std::move(device_);
  device->Stop();
}

std::optional<WaveSound> ParseWave(std::string_view bytes) {
  if (bytes.size() < 12 || bytes.substr(0, 4) != "RIFF" || bytes.substr(8, 4) != "WAVE") {
    return std::nullopt;
  }
  std::optional<FormatChunk> format;
  std::optional<std::string_view> data;
  std::size_t at = 12;
  // The condition guarantees a full chunk header, so available below cannot wrap around. Unknown
  // chunks are skipped, and the first data chunk ends the walk.
  while (!data && at + 8 <= bytes.size()) {
    std::string_view id = bytes.substr(at, 4);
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
      data = bytes.substr(body, static_cast<std::size_t>(std::min<std::uint64_t>(size, available)));
    }
    // Chunks are padded to an even length: with body 20 and size 5 the next one starts at 26. The
    // 64-bit sum and the clamp keep a huge declared size from wrapping or passing the end.
    at = static_cast<std::size_t>(std::min<std::uint64_t>(body + size + (size & 1), bytes.size()));
  }
  if (!format || !data || !Supported(*format)) return std::nullopt;

  WaveSound sound;
  sound.channels = format->channels;
  sound.sample_rate = static_cast<int>(format->rate);
  std::size_t frame = format->align;
  // A trailing partial frame is dropped: 10 bytes in 4-byte frames give 2 frames, 8 bytes.
  std::size_t frames = data->size() / frame;
  std::string_view samples = data->substr(0, frames * frame);
  if (format->tag == kTagFloat) {
    sound.sample = WaveSound::Sample::Float;
  } else if (format->bits == 8) {
    sound.sample = WaveSound::Sample::UInt8;
  } else if (format->bits == 16) {
    sound.sample = WaveSound::Sample::Int16;
  } else {
    // Only 24 and 32-bit PCM are left here, since Supported refused the other widths.
    sound.sample = WaveSound::Sample::Int32;
  }
  if (format->bits == 24) {
    // Widened to 32 bits: the three bytes become the high bytes of each sample.
    sound.data.reserve(samples.size() / 3 * 4);
    for (std::size_t i = 0; i + 3 <= samples.size(); i += 3) {
      // The zero goes first because samples are little-endian: 01 02 03 becomes 00 01 02 03, that
      // is 0x030201 times 256, with the sign bit still on top.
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
