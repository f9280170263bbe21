/* Renders an XM module to a 16-bit stereo WAV file with libquarn-xm.
 * Build: cc render_wav.c $(pkg-config --cflags --libs quarn-xm) -o render_wav
 * Usage: render_wav IN.xm OUT.wav (the song once through) */
#include <quarn/xm.h>
#include <stdio.h>

static void put_le(FILE* out, uint32_t value, int bytes) { /* little-endian on any host */
    for (int i = 0; i < bytes; ++i) fputc((int)(value >> (8 * i) & 0xFF), out);
}

static void put_header(FILE* out, uint32_t data_bytes) { /* the 44-byte PCM WAV header */
    fputs("RIFF", out);
    put_le(out, 36 + data_bytes, 4);
    fputs("WAVEfmt ", out);
    put_le(out, 16, 4); /* format chunk size */
    put_le(out, 1, 2);  /* PCM */
    put_le(out, QUARN_XM_CHANNELS, 2);
    put_le(out, QUARN_XM_RATE, 4);
    put_le(out, QUARN_XM_RATE * 4, 4); /* bytes per second */
    put_le(out, 4, 2);                 /* bytes per frame */
    put_le(out, 16, 2);                /* bits per value */
    fputs("data", out);
    put_le(out, data_bytes, 4);
}

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: %s IN.xm OUT.wav\n", argv[0]);
        return 2;
    }
    char reason[QUARN_XM_REASON_SIZE];
    quarn_xm* song = NULL;
    if (quarn_xm_load_file(argv[1], &song, reason, sizeof reason) != QUARN_XM_OK) {
        fprintf(stderr, "%s: %s\n", argv[1], reason);
        return 1;
    }
    FILE* out = fopen(argv[2], "wb");
    if (!out) {
        perror(argv[2]);
        quarn_xm_free(song);
        return 1;
    }
    const int64_t frames = quarn_xm_duration_frames(song);
    put_header(out, (uint32_t)frames * 4);
    int16_t pcm[2 * 4096];
    for (int64_t done = 0; done < frames; done += 4096) {
        const size_t n = frames - done < 4096 ? (size_t)(frames - done) : 4096;
        quarn_xm_render(song, pcm, n);
        for (size_t i = 0; i < 2 * n; ++i) put_le(out, (uint16_t)pcm[i], 2);
    }
    quarn_xm_free(song);
    if (fclose(out) != 0) {
        perror(argv[2]);
        return 1;
    }
    printf("%s: %lld frames\n", argv[2], (long long)frames);
    return 0;
}
