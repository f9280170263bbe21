/* A C program whose own globals bear the names the player's records have inside the library: linked
 * against the static archive, it keeps them, and the song renders as it does anywhere else.
 * Usage: own_names IN.xm OUT.raw SECONDS */
#include <quarn/xm.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

int channels = 2;
int voices[4] = {1, 2, 3, 4};
int emptySample = 7;
double playbackControls = 0.5;
int rampFrames = 9;

int main(int argc, char** argv) {
    if (argc != 4) return 2;
    quarn_xm* song = NULL;
    char reason[QUARN_XM_REASON_SIZE];
    if (quarn_xm_load_file(argv[1], &song, reason, sizeof reason) != QUARN_XM_OK) {
        fprintf(stderr, "%s\n", reason);
        return 1;
    }
    const size_t frames = (size_t)atoi(argv[3]) * QUARN_XM_RATE;
    int16_t* pcm = malloc(frames * QUARN_XM_CHANNELS * sizeof *pcm);
    FILE* out = fopen(argv[2], "wb");
    if (!pcm || !out || quarn_xm_read(song, pcm, frames) != frames) return 1;
    fwrite(pcm, sizeof *pcm, frames * QUARN_XM_CHANNELS, out);
    fclose(out);
    free(pcm);
    quarn_xm_free(song);
    const int kept = channels == 2 && voices[0] == 1 && voices[3] == 4 && emptySample == 7 &&
                     playbackControls == 0.5 && rampFrames == 9;
    if (!kept) fprintf(stderr, "the library wrote into the program's own globals\n");
    return kept ? 0 : 1;
}
