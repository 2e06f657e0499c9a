// Writes the four alert sounds of drive C: as short 16-bit mono wave files.
// Usage: make_sounds <folder>   (the folder is resources/drive_c/WINDOWS/Media)
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int kRate = 22050;
constexpr double kPi = 3.14159265358979323846;

struct Note {
  double start;      // seconds
  double length;     // seconds
  double hertz;      // pitch at the start
  double end_hertz;  // pitch at the end (a glide when different)
  double volume;     // 0 to 1
};

// Sums the notes; each has a short attack and an exponential decay, so nothing clicks.
std::vector<std::int16_t> Render(const std::vector<Note>& notes, double seconds) {
  std::vector<double> mix(static_cast<std::size_t>(seconds * kRate), 0.0);
  for (const Note& n : notes) {
    double phase = 0.0;
    std::size_t first = static_cast<std::size_t>(n.start * kRate);
    std::size_t count = static_cast<std::size_t>(n.length * kRate);
    for (std::size_t i = 0; i < count && first + i < mix.size(); ++i) {
      double t = static_cast<double>(i) / kRate;
      double f = n.hertz + (n.end_hertz - n.hertz) * t / n.length;
      phase += 2.0 * kPi * f / kRate;
      double attack = std::min(1.0, t / 0.005);
      double release = std::min(1.0, (n.length - t) / 0.02);
      double decay = std::exp(-4.0 * t / n.length);
      double tone = std::sin(phase) + 0.3 * std::sin(2.0 * phase) + 0.1 * std::sin(3.0 * phase);
      mix[first + i] += n.volume * attack * release * decay * tone / 1.4;
    }
  }
  std::vector<std::int16_t> samples;
  samples.reserve(mix.size());
  for (double v : mix) {
    double clipped = std::max(-1.0, std::min(1.0, v));
    samples.push_back(static_cast<std::int16_t>(std::lround(clipped * 32000.0)));
  }
  return samples;
}

void Put32(std::ofstream& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.put(static_cast<char>((v >> (8 * i)) & 0xFF));
}

void Put16(std::ofstream& out, std::uint16_t v) {
  out.put(static_cast<char>(v & 0xFF));
  out.put(static_cast<char>(v >> 8));
}

bool WriteWave(const std::string& path, const std::vector<std::int16_t>& samples) {
  std::ofstream out(path, std::ios::binary);
  if (!out) return false;
  auto data_bytes = static_cast<std::uint32_t>(samples.size() * 2);
  out.write("RIFF", 4);
  Put32(out, 36 + data_bytes);
  out.write("WAVEfmt ", 8);
  Put32(out, 16);
  Put16(out, 1);  // PCM
  Put16(out, 1);  // mono
  Put32(out, kRate);
  Put32(out, kRate * 2);
  Put16(out, 2);
  Put16(out, 16);
  out.write("data", 4);
  Put32(out, data_bytes);
  for (std::int16_t s : samples) Put16(out, static_cast<std::uint16_t>(s));
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  std::string dir = argv[1];
  struct Sound {
    const char* name;
    std::vector<Note> notes;
    double seconds;
  };
  const std::vector<Sound> sounds = {
      // Critical error: two low notes falling.
      {"Windows XP - критическая ошибка.wav",
       {{0.00, 0.22, 660, 640, 0.8}, {0.20, 0.40, 440, 400, 0.8}},
       0.60},
      // Error: a short double knock.
      {"Windows XP - ошибка.wav", {{0.00, 0.15, 520, 520, 0.8}, {0.16, 0.22, 520, 500, 0.8}}, 0.40},
      // Notification: a soft rising chime.
      {"notify.wav", {{0.00, 0.25, 880, 880, 0.6}, {0.12, 0.38, 1320, 1320, 0.5}}, 0.50},
      // Exclamation: one bright note.
      {"Windows XP - восклицание.wav", {{0.00, 0.35, 740, 760, 0.7}}, 0.35},
  };
  for (const Sound& s : sounds) {
    std::string path = dir + "/" + s.name;
    if (!WriteWave(path, Render(s.notes, s.seconds))) {
      std::fprintf(stderr, "cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
