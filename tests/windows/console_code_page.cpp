// SPDX-License-Identifier: MIT
// Prints the output code page of the console it runs in, for the tests of what a program
// leaves behind in its console.
#include <windows.h>

#include <cstdio>

int main() {
  std::printf("%u\n", GetConsoleOutputCP());
  return 0;
}
