#include <cstdio>

int main() {
    std::fputs("qel-vantry: the command line is not built yet\n", stderr);
    return 1;
}
