#include "logstore/internal/linebreaks.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace platform {
namespace {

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

void BreakNormaliser::Feed(const char* in, std::size_t n, std::string& out) {
  std::size_t i = 0;
  if (n > 0) {
    last_ = in[n - 1];
    fed_ = true;
  }
  while (i < n) {
    if (after_cr_ && in[i] == '\n') ++i;  // the LF of a CR LF already written
    after_cr_ = false;
    std::size_t j = NextBreak(in, i, n);
    out.append(in + i, j - i);
    if (j == n) break;
    out += "\r\n";
    after_cr_ = in[j] == '\r';
    i = j + 1;
  }
}

void BreakNormaliser::Finish(std::string& out) const {
  if (fed_ && last_ != '\r' && last_ != '\n') out += "\r\n";
}

void GrowthCounter::Feed(const char* in, std::size_t n) {
  if (n == 0) return;
  std::size_t i = 0;
  if (pending_cr_) {
    pending_cr_ = false;
    if (in[0] == '\n') {
      i = 1;  // the CR LF pair: no growth
    } else {
      ++growth_;
    }
  } else if (after_cr_ && in[0] == '\n') {
    i = 1;
  }
  after_cr_ = false;
  last_ = in[n - 1];
  fed_ = true;
  while (i < n) {
    std::size_t j = NextBreak(in, i, n);
    if (j == n) break;
    if (in[j] == '\n') {
      ++growth_;  // an LF whose CR was not just before it
      i = j + 1;
    } else if (j + 1 == n) {
      pending_cr_ = true;
      break;
    } else if (in[j + 1] == '\n') {
      i = j + 2;
    } else {
      ++growth_;
      i = j + 1;
    }
  }
}

std::uint64_t GrowthCounter::Finish() const {
  if (pending_cr_) return growth_ + 1;
  if (fed_ && last_ != '\r' && last_ != '\n') return growth_ + 2;
  return growth_;
}

}  // namespace platform
