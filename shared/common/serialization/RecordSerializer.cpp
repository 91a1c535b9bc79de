/*
 * Runs the non-template core of the record serializers. encodeRecord walks the field table in
 * order and decides, key by key, whether to write the value, a null or nothing. decodeRecord first
 * requires an object and checks for unknown keys. It then reads each key into the slot at the same
 * index, which the caller must pair with fields[i], applying defaults, absence and coercion
 * through the FieldCodec virtuals. Absent required keys are collected and raised together after
 * every present value has been read.
 */
#include "vornik/shared/common/serialization/RecordSerializer.h"

#include <string>
#include <vector>

#include "vornik/shared/common/serialization/Json.h"
#include "vornik/shared/common/serialization/SerializationException.h"

namespace vornik::sdk::serialization::detail {
namespace {

void rejectUnknownKeys(const JsonElement& element, std::string_view serialName,
                       std::span<const FieldCodec* const> fields) {
  // Keys are checked in the element's own order, so the error names the first unknown key found
  // there.
  for (const auto& [key, value] : element.items()) {
    bool known = false;
    for (const FieldCodec* field : fields) known = known || field->key() == key;
    if (!known) {
      throw JsonDecodingException("Encountered an unknown key '" + key + "' for type with serial name '" +
                                  std::string(serialName) +
                                  "'; set ignoreUnknownKeys in the Json settings to skip such keys");
    }
  }
}

// Reads one present value, or gives the default or absence where the settings and the kind say so.
void read(const FieldCodec& field, const JsonElement& value, const Json& json, void* slot) {
  switch (field.kind()) {
    case FieldKind::kRequired:
      // A required key hands even a null to the member's serializer, which rejects it unless its
      // type accepts null.
      break;
    case FieldKind::kOptional:
      // Without coercion, a null under an optional key reaches the serializer and usually fails.
      // With coercion, a null or an enum name matching no entry gives the default.
      if (json.coerceInputValues && (value.is_null() || field.coercesToDefault(value, json))) {
        field.setDefault(slot);
        return;
      }
      break;
    case FieldKind::kNullable:
      // For a nullable key, null means absent whatever the settings; only after this check can
      // coercion apply.
      if (value.is_null()) {
        field.setAbsent(slot);
        return;
      }
      if (json.coerceInputValues && field.coercesToDefault(value, json)) {
        field.setDefault(slot);
        return;
      }
      break;
  }
  try {
    field.decode(value, json, slot);
  } catch (const JsonDecodingException& error) {
    // Adds this key in front of the inner path. For example, an inner "$.actions" becomes
    // "$.permissions.actions" one level out. MissingFieldException is not caught here and carries
    // no path.
    throw error.insideKey(field.key());
  }
}

}  // namespace

JsonElement encodeRecord(const void* record, const Json& json, std::span<const FieldCodec* const> fields) {
  // A null shared_ptr record is written as JSON null, not as an empty object.
  if (record == nullptr) return nullptr;
  JsonElement object = JsonElement::object();
  for (const FieldCodec* field : fields) {
    // Required keys are always written. For example, a nullable key with the default default,
    // currently absent, is skipped here whenever encodeDefaults is off, so explicitNulls only
    // matters when encodeDefaults is on.
    if (field->kind() != FieldKind::kRequired && !json.encodeDefaults && field->isDefault(record)) continue;
    if (field->kind() == FieldKind::kNullable && field->isAbsent(record)) {
      if (json.explicitNulls) object[std::string(field->key())] = nullptr;
      continue;
    }
    object[std::string(field->key())] = field->encode(record, json);
  }
  return object;
}

void decodeRecord(const JsonElement& element, const Json& json, std::string_view serialName,
                  std::span<const FieldCodec* const> fields, std::span<void* const> slots) {
  if (!element.is_object()) {
    throw JsonDecodingException("Expected a JSON object for type with serial name '" + std::string(serialName) +
                                "', but found " + element.type_name());
  }
  // The unknown-key check comes before any value is read, so an unknown key is reported ahead of
  // bad values and missing keys.
  if (!json.ignoreUnknownKeys) rejectUnknownKeys(element, serialName, fields);
  std::vector<std::string> missing;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const FieldCodec& field = *fields[i];
    const auto found = element.find(field.key());
    if (found != element.end()) {
      read(field, *found, json, slots[i]);
    } else if (field.kind() == FieldKind::kRequired) {
      missing.emplace_back(field.key());
    } else {
      // An absent optional key gets its default; an absent nullable key with no default given ends
      // up absent.
      field.setDefault(slots[i]);
    }
  }
  // Raised only after every present value has decoded, so a bad present value is reported ahead of
  // missing keys.
  if (!missing.empty()) throw MissingFieldException(std::move(missing), std::string(serialName));
}

}  // namespace vornik::sdk::serialization::detail
