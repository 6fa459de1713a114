// The launcher program; its window comes later.
#include <cstdio>

int main() {
    std::fputs("launcher: not built yet\n", stderr);
    return 1;
}
