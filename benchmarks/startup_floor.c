/* The floor of starting a process: reads a file whole and writes a few bytes about it, nothing more. */
#include <stdio.h>

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: startup_floor IN OUT\n");
        return 2;
    }
    FILE* in = fopen(argv[1], "rb");
    if (!in) return 1;
    char buffer[1 << 16];
    size_t total = 0;
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, in)) > 0) total += got;
    fclose(in);
    FILE* out = fopen(argv[2], "wb");
    if (!out) return 1;
    fprintf(out, "%zu\n", total);
    return fclose(out) == 0 ? 0 : 1;
}
