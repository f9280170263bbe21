/*
 * Writes a WAV file through two buffers: the caller copies frames into one while writeLoop, on its
 * own thread, writes the other. handOn swaps them under the lock, and handedOn tells whose turn it
 * is: nonzero while the thread owes a write, 0 once it is idle. The header goes out first with
 * sizes of 0, and closeWavWriter patches them once the thread has ended. Every successful
 * openWavWriter needs a closeWavWriter, which joins the thread and frees the buffers.
 */
#include "player/output/wav_writer.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "player/output/mix_voice.h"

namespace {

constexpr uint16_t PcmFormat = 1;
constexpr uint16_t Channels = 2;
constexpr uint16_t BitsPerValue = 16;
constexpr uint32_t BytesPerFrame = Channels * BitsPerValue / 8;
constexpr uint32_t HeaderBytes = WavHeaderBytes;
constexpr uint32_t FormatChunkBytes = 16;
// The RIFF size counts all but the file's first 8 bytes, so 36 header bytes come off the limit,
// leaving 4294967259 for frames.
constexpr int64_t MaxDataBytes = 0xFFFFFFFFll - (HeaderBytes - 8); // the RIFF size field is 32 bits
constexpr long RiffSizeOffset = 4;
// The RIFF part takes 12 bytes, the format chunk 8 + 16 and the data tag 4, which puts the size at
// 40.
constexpr long DataSizeOffset = 40;
constexpr size_t BufferBytes = size_t{1} << 20; // about 6 s of frames: few, large writes
constexpr int BufferCount = 2;

// Low byte first, moving at past what was written: 0x1234 is stored as 34 12.
void put16(uint8_t*& at, uint16_t value) {
    *at++ = static_cast<uint8_t>(value);
    *at++ = static_cast<uint8_t>(value >> 8);
}

void put32(uint8_t*& at, uint32_t value) {
    put16(at, static_cast<uint16_t>(value));
    put16(at, static_cast<uint16_t>(value >> 16));
}

// The fifth character is the literal's closing zero, which is not written.
void putTag(uint8_t*& at, const char (&tag)[5]) {
    for (int i = 0; i < 4; ++i) *at++ = static_cast<uint8_t>(tag[i]);
}

} // namespace

void putWavHeader(uint8_t* at, uint32_t dataBytes) {
    putTag(at, "RIFF");
    put32(at, HeaderBytes - 8 + dataBytes);
    putTag(at, "WAVE");
    putTag(at, "fmt ");
    put32(at, FormatChunkBytes);
    put16(at, PcmFormat);
    put16(at, Channels);
    put32(at, mixRate);
    put32(at, mixRate * BytesPerFrame);
    put16(at, BytesPerFrame);
    put16(at, BitsPerValue);
    putTag(at, "data");
    put32(at, dataBytes);
}

namespace {

bool patchSize(std::FILE* file, long offset, uint32_t value) {
    uint8_t bytes[4];
    uint8_t* at = bytes;
    put32(at, value);
    return std::fseek(file, offset, SEEK_SET) == 0 && std::fwrite(bytes, 1, 4, file) == 4;
}

// Little-endian whatever the host is.
void putFrames(uint8_t* at, const int16_t* pcm, int32_t frames) {
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(at, pcm, static_cast<size_t>(frames) * BytesPerFrame);
    } else {
        for (int32_t i = 0; i < Channels * frames; ++i) put16(at, static_cast<uint16_t>(pcm[i]));
    }
}

} // namespace

struct WavWriterQueue {
    std::FILE* file = nullptr;
    uint8_t* buffers[BufferCount] = {};
    int filling = 0;     // the buffer frames go into
    size_t filled = 0;   // its bytes so far
    // Together with filling and stopping, this is what the lock guards between the threads; filled
    // belongs to the caller alone.
    size_t handedOn = 0; // bytes of the other buffer that the thread is to write; 0: it is idle
    bool stopping = false;
    // Atomic because writeWavFrames reads it without taking the lock.
    std::atomic<bool> writeFailed{false};
    std::mutex lock;
    std::condition_variable changed;
    std::thread thread;
};

namespace {

void writeLoop(WavWriterQueue& q) {
    std::unique_lock<std::mutex> held(q.lock);
    for (;;) {
        q.changed.wait(held, [&] { return q.handedOn != 0 || q.stopping; });
        // Testing handedOn rather than stopping lets a last buffer be written before the thread
        // ends.
        if (q.handedOn == 0) return; // stopping, and everything handed on is written
        // handOn has already switched filling, so the buffer to write is the other one.
        const uint8_t* bytes = q.buffers[1 - q.filling];
        const size_t size = q.handedOn;
        // The write runs unlocked; handedOn stays nonzero meanwhile, so handOn cannot swap the
        // buffers and these bytes hold still.
        held.unlock();
        const bool written = std::fwrite(bytes, 1, size, q.file) == size;
        held.lock();
        if (!written) q.writeFailed = true;
        // Cleared after a failed write too, or handOn would wait forever.
        q.handedOn = 0;
        q.changed.notify_all();
    }
}

// Gives the filled buffer to the thread once it has written the other one, and fills that one next.
void handOn(WavWriterQueue& q) {
    std::unique_lock<std::mutex> held(q.lock);
    // The caller blocks here when writing falls behind rendering.
    q.changed.wait(held, [&] { return q.handedOn == 0; });
    q.handedOn = q.filled;
    q.filling = 1 - q.filling;
    q.filled = 0;
    q.changed.notify_all();
}

void releaseQueue(WavWriterQueue* q) {
    if (!q) return;
    // Both buffers lie in one allocation that starts at buffers[0], so this frees the pair; the
    // thread must have ended or never started.
    std::free(q->buffers[0]);
    delete q;
}

} // namespace

bool openWavWriter(WavWriter& writer, const char* path) {
    writer = {};
    std::FILE* file = path ? std::fopen(path, "wb") : nullptr;
    if (!file) return false;
    // The buffers here are large already; the stream's own would only copy them once more.
    std::setvbuf(file, nullptr, _IONBF, 0);
    auto* q = new (std::nothrow) WavWriterQueue;
    uint8_t* memory = static_cast<uint8_t*>(std::malloc(BufferCount * BufferBytes));
    if (q) q->buffers[0] = memory;
    if (!q || !memory) {
        std::free(memory);
        delete q;
        std::fclose(file);
        return false;
    }
    q->buffers[1] = memory + BufferBytes;
    q->file = file;
    try {
        q->thread = std::thread(writeLoop, std::ref(*q));
    } catch (const std::system_error&) {
        releaseQueue(q);
        std::fclose(file);
        return false;
    }
    // A header for an empty file until the close writes the sizes.
    putWavHeader(q->buffers[0], 0);
    // The thread is already running but touches no buffer until handedOn is set, so the header can
    // still be placed.
    q->filled = HeaderBytes;
    writer.file = file;
    writer.queue = q;
    return true;
}

bool writeWavFrames(WavWriter& writer, const int16_t* pcm, int32_t frames) {
    if (!writer.file || writer.failed) return false;
    WavWriterQueue& q = *writer.queue;
    if (q.writeFailed) {
        writer.failed = true;
        return false;
    }
    if (frames <= 0) return true;
    // Checked before anything is copied, so a call that would pass the limit adds none of its
    // frames, and failed makes later calls and the close return false.
    if ((writer.framesWritten + frames) * BytesPerFrame > MaxDataBytes) {
        writer.failed = true;
        return false;
    }
    int32_t done = 0;
    while (done < frames) {
        // At least one frame always fits here, as a full buffer is handed on at once; the first
        // takes (1048576 - 44) / 4 = 262133 frames, later ones 262144.
        const auto room = static_cast<int32_t>((BufferBytes - q.filled) / BytesPerFrame);
        const int32_t n = std::min(frames - done, room);
        putFrames(q.buffers[q.filling] + q.filled, pcm + Channels * static_cast<size_t>(done), n);
        q.filled += static_cast<size_t>(n) * BytesPerFrame;
        done += n;
        if (BufferBytes - q.filled < BytesPerFrame) handOn(q);
    }
    writer.framesWritten += frames;
    return true;
}

bool closeWavWriter(WavWriter& writer) {
    if (!writer.file) return false;
    WavWriterQueue& q = *writer.queue;
    if (q.filled > 0) handOn(q);
    {
        std::lock_guard<std::mutex> held(q.lock);
        q.stopping = true;
        q.changed.notify_all();
    }
    // The join comes before the result is read and the sizes are patched: it brings in the last
    // write's outcome and leaves the file to this thread.
    q.thread.join();
    const bool written = !writer.failed && !q.writeFailed;
    releaseQueue(writer.queue);
    const auto dataBytes = static_cast<uint32_t>(writer.framesWritten * BytesPerFrame);
    bool ok = written && patchSize(writer.file, RiffSizeOffset, HeaderBytes - 8 + dataBytes) &&
              patchSize(writer.file, DataSizeOffset, dataBytes);
    // fclose stands first so that the file is closed even when ok is already false.
    ok = std::fclose(writer.file) == 0 && ok;
    writer = {};
    return ok;
}
