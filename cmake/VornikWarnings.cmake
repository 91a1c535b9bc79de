add_library(vornik_warnings INTERFACE)
target_compile_options(vornik_warnings INTERFACE
  -Wall -Wextra -Wpedantic $<$<COMPILE_LANGUAGE:CXX>:-Wnon-virtual-dtor> -Wimplicit-fallthrough
  $<$<CXX_COMPILER_ID:GNU>:-Wshadow=local -Wno-tsan>
  # g++ 12's flow analysis at -O3 reports string concatenations and moved-from optionals of the
  # standard library as overlapping, overflowing or uninitialised (GCC bugs 105329, 105651,
  # 107138); the debug and clang builds keep these checks.
  $<$<AND:$<CXX_COMPILER_ID:GNU>,$<CONFIG:Release>>:-Wno-restrict -Wno-stringop-overflow -Wno-stringop-overread -Wno-array-bounds -Wno-maybe-uninitialized>
  $<$<BOOL:${VORNIK_WERROR}>:-Werror>)
