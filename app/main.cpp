// The game program. Its options, game-folder handling and the application
// itself are still to come; until then it only says so.
#include <cstdio>

int main() {
    std::fputs("velmora-kavrel: the game program is not built yet\n", stderr);
    return 1;
}
