// The least a line-in, line-out agent can do: read a line, write a fixed
// reply, flush.  The benchmarks measure the agent against it.

#include <cstdio>
#include <cstdlib>

int main() {
  char* line = nullptr;
  size_t capacity = 0;
  while (getline(&line, &capacity, stdin) > 0) {
    std::fputs("{\"ok\":true}\n", stdout);
    std::fflush(stdout);
  }
  std::free(line);
  return 0;
}
