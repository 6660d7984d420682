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

struct Error {
  std::string file;  // the file concerned; empty when none is
  std::string what;  // one line, no newline

  // "FILE: WHAT", or "WHAT" when no file is concerned.
  std::string message() const { return file.empty() ? what : file + ": " + what; }
};

inline Error fail(std::string what) { return Error{{}, std::move(what)}; }
inline Error fail(std::string file, std::string what) { return Error{std::move(file), std::move(what)}; }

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
