// Example host: what an SDK layer built on the core does at start-up.
#include <cstdio>

#include "platform/Version.h"

int main() {
  std::printf("Vornik SDK core %s\n", vornik::platform::version());
  return 0;
}
