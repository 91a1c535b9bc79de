/*
 * Implements the SDK's exception root. A Throwable carries an optional message and a cause. Its
 * text form is built from the virtual qualifiedName and the message, and what() caches that text
 * the first time it is asked for. Subclasses override only qualifiedName, and toString, simpleName
 * and what() reach the subclass name through virtual calls. describeException and isFatalError
 * inspect any exception_ptr by rethrowing it and catching it by type.
 */
#include "vornik/platform/foundation/Throwable.h"

#include <new>
#include <utility>

namespace vornik::platform {

Throwable::Throwable(std::optional<std::string> message, std::exception_ptr cause)
    : message_(std::move(message)), cause_(std::move(cause)) {}

// The cached what() text is not copied, so each object frees only the string it made itself; the
// copy builds its own when asked.
Throwable::Throwable(const Throwable& other) : message_(other.message_), cause_(other.cause_) {}

Throwable& Throwable::operator=(const Throwable& other) {
  if (this != &other) {
    message_ = other.message_;
    cause_ = other.cause_;
    // Drops the cached text, which described the old message, so the next what() rebuilds it from
    // the new one.
    delete what_.exchange(nullptr);
  }
  return *this;
}

Throwable::~Throwable() { delete what_.load(); }

std::optional<std::string> Throwable::message() const { return message_; }

std::exception_ptr Throwable::cause() const { return cause_; }

std::string Throwable::qualifiedName() const { return "vornik.platform.Throwable"; }

std::string Throwable::simpleName() const {
  const std::string name = qualifiedName();
  // "vornik.platform.Throwable" gives "Throwable"; a name without any dot is returned whole.
  const auto dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(dot + 1);
}

std::string Throwable::toString() const {
  std::string text = qualifiedName();
  if (const auto m = message()) {
    text += ": ";
    text += *m;
  }
  return text;
}

const char* Throwable::what() const noexcept {
  // The acquire load pairs with the exchange below, so a cached pointer is only seen together with
  // its complete string.
  if (const std::string* cached = what_.load(std::memory_order_acquire)) return cached->c_str();
  try {
    auto* text = new std::string(toString());
    const std::string* expected = nullptr;
    // Two threads may both build the text. The one whose exchange fails deletes its copy and
    // returns the string the other stored, so one string is kept, and the destructor frees it.
    if (!what_.compare_exchange_strong(expected, text, std::memory_order_acq_rel)) {
      delete text;
      return expected->c_str();
    }
    return text->c_str();
  } catch (...) {
    // Reached when allocation or toString throws; since what() is noexcept, it answers a fixed
    // name instead.
    return "vornik.platform.Throwable";
  }
}

std::string describeException(const std::exception_ptr& error) {
  if (!error) return "null";
  try {
    std::rethrow_exception(error);
  } catch (const Throwable& e) {
    return e.toString();
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown error";
  }
}

bool isFatalError(const std::exception_ptr& error) noexcept {
  if (!error) return false;
  try {
    std::rethrow_exception(error);
  } catch (const std::bad_alloc&) {
    return true;
  } catch (...) {
    return false;
  }
}

std::string InvalidArgumentException::qualifiedName() const {
  return "vornik.platform.InvalidArgumentException";
}

std::string IllegalStateException::qualifiedName() const {
  return "vornik.platform.IllegalStateException";
}

}  // namespace vornik::platform
