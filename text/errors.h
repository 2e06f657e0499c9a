// Errors that the platform raises and the application's general error report shows.
#pragma once

#include <exception>

#include "text/text.h"

namespace platform {

// Base of every platform error; the message is a program text (Windows-1251).
class Exception : public std::exception {
 public:
  explicit Exception(Text message) : message_(std::move(message)) {}
  const Text& Message() const noexcept { return message_; }
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  Text message_;
};

// A file could not be opened for reading: "Cannot open file %s".
class EFOpenError : public Exception {
 public:
  using Exception::Exception;
};

// A file could not be created or rewritten: "Cannot create file %s".
class EFCreateError : public Exception {
 public:
  using Exception::Exception;
};

// A text is not a valid integer: "'%s' is not a valid integer value".
class EConvertError : public Exception {
 public:
  using Exception::Exception;
};

// The multimedia device could not open a file; the text is the multimedia layer's.
class EMCIDeviceError : public Exception {
 public:
  using Exception::Exception;
};

}  // namespace platform
