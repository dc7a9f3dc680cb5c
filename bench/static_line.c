/* SPDX-License-Identifier: MIT */
/* The least a program costs to start: linked statically, it writes one line and ends. */
#include <stdio.h>

int main(void) {
  puts("a line");
  return 0;
}
