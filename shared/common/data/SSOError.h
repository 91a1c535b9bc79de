// Browser-flow failures. Not a member of the VornikError family.
#pragma once

#include <string>

#include "vornik/shared/Export.h"
#include "vornik/platform/foundation/Throwable.h"

namespace vornik::sdk::data {

/// Closed family: exactly the five cases below. `message()` is never absent; there is no cause.
class VORNIK_SDK_EXPORT SSOError : public platform::Throwable {
 public:
  class NoBrowserFound;
  class NoTokenFound;
  class NoURIFound;
  class UserCanceled;
  class UnknownError;

  ~SSOError() override;

 private:
  // Only the nested cases can construct the base: the family stays closed.
  explicit SSOError(std::string message);
};

class VORNIK_SDK_EXPORT SSOError::NoBrowserFound final : public SSOError {
 public:
  NoBrowserFound();
  std::string qualifiedName() const override;
};

class VORNIK_SDK_EXPORT SSOError::NoTokenFound final : public SSOError {
 public:
  NoTokenFound();
  std::string qualifiedName() const override;
};

class VORNIK_SDK_EXPORT SSOError::NoURIFound final : public SSOError {
 public:
  NoURIFound();
  std::string qualifiedName() const override;
};

class VORNIK_SDK_EXPORT SSOError::UserCanceled final : public SSOError {
 public:
  UserCanceled();
  std::string qualifiedName() const override;
};

class VORNIK_SDK_EXPORT SSOError::UnknownError final : public SSOError {
 public:
  explicit UnknownError(std::string message);
  std::string qualifiedName() const override;
};

}  // namespace vornik::sdk::data
