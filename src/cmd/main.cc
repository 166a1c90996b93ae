#include <cstdio>

int main() {
  std::puts("oxt is a command line tool controlling the oxt jobs");
  return 0;
}
