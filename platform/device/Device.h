// The current device: its system, its name and the identifiers an application may read.
#pragma once

#include <optional>
#include <string>

#include "vornik/platform/Export.h"

namespace vornik::platform::device {

/// The operating system's name, "Linux" here (uname). Thread-safe.
VORNIK_PLATFORM_EXPORT std::string systemName();

/// The operating system's version: the kernel release, such as "6.1.0-18-amd64" (uname).
/// Thread-safe.
VORNIK_PLATFORM_EXPORT std::string systemVersion();

/// The device's name: the host name (uname). Thread-safe.
VORNIK_PLATFORM_EXPORT std::string deviceName();

/// The device's model as its maker names it: the product name of the firmware's system table
/// (/sys/class/dmi/id/product_name, first line, at most 256 bytes), or, where there is none (virtual
/// machines without tables, boards without firmware tables), the hardware type (uname, "x86_64").
/// Never empty. Thread-safe.
VORNIK_PLATFORM_EXPORT std::string model();

/// The identifier for vendor: a random version-4 UUID (36 lower-case characters), made on first
/// use and kept in `<application container>/Library/IdentifierForVendor/<vendor>`, so that every
/// later call, in this process or another, answers the same text. The vendor is the bundle
/// identifier without its last component ("com.example" for "com.example.app"; a one-component
/// identifier is its own vendor); without a bundle identifier, the application container's folder
/// name. A stored file that does not hold a UUID is replaced by a new one. Nothing when the vendor
/// is not a safe file name or the file can be neither read nor written. Thread-safe, and safe
/// between processes: two first uses at once agree on one identifier. Throws
/// IllegalStateException when a new identifier is needed and the secure random source fails.
VORNIK_PLATFORM_EXPORT std::optional<std::string> identifierForVendor();

/// The advertising identifier: all zeros, "00000000-0000-0000-0000-000000000000", as on a device
/// that limits ad tracking. Thread-safe.
VORNIK_PLATFORM_EXPORT std::string advertisingIdentifier();

/// The UUID text of the signed-in cloud account's identity token. Linux has no such account:
/// always nothing.
VORNIK_PLATFORM_EXPORT std::optional<std::string> ubiquityIdentityToken();

}  // namespace vornik::platform::device
