#pragma once
// The exceptions the library raises for internal errors and unreadable input.
// Readers catch them around a whole parse and turn them into their own messages.
#include <stdexcept>
#include <string>

namespace vexil {

class EVexilError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A checked read asked for more bytes than the stream holds.
class EReadError : public EVexilError {
 public:
  using EVexilError::EVexilError;
};

// A write to a stream or file did not happen.
class EWriteError : public EVexilError {
 public:
  using EVexilError::EVexilError;
};

// A file could not be opened or read.
class EFileOpenError : public EVexilError {
 public:
  using EVexilError::EVexilError;
};

// An index outside a list's range.
class EIndexError : public EVexilError {
 public:
  using EVexilError::EVexilError;
};

// An integer result that does not fit its type.
class EOverflowError : public EVexilError {
 public:
  using EVexilError::EVexilError;
};

// An internal consistency check failed.
class EAssertionFailed : public EVexilError {
 public:
  using EVexilError::EVexilError;
};

// The clipboard stayed busy ("Cannot set clipboard").
class EClipboardError : public EVexilError {
 public:
  using EVexilError::EVexilError;
};

// A file stream could not open, size, seek or write its file; the text ends with
// "  System error:" and the system's error code.
class EStreamError : public EVexilError {
 public:
  using EVexilError::EVexilError;
};

// A text that does not convert to the number asked for.
class EConvertError : public EVexilError {
 public:
  using EVexilError::EVexilError;
};

}  // namespace vexil
