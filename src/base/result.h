// The one way rooms outside the player's own code (which ends on a fault,
// as the player always did) report what went wrong: a call returns a
// Result, which holds either its value or an Error. The error names the
// file it concerns, when one does, and says what happened in the words a
// user reads (flitool writes it as `flitool: FILE: WHAT`).
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace base {

// What kind of thing went wrong, which decides a program's exit status.
enum class ErrorKind {
  Failed,      // what was asked could not be done: an output not written, say
  Unreadable,  // an input could not be opened or read
  Usage,       // the command line asks for something that cannot be
  Fault,       // a fault in a file's content, in the player's words
};

// Exit statuses, one set for every command.
constexpr int STATUS_DONE = 0;
constexpr int STATUS_FAILED = 1;  // an input unreadable or an output unwritable
constexpr int STATUS_USAGE = 2;
constexpr int STATUS_FAULT = 255;

constexpr int exit_status(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::Usage:
      return STATUS_USAGE;
    case ErrorKind::Fault:
      return STATUS_FAULT;
    case ErrorKind::Failed:
    case ErrorKind::Unreadable:
      break;
  }
  return STATUS_FAILED;
}

struct Error {
  std::string file;  // the file concerned; empty when none is
  std::string what;  // one line, no newline
  ErrorKind kind = ErrorKind::Failed;

  // "FILE: WHAT", or "WHAT" when no file is concerned.
  std::string message() const { return file.empty() ? what : file + ": " + what; }
};

inline Error fail(std::string what) { return Error{{}, std::move(what)}; }
inline Error fail(std::string file, std::string what) { return Error{std::move(file), std::move(what)}; }
inline Error unreadable(std::string file, std::string what) {
  return Error{std::move(file), std::move(what), ErrorKind::Unreadable};
}
inline Error fault(std::string file, std::string what) {
  return Error{std::move(file), std::move(what), ErrorKind::Fault};
}
inline Error usage(std::string what) { return Error{{}, std::move(what), ErrorKind::Usage}; }

// The system's reason for errno `error_number`, as strerror gives it.
std::string system_reason(int error_number);

template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::move(value)) {}      // NOLINT: a value converts
  Result(Error error) : state_(std::move(error)) {}  // NOLINT: so does an error

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  const Error& error() const { return std::get<1>(state_); }

 private:
  std::variant<T, Error> state_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Error error) : error_(std::move(error)), ok_(false) {}  // NOLINT: an error converts

  bool ok() const { return ok_; }
  explicit operator bool() const { return ok_; }
  const Error& error() const { return error_; }

 private:
  Error error_;
  bool ok_ = true;
};

using Status = Result<void>;

}  // namespace base
