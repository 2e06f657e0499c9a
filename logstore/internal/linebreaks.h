// Line breaks of the game log, as pure functions on buffers: finding the first break that
// is not CR LF, and turning every break (CR LF, a lone CR, a lone LF) into CR LF.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

// The position of the first CR or LF in in[i, n), or n.
std::size_t NextBreak(const char* in, std::size_t i, std::size_t n);

// Where the first stray break of text[0, n) starts, or n when there is none: a CR not
// followed by an LF (the CR), or an LF not preceded by a CR (the LF). `before` is the byte
// before text (any byte but a CR at the start of a file); -1 when that byte is a CR without
// its LF. A CR that is the last byte of text is judged with the piece that follows it, not
// here.
std::ptrdiff_t FindStrayBreak(char before, const char* text, std::size_t n);

// Turns every break into CR LF, over a text fed in pieces.
class BreakNormaliser {
 public:
  // `before` is the byte that came before the first piece, when the text is the tail of a
  // longer one (an LF right after a CR is then not a break of its own).
  explicit BreakNormaliser(char before = 0) : after_cr_(before == '\r') {}
  void Feed(const char* in, std::size_t n, std::string& out);
  // A last line without a break gets one.
  void Finish(std::string& out) const;

 private:
  friend class GrowthCounter;
  template <class Sink>
  void FeedTo(const char* in, std::size_t n, Sink& sink);
  // Whether the text fed so far ends in a line without a break.
  bool Unended() const { return fed_ && last_ != '\r' && last_ != '\n'; }

  bool after_cr_ = false;
  bool fed_ = false;  // any byte at all, a zero byte too
  char last_ = 0;
};

// How many bytes longer a text fed in pieces gets when BreakNormaliser turns it to CR LF
// (one for each lone CR or LF, two for a last line without a break), counted by the
// normaliser's own reading of the rule without keeping the text.
class GrowthCounter {
 public:
  explicit GrowthCounter(char before = 0) : normaliser_(before) {}
  void Feed(const char* in, std::size_t n);
  std::uint64_t Finish() const;

 private:
  BreakNormaliser normaliser_;
  std::uint64_t in_ = 0;   // bytes fed
  std::uint64_t out_ = 0;  // bytes the normaliser would have written for them
};

}  // namespace platform
