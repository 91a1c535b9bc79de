// Symbol visibility of the SDK's shared libraries. Everything is hidden unless marked.
#pragma once

#define VORNIK_PLATFORM_EXPORT __attribute__((visibility("default")))
#define VORNIK_SDK_EXPORT __attribute__((visibility("default")))
#define VORNIK_NATIVE_EXPORT __attribute__((visibility("default")))
#define VORNIK_DFP_EXPORT __attribute__((visibility("default")))
