#include "vornik/shared/common/serialization/VornikAPIErrorSerializer.h"

#include <array>
#include <utility>

#include "vornik/shared/common/serialization/BuiltinSerializers.h"
#include "vornik/shared/common/serialization/ObjectCodec.h"

namespace vornik::sdk::serialization {
namespace {

using data::ErrorDetail;

constexpr std::string_view kStatusCode = "status_code";
constexpr std::string_view kRequestId = "request_id";
constexpr std::string_view kErrorMessage = "error_message";
constexpr std::string_view kErrorType = "error_type";
constexpr std::string_view kErrorUrl = "error_url";
constexpr std::string_view kDetails = "additionalErrorDetails";
constexpr std::array<std::string_view, 6> kKeys = {kStatusCode, kRequestId, kErrorMessage,
                                                   kErrorType,  kErrorUrl,  kDetails};

constexpr std::string_view kFirst = "first";
constexpr std::string_view kSecond = "second";
constexpr std::array<std::string_view, 2> kPairKeys = {kFirst, kSecond};

// A detail as the pair object {"first": name, "second": value}.
class ErrorDetailSerializer final : public Serializer<ErrorDetail> {
 public:
  std::string_view serialName() const override { return "Pair"; }

  JsonElement encode(const ErrorDetail& value, const Json& json) const override {
    ObjectWriter out(json);
    out.required(kFirst, StringSerializer::instance(), value.first);
    out.required(kSecond, StringSerializer::instance(), value.second);
    return std::move(out).finish();
  }

  ErrorDetail decode(const JsonElement& element, const Json& json) const override {
    ObjectReader in(element, json, serialName(), kPairKeys);
    auto first = in.required(kFirst, StringSerializer::instance());
    auto second = in.required(kSecond, StringSerializer::instance());
    in.finish();
    return {std::move(*first), std::move(*second)};
  }
};

const ListSerializer<ErrorDetail>& detailList() {
  static const auto* const pair = new ErrorDetailSerializer();
  static const auto* const serializer = new ListSerializer<ErrorDetail>(*pair);
  return *serializer;
}

}  // namespace

const VornikAPIErrorSerializer& VornikAPIErrorSerializer::instance() {
  static const auto* const serializer = new VornikAPIErrorSerializer();
  return *serializer;
}

JsonElement VornikAPIErrorSerializer::encode(const data::VornikAPIError& value, const Json& json) const {
  const auto& strings = StringSerializer::instance();
  ObjectWriter out(json);
  out.required(kStatusCode, Int32Serializer::instance(), value.statusCode());
  out.required(kRequestId, strings, value.requestId());
  out.required(kErrorMessage, strings, value.errorMessage());
  out.required(kErrorType, strings, value.errorType());
  out.required(kErrorUrl, strings, value.errorUrl());
  const auto details = value.additionalErrorDetails();
  out.optional(kDetails, detailList(), details, details == value.defaultErrorDetails());
  return std::move(out).finish();
}

data::VornikAPIError VornikAPIErrorSerializer::decode(const JsonElement& element, const Json& json) const {
  const auto& strings = StringSerializer::instance();
  ObjectReader in(element, json, serialName(), kKeys);
  const auto statusCode = in.required(kStatusCode, Int32Serializer::instance());
  auto requestId = in.required(kRequestId, strings);
  auto errorMessage = in.required(kErrorMessage, strings);
  auto errorType = in.required(kErrorType, strings);
  auto errorUrl = in.required(kErrorUrl, strings);
  auto details = in.optional(kDetails, detailList(), std::vector<ErrorDetail>());
  in.finish();
  // Absent details (or a null that the settings coerce; otherwise it has failed above) are
  // derived from the four text fields.
  const auto given = element.find(kDetails);
  const bool derived = given == element.end() || given->is_null();
  if (derived) {
    return data::VornikAPIError(*statusCode, std::move(*requestId), std::move(*errorMessage), std::move(*errorType),
                                std::move(*errorUrl));
  }
  return data::VornikAPIError(*statusCode, std::move(*requestId), std::move(*errorMessage), std::move(*errorType),
                              std::move(*errorUrl), std::move(details));
}

}  // namespace vornik::sdk::serialization
