#include <gtest/gtest.h>
#include <iconv.h>

#include <QString>
#include <array>
#include <string>
#include <string_view>
#include <type_traits>

#include "support/message_recorder.h"
#include "support/scoped_drive_c.h"
#include "text/errors.h"
#include "text/text.h"
#include "widgets/application.h"
#include "widgets/errorreport.h"
#include "widgets/messagebox.h"
#include "widgets/qtext.h"
#include "winpaths/winpath.h"

using platform::Ansi;
using namespace platform::literals;

// The size counts bytes of the code page, one per character: 7 here, where the same text takes 12
// bytes in UTF-8.
TEST(Text, RussianLiteralsBecomeSingleBytes) {
  platform::Text t = Ansi("Игра в ");
  ASSERT_EQ(t.size(), 7u);
  EXPECT_EQ(static_cast<unsigned char>(t[0]), 0xC8);  // И
  EXPECT_EQ(platform::ToUtf8(t), "Игра в ");
  EXPECT_EQ(platform::ToQString(t), QStringLiteral("Игра в "));
}

// The C library's converter's reading of one byte of Windows-1251, U+FFFD where it has none.
char32_t ConverterReading(iconv_t converter, unsigned byte) {
  char in = static_cast<char>(byte);
  std::array<unsigned char, 4> out{};
  char* inp = &in;
  size_t inleft = 1;
  char* outp = reinterpret_cast<char*>(out.data());
  size_t outleft = out.size();
  char32_t cp = U'\uFFFD';
  if (iconv(converter, &inp, &inleft, &outp, &outleft) != static_cast<size_t>(-1) && outleft == 0) {
    cp = char32_t{out[0]} | char32_t{out[1]} << 8 | char32_t{out[2]} << 16 | char32_t{out[3]} << 24;
  }
  iconv(converter, nullptr, nullptr, nullptr, nullptr);
  return cp;
}

// The code page's table in the header (which literals are converted by when the program is
// compiled, and texts when it runs) must be Windows-1251 itself, byte for byte, as the C
// library's converter reads it; and every character it has converts back to its byte.
TEST(Text, CodePageIsTheConvertersWindows1251) {
  const iconv_t converter = iconv_open("UTF-32LE", "WINDOWS-1251");
  ASSERT_NE(converter, reinterpret_cast<iconv_t>(-1));
  for (unsigned byte = 0; byte < 0x100; ++byte) {
    const char32_t expected = ConverterReading(converter, byte);
    EXPECT_EQ(platform::AnsiToUnicode(static_cast<unsigned char>(byte)), expected)
        << "byte " << byte;
    if (byte >= 0x80) {
      EXPECT_EQ(platform::detail::kUpperHalf[byte - 0x80], expected == U'\uFFFD' ? 0 : expected)
          << "byte " << byte;
    }
    if (expected != U'\uFFFD') {
      bool ok = false;
      const platform::Text back =
          platform::FromQString(QString(QChar(static_cast<char16_t>(expected))), &ok);
      EXPECT_TRUE(ok) << "byte " << byte;
      EXPECT_EQ(back, platform::Text(std::string(1, static_cast<char>(byte)))) << "byte " << byte;
    }
  }
  iconv_close(converter);
  EXPECT_EQ("Ёё № «Игра» — ґ€‰"_ansi, Ansi("Ёё № «Игра» — ґ€‰"));
  EXPECT_EQ("Иван: "_ansi + "x"_ansi, Ansi("Иван: x"));
  EXPECT_EQ(""_ansi, platform::Text());
}

// A concept turns "does this expression compile" into a bool, so the absence of an operator can be
// asserted; writing the forbidden expression itself would break the build.
template <class A, class B>
concept Addable = requires(A a, B b) {
  a + b;
};
// The left operand is a reference because += needs something it can modify.
template <class A, class B>
concept Appendable = requires(A& a, B b) {
  a += b;
};
template <class A, class B>
concept Comparable = requires(A a, B b) {
  a == b;
};

// A program text and a UTF-8 string never meet by accident: every way across is a named
// conversion (Ansi, ToUtf8, "..."_ansi) or the explicit constructor from bytes.
TEST(Text, DoesNotMixWithUtf8Strings) {
  using platform::Text;
  static_assert(!std::is_convertible_v<std::string, Text>);
  static_assert(!std::is_convertible_v<const char*, Text>);
  // Stricter than the convertible checks above, as it rules out explicit construction too. There
  // is no such line for std::string, from which a Text may be built explicitly.
  static_assert(!std::is_constructible_v<Text, const char*>);
  static_assert(!std::is_convertible_v<Text, std::string>);
  static_assert(!std::is_convertible_v<Text, std::string_view>);
  static_assert(!std::is_constructible_v<std::string, Text>);
  static_assert(!std::is_assignable_v<Text&, std::string>);
  static_assert(!std::is_assignable_v<Text&, const char*>);
  static_assert(!std::is_assignable_v<std::string&, Text>);
  static_assert(!Addable<Text, std::string> && !Addable<std::string, Text>);
  static_assert(!Addable<Text, const char*> && !Addable<const char*, Text>);
  static_assert(!Appendable<Text, std::string> && !Appendable<std::string, Text>);
  static_assert(!Appendable<Text, const char*>);
  // Only one order is checked, since C++20 also tries == with its operands swapped; + has no such
  // rule and is checked both ways.
  static_assert(!Comparable<Text, std::string> && !Comparable<Text, const char*>);
  // Texts among themselves, and single bytes, work as strings do.
  static_assert(Addable<Text, Text> && Addable<Text, char> && Comparable<Text, Text>);
  EXPECT_EQ("Игра в "_ansi + '1' + "5"_ansi, Ansi("Игра в 15"));
}

// The two conversions refuse differently: Ansi throws, while FromQString drops the character,
// keeps the rest and clears ok. Starting ok at true proves that the call wrote it.
TEST(Text, CharactersOutsideTheCodePageAreRefused) {
  EXPECT_THROW(Ansi("日本"), std::invalid_argument);
  bool ok = true;
  EXPECT_EQ(platform::FromQString(QStringLiteral("aЖ日b"), &ok), Ansi("aЖb"));
  EXPECT_FALSE(ok);
  EXPECT_FALSE(platform::IsAnsiChar(QChar(0x65E5)));
  EXPECT_TRUE(platform::IsAnsiChar(QChar(0x0416)));
}

// Indexing picks whole letters because each takes one byte. Characters without case, such as '1',
// come back unchanged.
TEST(Text, CaseMappingCoversCyrillic) {
  platform::Text t = Ansi("иВАН");
  EXPECT_EQ(platform::AnsiUpper(t[0]), Ansi("И")[0]);
  EXPECT_EQ(platform::AnsiLower(t[1]), Ansi("в")[0]);
  EXPECT_EQ(platform::AnsiUpper('1'), '1');
}

// The code page's own case table gives, for every byte, what Unicode's simple case mapping
// gives where the other case is in the code page too, and leaves the byte alone elsewhere
// (the micro sign's capital, Greek mu, is not).
TEST(Text, CaseMappingOfEveryByteIsUnicodes) {
  for (unsigned b = 0; b < 256; ++b) {
    const char byte = static_cast<char>(b);
    const QChar c(static_cast<char16_t>(platform::AnsiToUnicode(static_cast<unsigned char>(b))));
    for (const auto& [mapped, name] :
         {std::pair{c.toUpper(), "upper"}, std::pair{c.toLower(), "lower"}}) {
      char expected = byte;
      if (!platform::UnicodeToAnsi(mapped.unicode(), &expected)) expected = byte;
      const char got = name[0] == 'u' ? platform::AnsiUpper(byte) : platform::AnsiLower(byte);
      EXPECT_EQ(static_cast<unsigned char>(got), static_cast<unsigned char>(expected))
          << name << " of byte " << b;
    }
  }
}

// Both two-character pairs, \n\r and \r\n, count as one break, as do a lone \r and a lone \n: four
// breaks go in and four \n come out.
TEST(Text, DisplayLinesTurnsEveryBreakIntoOne) {
  EXPECT_EQ(platform::DisplayLines("a\n\rb\rc\r\nd\ne"_ansi), QStringLiteral("a\nb\nc\nd\ne"));
}

// The full stop is added only when the message lacks one, so "Ends." stays as it is. The recorder
// must exist before Guarded runs, as it collects the messages shown for the caught errors.
TEST(ErrorReport, AppendsFullStopAndUsesTitle) {
  testsupport::MessageRecorder rec;
  platform::Guarded([] { throw platform::EFOpenError("Cannot open file x"_ansi); });
  platform::Guarded([] { throw platform::EFOpenError("Ends."_ansi); });
  ASSERT_EQ(rec.calls.size(), 2u);
  EXPECT_EQ(rec.calls[0].text, "Cannot open file x."_ansi);
  EXPECT_EQ(rec.calls[0].type, platform::MB_OK | platform::MB_ICONSTOP);
  EXPECT_EQ(rec.calls[1].text, "Ends."_ansi);
}

TEST(WinPath, DrivesMapLikeWine) {
  testsupport::ScopedDriveC drive_c("/opt/game/drive_c");
  EXPECT_EQ(platform::ToHostPath("Z:\\home\\ann\\game"_ansi), "/home/ann/game");
  EXPECT_EQ(platform::ToHostPath("C:\\WINDOWS\\Media\\notify.wav"_ansi),
            "/opt/game/drive_c/WINDOWS/Media/notify.wav");
  // A drive without a mapping gives nullopt, not a guessed path.
  EXPECT_EQ(platform::ToHostPath("Q:\\x"_ansi), std::nullopt);
  EXPECT_EQ(platform::ToWindowsPath("/home/ann/game"), "Z:\\home\\ann\\game"_ansi);
  // This path could also be written under Z:, which stands for the host's root, but a folder
  // inside drive C takes the C: form.
  EXPECT_EQ(platform::ToWindowsPath("/opt/game/drive_c/WINDOWS"), "C:\\WINDOWS"_ansi);
  EXPECT_EQ(platform::ToWindowsPath("/home/日本"), std::nullopt);
  // A backslash is legal in a host file name but would read as a separator in a Windows path, so
  // such a name has no Windows form. Neither has the one above, whose characters the code page
  // lacks.
  EXPECT_EQ(platform::ToWindowsPath("/home/a\\b"), std::nullopt);
  EXPECT_EQ(platform::ToHostPath(Ansi("Z:\\tmp\\Игра в -1.txt")), "/tmp/Игра в -1.txt");
}
