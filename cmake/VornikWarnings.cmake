add_library(vornik_warnings INTERFACE)
target_compile_options(vornik_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wnon-virtual-dtor -Wimplicit-fallthrough
  $<$<CXX_COMPILER_ID:GNU>:-Wshadow=local -Wno-tsan>
  $<$<BOOL:${VORNIK_WERROR}>:-Werror>)
