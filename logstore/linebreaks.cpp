#include "logstore/internal/linebreaks.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace platform {
namespace {

// The scans below take sixteen bytes at a time with SSE2 (every x86-64 processor has it),
// and byte by byte elsewhere: bench_gamelog's mend of a 100 MB log took 1.8 times as long in
// memory byte by byte, 1.4 times on the disk.

// Whether some byte of text[1..n] breaks the rule "a CR exactly before every LF and an LF
// exactly after every CR"; text[0] is the byte before the range. Pairs are compared
// sixteen at a time without branching, as fast as memory is read.
bool BreakRuleBroken(const char* text, std::size_t n) {
  std::size_t i = 1;
  bool broken = false;
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  __m128i diff = _mm_setzero_si128();
  for (; i + 16 <= n + 1; i += 16) {
    __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i - 1));
    __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
    diff = _mm_or_si128(diff, _mm_xor_si128(_mm_cmpeq_epi8(before, cr), _mm_cmpeq_epi8(here, lf)));
  }
  broken = _mm_movemask_epi8(diff) != 0;
#endif
  for (; i <= n; ++i) broken = broken || ((text[i - 1] == '\r') != (text[i] == '\n'));
  return broken;
}

}  // namespace

std::size_t NextBreak(const char* in, std::size_t i, std::size_t n) {
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  for (; i + 16 <= n; i += 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
    int mask = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf)));
    if (mask != 0) return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
  }
#endif
  while (i < n && in[i] != '\r' && in[i] != '\n') ++i;
  return i;
}

std::ptrdiff_t FindStrayBreak(char before, const char* text, std::size_t n) {
  if (n == 0) return 0;
  if ((before == '\r') != (text[0] == '\n')) return before == '\r' ? -1 : 0;
  if (!BreakRuleBroken(text, n - 1)) return static_cast<std::ptrdiff_t>(n);
  std::size_t i = 1;
  while ((text[i - 1] == '\r') == (text[i] == '\n')) ++i;
  // A CR without its LF: from the CR; an LF without its CR: from the LF.
  return static_cast<std::ptrdiff_t>(text[i - 1] == '\r' ? i - 1 : i);
}

// The one reading of the rule over pieces: each run of text between breaks goes to
// sink.Text, each break (CR LF, a lone CR, a lone LF) to sink.Break as the CR LF it becomes.
// A CR is a break at once; an LF right after it, in this piece or the next, is its pair.
template <class Sink>
void BreakNormaliser::FeedTo(const char* in, std::size_t n, Sink& sink) {
  std::size_t i = 0;
  if (n > 0) {
    last_ = in[n - 1];
    fed_ = true;
  }
  while (i < n) {
    if (after_cr_ && in[i] == '\n') ++i;  // the LF of a CR LF already written
    after_cr_ = false;
    std::size_t j = NextBreak(in, i, n);
    sink.Text(in + i, j - i);
    if (j == n) break;
    sink.Break();
    after_cr_ = in[j] == '\r';
    i = j + 1;
  }
}

void BreakNormaliser::Feed(const char* in, std::size_t n, std::string& out) {
  struct Appended {
    std::string& out;
    void Text(const char* text, std::size_t size) { out.append(text, size); }
    void Break() { out += "\r\n"; }
  } sink{out};
  FeedTo(in, n, sink);
}

void BreakNormaliser::Finish(std::string& out) const {
  if (Unended()) out += "\r\n";
}

void GrowthCounter::Feed(const char* in, std::size_t n) {
  struct Counted {
    std::uint64_t& size;
    void Text(const char*, std::size_t text) { size += text; }
    void Break() { size += 2; }
  } sink{out_};
  in_ += n;
  normaliser_.FeedTo(in, n, sink);
}

std::uint64_t GrowthCounter::Finish() const { return out_ + (normaliser_.Unended() ? 2 : 0) - in_; }

}  // namespace platform
