/*
 * Checks the path of a sound from the bytes of a wave file to the audio output. Small builders put
 * wave files together byte by byte, and ParseWave must accept or refuse them; the sounds shipped
 * with the program go through the same parser. The media player is then tested twice: against a
 * recorder that lists open, play and stop events, and against the sound system of a loadable
 * module, with files on a temporary drive C. The last tests cover modules that cannot be loaded,
 * where playing must stay silent, and the place where the program looks for its own module.
 */
#include <gtest/gtest.h>

#include <QAudioDevice>
#include <QDir>
#include <QFile>
#include <QMediaDevices>
#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "sound/sound.h"
#include "support/scoped_drive_c.h"
#include "support/scoped_override.h"
#include "support/sound_recorder.h"
#include "support/temp_dir.h"
#include "text/errors.h"
#include "utils/alertdialog.h"
#include "winpaths/winpath.h"

using namespace platform::literals;

using platform::ParseWave;
using platform::WaveSound;

namespace {

// Writes the low byte first, as wave files store numbers: Le(400, 4) gives the bytes 90 01 00 00
// in hex. At most 4 bytes make sense, since a shift by 32 is undefined for this type.
std::string Le(std::uint32_t v, int bytes) {
  std::string s;
  for (int i = 0; i < bytes; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  return s;
}

// The size field counts the body without the padding byte that keeps chunks at even offsets. A
// body of "abc" is stored with size 3 but takes 4 bytes, 12 with the header.
std::string Chunk(const std::string& id, const std::string& body) {
  std::string s = id + Le(static_cast<std::uint32_t>(body.size()), 4) + body;
  if (body.size() % 2 == 1) s.push_back('\0');
  return s;
}

// Derives the frame size and byte rate, so they agree with the other fields: 2 channels of 16 bits
// at 44100 give 4 bytes per frame and 176400 bytes per second. A test that needs a mismatch has to
// build the chunk by hand.
std::string Fmt(int tag, int channels, int rate, int bits) {
  int align = channels * bits / 8;
  return Chunk("fmt ", Le(static_cast<std::uint32_t>(tag), 2) +
                           Le(static_cast<std::uint32_t>(channels), 2) +
                           Le(static_cast<std::uint32_t>(rate), 4) +
                           Le(static_cast<std::uint32_t>(rate * align), 4) +
                           Le(static_cast<std::uint32_t>(align), 2) +
                           Le(static_cast<std::uint32_t>(bits), 2));
}

// The size covers the word WAVE and the chunks, but not the first 8 bytes.
std::string Riff(const std::string& chunks) {
  return "RIFF" + Le(static_cast<std::uint32_t>(4 + chunks.size()), 4) + "WAVE" + chunks;
}

// The sound files as the sources hold them (the build names their folder: the compiler's
// own name of this file may be relative, when a compiler cache shortens it).
std::filesystem::path ShippedMedia() { return SHIPPED_MEDIA; }

}  // namespace

TEST(ParseWave, ReadsTheSampleFormats) {
  struct Case {
    const char* what;
    std::string bytes;
    WaveSound::Sample sample;
    int channels;
    std::size_t data_size;
  };
  // data_size is the size after parsing. Six bytes of 24-bit sound are two samples, widened to 8
  // bytes. The data cut short announces 400 bytes but has 10, of which two whole frames of 4
  // remain; it also lies beyond the size in the RIFF header, which counts only the format chunk.
  const Case cases[] = {
      {"8-bit mono", Riff(Fmt(1, 1, 8000, 8) + Chunk("data", std::string(5, '\x80'))),
       WaveSound::Sample::UInt8, 1, 5},
      {"16-bit stereo", Riff(Fmt(1, 2, 44100, 16) + Chunk("data", std::string(8, '\0'))),
       WaveSound::Sample::Int16, 2, 8},
      {"24-bit mono widened to 32",
       Riff(Fmt(1, 1, 48000, 24) + Chunk("data", std::string(6, '\1'))), WaveSound::Sample::Int32,
       1, 8},
      {"float", Riff(Fmt(3, 1, 22050, 32) + Chunk("data", std::string(8, '\0'))),
       WaveSound::Sample::Float, 1, 8},
      {"unknown chunk before the data, odd size padded",
       Riff(Fmt(1, 1, 8000, 8) + Chunk("LIST", "abc") + Chunk("data", "\x10\x20")),
       WaveSound::Sample::UInt8, 1, 2},
      {"data cut short keeps whole frames",
       Riff(Fmt(1, 2, 8000, 16)) + "data" + Le(400, 4) + std::string(10, '\0'),
       WaveSound::Sample::Int16, 2, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto sound = ParseWave(c.bytes);
    ASSERT_TRUE(sound.has_value());
    EXPECT_EQ(sound->sample, c.sample);
    EXPECT_EQ(sound->channels, c.channels);
    EXPECT_EQ(sound->data.size(), c.data_size);
  }
}

TEST(ParseWave, WidensTwentyFourBitSamplesIntoTheHighBytes) {
  auto sound = ParseWave(Riff(Fmt(1, 1, 8000, 24) + Chunk("data", std::string("\x01\x02\x03", 3))));
  ASSERT_TRUE(sound.has_value());
  // The added zero is the lowest byte, so the sample is multiplied by 256 and keeps its loudness
  // relative to full scale. The length is given because the text begins with a zero byte, which
  // would otherwise end it.
  EXPECT_EQ(std::string(sound->data.begin(), sound->data.end()), std::string("\0\x01\x02\x03", 4));
}

TEST(ParseWave, RefusesWhatIsNoPlayableWave) {
  // Valid data shared by the cases, so that a refusal comes from the format or the order of
  // chunks. In the block size case, for example, 16-bit mono needs 2 bytes per frame but the chunk
  // says 3.
  const std::string data = Chunk("data", std::string(4, '\0'));
  const std::pair<const char*, std::string> cases[] = {
      {"empty", ""},
      {"text", "this is not a sound"},
      {"RIFF of another kind", "RIFF" + Le(4, 4) + "AVI "},
      {"no format chunk", Riff(data)},
      {"no data chunk", Riff(Fmt(1, 1, 8000, 16))},
      {"data before format", Riff(data + Fmt(1, 1, 8000, 16))},
      {"format chunk cut short", Riff("fmt " + Le(16, 4) + "abc")},
      {"compressed", Riff(Fmt(2, 1, 8000, 4) + data)},
      {"12-bit", Riff(Fmt(1, 1, 8000, 12) + data)},
      {"no channels", Riff(Fmt(1, 0, 8000, 16) + data)},
      {"nine channels", Riff(Fmt(1, 9, 8000, 16) + data)},
      {"zero rate", Riff(Fmt(1, 1, 0, 16) + data)},
      {"64-bit float", Riff(Fmt(3, 1, 8000, 64) + data)},
      {"block size that does not match",
       Riff(Chunk("fmt ", Le(1, 2) + Le(1, 2) + Le(8000, 4) + Le(16000, 4) + Le(3, 2) + Le(16, 2)) +
            data)},
  };
  for (const auto& [what, bytes] : cases) {
    SCOPED_TRACE(what);
    EXPECT_FALSE(ParseWave(bytes).has_value());
  }
}

TEST(ParseWave, ReadsTheExtensibleFormatBySubFormat) {
  auto extensible = [](int sub_tag) {
    // The general tag 0xFFFE defers to the sub-format, whose first two bytes hold the real tag.
    // The 22 counts the extension bytes after it: 2 + 4 + 2 + 14.
    std::string body = Le(0xFFFE, 2) + Le(2, 2) + Le(48000, 4) + Le(48000 * 4, 4) + Le(4, 2) +
                       Le(16, 2) + Le(22, 2) + Le(16, 2) + Le(3, 4) +
                       Le(static_cast<std::uint32_t>(sub_tag), 2) + std::string(14, '\0');
    return Riff(Chunk("fmt ", body) + Chunk("data", std::string(8, '\0')));
  };
  // The two files differ only in the sub-format's tag, so that tag alone decides.
  EXPECT_TRUE(ParseWave(extensible(1)).has_value());
  EXPECT_FALSE(ParseWave(extensible(2)).has_value());
}

TEST(ShippedSounds, AreShortPlayableWaves) {
  for (std::uint8_t kind = 0; kind < 4; ++kind) {
    platform::Text windows = Utils::AlertSoundPath(kind);
    // Keeps what follows the last backslash, so C:\WINDOWS\Media\notify.wav becomes notify.wav, to
    // be found in the shipped folder.
    std::string name = platform::ToUtf8(windows.substr(windows.rfind('\\') + 1));
    SCOPED_TRACE(name);
    QFile file(QString::fromStdString((ShippedMedia() / name).string()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray bytes = file.readAll();
    EXPECT_LT(bytes.size(), 64 * 1024);
    auto sound =
        ParseWave(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    ASSERT_TRUE(sound.has_value());
    // Bytes divided by bytes per second: 4000 bytes of 8-bit mono at 8000 frames per second last
    // 0.5 seconds.
    double seconds =
        static_cast<double>(sound->data.size()) / (sound->BytesPerFrame() * sound->sample_rate);
    EXPECT_GT(seconds, 0.1);
    EXPECT_LT(seconds, 1.0);
  }
}

// A player without an open sound must pass nothing on to the sound system, and a second Close must
// not add a second stop.
TEST(MediaPlayer, CloseIsSafeWithoutASoundAndWhenRepeated) {
  testsupport::SoundRecorder recorder;
  platform::MediaPlayer player(nullptr);
  player.Close();
  player.Play();
  EXPECT_TRUE(recorder.events.empty());

  player.SetFileName("C:\\a.wav"_ansi);
  player.Open();
  player.Play();
  player.Close();
  player.Close();
  EXPECT_EQ(recorder.events,
            (std::vector<platform::Text>{"open C:\\a.wav"_ansi, "play C:\\a.wav"_ansi,
                                         "stop C:\\a.wav"_ansi}));
  EXPECT_FALSE(player.IsOpen());
}

// The first sound is stopped before the second is opened, although it was never played. The stop
// names a.wav even though the file name is already b.wav, so the player closes what it opened, not
// what it is set to.
TEST(MediaPlayer, OpeningAgainClosesTheFirstSound) {
  testsupport::SoundRecorder recorder;
  platform::MediaPlayer player(nullptr);
  player.SetFileName("C:\\a.wav"_ansi);
  player.Open();
  player.SetFileName("C:\\b.wav"_ansi);
  player.Open();
  EXPECT_EQ(recorder.events,
            (std::vector<platform::Text>{"open C:\\a.wav"_ansi, "stop C:\\a.wav"_ansi,
                                         "open C:\\b.wav"_ansi}));
}

// The inner block ends the player's life while the recorder is still there to note the stop.
TEST(MediaPlayer, DestroyingItStopsTheSound) {
  testsupport::SoundRecorder recorder;
  {
    platform::MediaPlayer player(nullptr);
    player.SetFileName("C:\\a.wav"_ansi);
    player.Open();
    player.Play();
  }
  EXPECT_EQ(recorder.events.back(), "stop C:\\a.wav"_ansi);
}

// The sound system of a sound module (the program's own, built beside the game, unless a
// test names another): the file is checked when it is opened; playing on a machine
// without audio output is silent and returns at once.
class QtSound : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    drive_c_.emplace(dir_.path().toStdString());
  }
  void TearDown() override { drive_c_.reset(); }
  // The name is relative to the root of drive C. The file is closed, and so fully written, when
  // the local QFile is destroyed on return.
  void Write(const char* name, const QByteArray& bytes) {
    QFile file(dir_.filePath(QString::fromUtf8(name)));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
  }
  void WriteShipped(const char* name) {
    QFile shipped(QString::fromStdString((ShippedMedia() / "notify.wav").string()));
    ASSERT_TRUE(shipped.open(QIODevice::ReadOnly));
    Write(name, shipped.readAll());
  }
  testsupport::TempDir dir_;
  std::optional<testsupport::ScopedDriveC> drive_c_;
  // Must stay above override_, which refers to the object: it is then created first and destroyed
  // last.
  std::unique_ptr<platform::SoundSystem> system_ = platform::SoundSystemOfModule(SOUND_MODULE);
  ScopedOverride<platform::SoundSystem> override_{*system_};
};

// Play returns at once: the sound goes to the audio output while the program goes on, and
// a machine without an audio output stays silent.
TEST_F(QtSound, PlaysAValidWaveAndClosesIt) {
  WriteShipped("notify.wav");
  platform::MediaPlayer player(nullptr);
  player.SetFileName("C:\\notify.wav"_ansi);
  player.Open();
  EXPECT_TRUE(player.IsOpen());
  // Opening only loads the sound; it is Play that starts it.
  EXPECT_FALSE(player.IsSounding());
  player.Play();
  // The expected result depends on the machine, so the test holds with and without an audio
  // output.
  const bool has_output = !QMediaDevices::audioOutputs().isEmpty();
  EXPECT_EQ(player.IsSounding(), has_output) << (has_output ? "not heard" : "sent nowhere");
  player.Close();
  EXPECT_FALSE(player.IsSounding());
  player.Close();
  EXPECT_FALSE(player.IsOpen());
}

TEST_F(QtSound, OpenRaisesTheMultimediaErrorForACorruptOrMissingFile) {
  // The length is explicit because of the zero bytes inside. The header itself is right, with size
  // 16 for WAVE and 12 bytes more, but no format chunk follows.
  Write("bad.wav", QByteArray("RIFF\x10\0\0\0WAVEjunkjunkjunk", 24));
  Write("dir.wav", QByteArray());
  QDir(dir_.path()).mkdir(QStringLiteral("folder.wav"));
  // Two kinds of failure: contents that are no wave, which includes the empty dir.wav, and paths
  // that cannot be read as a file, such as a directory or an unmapped drive.
  const std::pair<const char*, platform::Text> cases[] = {
      {"C:\\bad.wav", platform::SoundFileInvalidText()},
      {"C:\\dir.wav", platform::SoundFileInvalidText()},
      {"C:\\missing.wav", platform::SoundFileUnreadableText()},
      {"C:\\folder.wav", platform::SoundFileUnreadableText()},
      {"Q:\\no drive.wav", platform::SoundFileUnreadableText()},
  };
  for (const auto& [path, text] : cases) {
    SCOPED_TRACE(path);
    platform::MediaPlayer player(nullptr);
    player.SetFileName(platform::Ansi(path));
    try {
      player.Open();
      // Reached only when Open returns without raising the error.
      ADD_FAILURE() << "no error";
    } catch (const platform::EMCIDeviceError& error) {
      EXPECT_EQ(error.Message(), text);
    }
    EXPECT_FALSE(player.IsOpen());
  }
}

// Without its module, or with a module that cannot be loaded, the sound system opens and
// closes wave files as before and is silent; it says why once, and raises nothing. A file
// that is no playable wave still raises the multimedia error: the file is read first.
TEST_F(QtSound, WithoutItsModuleEverySoundIsSilent) {
  Write("not a library.so", QByteArray("text"));
  WriteShipped("notify.wav");
  Write("bad.wav", QByteArray("RIFF\x10\0\0\0WAVEjunkjunkjunk", 24));
  const std::pair<const char*, std::string> cases[] = {
      {"no module", dir_.filePath(QStringLiteral("none.so")).toStdString()},
      {"not a library", dir_.filePath(QStringLiteral("not a library.so")).toStdString()},
      {"a library the module needs is missing", SOUND_MODULE_WITHOUT_ITS_LIBRARY},
      {"another library than the sound module", LIBRARY_OF_ANOTHER_KIND},
      {"the program's folder unknown", ""},
  };
  for (const auto& [what, module] : cases) {
    SCOPED_TRACE(what);
    // A new system for each case, because the reason is reported once per system and every case
    // expects to see it.
    std::unique_ptr<platform::SoundSystem> system = platform::SoundSystemOfModule(module);
    ScopedOverride<platform::SoundSystem> override(*system);
    // Capturing begins after the system is created, so the message must come from using it.
    testing::internal::CaptureStderr();
    // The second round shows that the message is not repeated.
    for (int round = 0; round < 2; ++round) {
      platform::MediaPlayer player(nullptr);
      player.SetFileName("C:\\notify.wav"_ansi);
      player.Open();
      EXPECT_TRUE(player.IsOpen());
      player.Play();
      EXPECT_FALSE(player.IsSounding());
      player.Close();
      EXPECT_FALSE(player.IsOpen());
    }
    platform::MediaPlayer player(nullptr);
    player.SetFileName("C:\\bad.wav"_ansi);
    EXPECT_THROW(player.Open(), platform::EMCIDeviceError);
    const std::string said = testing::internal::GetCapturedStderr();
    // Searching backwards from position 0 can match only at the start, so this tests for the
    // prefix.
    EXPECT_EQ(said.rfind("kletograd: no sound: ", 0), 0u) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  }
}

// The program's own module is looked for beside the executable of a portable copy.
TEST(SoundModule, PortableCopyHasItBesideTheExecutable) {
  const std::string module = platform::ProgramSoundModule();
  // Linux's link to the running executable, resolved to its real path; the expected folder is
  // therefore that of the test program itself.
  const std::string exe_dir = std::filesystem::canonical("/proc/self/exe").parent_path();
  EXPECT_EQ(module, exe_dir + "/kletograd-sound.so");
}
