/* Plays XM modules one after another through SDL with no gap between them: while one song plays, the
 * next is loaded, and the audio callback goes straight on into it within the same buffer.
 * Build: cc gapless_sdl.c $(pkg-config --cflags --libs quarn-xm sdl2) -o gapless_sdl
 * Usage: gapless_sdl SONG.xm... (each once through) */
#include <SDL.h>
#include <quarn/xm.h>
#include <stdio.h>

enum { BufferFrames = 1024 };

typedef struct Playlist {
    quarn_xm* playing;  /* read by the audio callback only */
    quarn_xm* next;     /* handed over by the main thread, taken by the callback */
    quarn_xm* finished; /* handed back by the callback, freed by the main thread */
    SDL_atomic_t ended; /* the callback found no next song */
} Playlist;

static void SDLCALL fill(void* user, Uint8* stream, int bytes) {
    Playlist* list = user;
    int16_t* out = (int16_t*)stream;
    size_t wanted = (size_t)bytes / (QUARN_XM_CHANNELS * sizeof(int16_t));
    while (wanted > 0) {
        size_t got = list->playing ? quarn_xm_read(list->playing, out, wanted) : 0;
        out += got * QUARN_XM_CHANNELS;
        wanted -= got;
        if (wanted == 0) break;
        /* The song ended inside this buffer: the next one goes on from the very next frame. */
        if (list->next == NULL) {
            SDL_memset(out, 0, wanted * QUARN_XM_CHANNELS * sizeof(int16_t));
            SDL_AtomicSet(&list->ended, 1);
            return;
        }
        quarn_xm_free(list->finished); /* only when the main thread has not come round to it yet */
        list->finished = list->playing;
        list->playing = list->next;
        list->next = NULL;
    }
}

static quarn_xm* load(const char* path) {
    quarn_xm* song = NULL;
    char reason[QUARN_XM_REASON_SIZE];
    if (quarn_xm_load_file(path, &song, reason, sizeof reason) != QUARN_XM_OK)
        fprintf(stderr, "gapless_sdl: %s: %s\n", path, reason);
    return song;
}

int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: %s SONG.xm...\n", argv[0]);
        return 2;
    }
    if (SDL_Init(SDL_INIT_AUDIO) != 0) {
        fprintf(stderr, "gapless_sdl: no audio: %s\n", SDL_GetError());
        return 1;
    }
    Playlist list = {load(argv[1]), NULL, NULL, {0}};
    SDL_AudioSpec want = {0};
    want.freq = QUARN_XM_RATE;
    want.format = AUDIO_S16SYS;
    want.channels = QUARN_XM_CHANNELS;
    want.samples = BufferFrames;
    want.callback = fill;
    want.userdata = &list;
    SDL_AudioDeviceID device = list.playing ? SDL_OpenAudioDevice(NULL, 0, &want, NULL, 0) : 0;
    if (device == 0) {
        if (list.playing) fprintf(stderr, "gapless_sdl: cannot open audio: %s\n", SDL_GetError());
        quarn_xm_free(list.playing);
        SDL_Quit();
        return 1;
    }
    printf("playing %s\n", argv[1]);
    SDL_PauseAudioDevice(device, 0);
    for (int i = 2; i <= argc; ++i) {
        quarn_xm* next = i < argc ? load(argv[i]) : NULL; /* loaded while the one before plays */
        if (i < argc && next == NULL) continue;
        for (;;) { /* wait until the callback has room for it, freeing what it has finished with */
            SDL_LockAudioDevice(device);
            quarn_xm* finished = list.finished;
            list.finished = NULL;
            const int room = list.next == NULL;
            if (room && next) list.next = next;
            SDL_UnlockAudioDevice(device);
            quarn_xm_free(finished);
            if (room) break;
            SDL_Delay(10);
        }
        if (next) printf("next: %s\n", argv[i]);
    }
    while (!SDL_AtomicGet(&list.ended)) SDL_Delay(10);
    SDL_CloseAudioDevice(device);
    quarn_xm_free(list.finished);
    quarn_xm_free(list.playing);
    SDL_Quit();
    return 0;
}
