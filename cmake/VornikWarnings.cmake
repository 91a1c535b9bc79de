add_library(vornik_warnings INTERFACE)
target_compile_options(vornik_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow=local -Wnon-virtual-dtor -Wimplicit-fallthrough
  $<$<CXX_COMPILER_ID:GNU>:-Wno-tsan>
  $<$<BOOL:${VORNIK_WERROR}>:-Werror>)
