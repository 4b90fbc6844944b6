// The outcome of an operation that can fail: success, or a failure with the text that says why
// (UTF-8, for a log line or an operator's message) and, where the system gave one, the system's
// reason as an error code, so that a caller can say it in its own words.
//
// Success holds nothing (one null pointer: no allocation, cheap to return and to test); a failure
// holds its text and code on the heap. A Status is copied and moved like a value. It is
// [[nodiscard]]: a caller that drops one writes static_cast<void> and says why.
#pragma once

#include <memory>
#include <string>
#include <system_error>
#include <utility>

namespace velkaro {

class [[nodiscard]] Status {
 public:
  // Success.
  Status() = default;
  static Status Ok() { return Status(); }
  // A failure with its text and, when the system gave one, the system's reason. An empty text is
  // a failure all the same.
  static Status Failure(std::string message, std::error_code code = {}) {
    return Status(std::make_unique<const Failed>(Failed{std::move(message), code}));
  }

  Status(const Status& other) : failed_(other.failed_ ? std::make_unique<const Failed>(*other.failed_) : nullptr) {}
  Status& operator=(const Status& other) {
    if (this != &other) failed_ = other.failed_ ? std::make_unique<const Failed>(*other.failed_) : nullptr;
    return *this;
  }
  Status(Status&&) noexcept = default;
  Status& operator=(Status&&) noexcept = default;

  bool ok() const { return failed_ == nullptr; }
  // The failure's text; "" on success.
  const std::string& message() const { return failed_ ? failed_->message : Empty(); }
  // The system's reason; none on success and for a failure the system did not report.
  std::error_code code() const { return failed_ ? failed_->code : std::error_code(); }

 private:
  struct Failed {
    std::string message;
    std::error_code code;
  };

  explicit Status(std::unique_ptr<const Failed> failed) : failed_(std::move(failed)) {}
  static const std::string& Empty() {
    static const std::string empty;
    return empty;
  }

  std::unique_ptr<const Failed> failed_;
};

}  // namespace velkaro
