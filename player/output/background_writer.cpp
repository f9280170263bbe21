/*
 * Two threads share one allocation split into two halves: the caller copies bytes into one half
 * while the writing thread passes the other to the file. A full half is swapped over by handOn,
 * which blocks the caller only while the previous write is still running. Starting must succeed
 * before anything is accepted, and finishing hands on the remainder, stops the thread and joins
 * it. The lock covers the hand-over and the error, while the fill count belongs to the calling
 * side, so calls on one writer must not overlap.
 */
#include "player/output/background_writer.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "player/output/pcm_format.h"

namespace {

constexpr size_t BytesPerFrame = PcmBytesPerFrame;
constexpr int BufferCount = 2;
constexpr size_t BufferBytes = BackgroundWriterHeldBytes / BufferCount; // about 6 s of frames a write

} // namespace

struct BackgroundWriterQueue {
    std::FILE* file = nullptr;
    uint8_t* buffers[BufferCount] = {};
    // Flipped only by handOn while the thread is idle, so the thread's buffer is always the other
    // one.
    int filling = 0;     // the buffer bytes go into
    size_t filled = 0;   // its bytes so far
    size_t handedOn = 0; // bytes of the other buffer that the thread is to write; 0: it is idle
    bool stopping = false;
    int writeError = 0; // guarded by lock
    std::mutex lock;
    std::condition_variable changed;
    std::thread thread;
};

namespace {

void writeLoop(BackgroundWriterQueue& q) {
    std::unique_lock<std::mutex> held(q.lock);
    for (;;) {
        q.changed.wait(held, [&] { return q.handedOn != 0 || q.stopping; });
        if (q.handedOn == 0) return; // stopping, and everything handed on is written
        // handOn has already flipped filling: when it is now 1, buffer 0 is the one to write.
        const uint8_t* bytes = q.buffers[1 - q.filling];
        const size_t size = q.handedOn;
        const bool failedBefore = q.writeError != 0;
        // The write runs unlocked so the caller can go on filling; these bytes stay put because
        // handOn waits for handedOn to reach 0.
        held.unlock();
        // Cleared so that a short write that sets no errno is reported as EIO, not as some older
        // error.
        errno = 0;
        // After a failure nothing more is written: the file must not go on with a gap in it.
        const bool written = failedBefore || std::fwrite(bytes, 1, size, q.file) == size;
        const int error = errno != 0 ? errno : EIO;
        held.lock();
        if (!written) q.writeError = error;
        // Cleared after a failure too, or handOn would wait forever.
        q.handedOn = 0;
        q.changed.notify_all();
    }
}

// Gives the filled buffer to the thread once it has written the other one, and fills that one next.
void handOn(BackgroundWriterQueue& q) {
    std::unique_lock<std::mutex> held(q.lock);
    q.changed.wait(held, [&] { return q.handedOn == 0; });
    q.handedOn = q.filled;
    q.filling = 1 - q.filling;
    q.filled = 0;
    q.changed.notify_all();
}

// Copies the thread's error into the writer, whose own field later calls can test without the
// lock. The queue must exist.
bool noteFailure(BackgroundWriter& writer) {
    std::lock_guard<std::mutex> held(writer.queue->lock);
    if (writer.queue->writeError != 0) writer.error = writer.queue->writeError;
    return writer.error != 0;
}

// The second buffer points into the first one's allocation, so one free covers both. The thread
// must be joined or never started, since destroying a joinable std::thread terminates the program.
void releaseQueue(BackgroundWriterQueue* q) {
    if (!q) return;
    std::free(q->buffers[0]);
    delete q;
}

// Little-endian whatever the host is.
void putFrames(uint8_t* at, const int16_t* pcm, int32_t frames) {
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(at, pcm, static_cast<size_t>(frames) * BytesPerFrame);
    } else {
        for (int32_t i = 0; i < PcmChannels * frames; ++i) {
            // Unsigned, so the bytes come out as two's complement: -2 becomes 0xFFFE and is stored
            // as FE FF.
            const auto value = static_cast<uint16_t>(pcm[i]);
            *at++ = static_cast<uint8_t>(value);
            *at++ = static_cast<uint8_t>(value >> 8);
        }
    }
}

} // namespace

bool startBackgroundWriter(BackgroundWriter& writer, std::FILE* file) {
    writer = {};
    if (!file) return false;
    auto* q = new (std::nothrow) BackgroundWriterQueue;
    auto* memory = static_cast<uint8_t*>(std::malloc(BufferCount * BufferBytes));
    if (!q || !memory) {
        std::free(memory);
        delete q;
        return false;
    }
    q->buffers[0] = memory;
    q->buffers[1] = memory + BufferBytes;
    q->file = file;
    try {
        q->thread = std::thread(writeLoop, std::ref(*q));
    } catch (const std::system_error&) {
        releaseQueue(q);
        return false;
    }
    // Set only once the thread runs; after a failed start the queue stays null and every write
    // returns false.
    writer.file = file;
    writer.queue = q;
    return true;
}

bool writeBackgroundBytes(BackgroundWriter& writer, const uint8_t* bytes, size_t size) {
    if (!writer.queue || writer.error != 0 || noteFailure(writer)) return false;
    BackgroundWriterQueue& q = *writer.queue;
    for (size_t done = 0; done < size;) {
        // With 576 bytes of room and 1000 to append, 576 are copied, the buffer is handed on and
        // 424 start the next one.
        const size_t n = std::min(size - done, BufferBytes - q.filled);
        std::memcpy(q.buffers[q.filling] + q.filled, bytes + done, n);
        q.filled += n;
        done += n;
        if (q.filled == BufferBytes) handOn(q);
    }
    return true;
}

bool writeBackgroundFrames(BackgroundWriter& writer, const int16_t* pcm, int32_t frames) {
    if (!writer.queue || writer.error != 0 || noteFailure(writer)) return false;
    BackgroundWriterQueue& q = *writer.queue;
    for (int32_t done = 0; done < frames;) {
        const auto room = static_cast<int32_t>((BufferBytes - q.filled) / BytesPerFrame);
        const int32_t n = std::min(frames - done, room);
        putFrames(q.buffers[q.filling] + q.filled, pcm + PcmChannels * static_cast<size_t>(done), n);
        q.filled += static_cast<size_t>(n) * BytesPerFrame;
        done += n;
        // Raw bytes appended earlier can leave less than one frame of room; n is then 0 and this
        // hand-on makes space, so the loop still advances. Only the filled bytes are written, so
        // the unused tail leaves no gap.
        if (BufferBytes - q.filled < BytesPerFrame) handOn(q);
    }
    return true;
}

bool finishBackgroundWriter(BackgroundWriter& writer) {
    if (!writer.queue) return false;
    BackgroundWriterQueue& q = *writer.queue;
    // Must precede stopping: the thread tests handedOn first and so writes this last part before
    // it ends.
    if (q.filled > 0) handOn(q);
    {
        std::lock_guard<std::mutex> held(q.lock);
        q.stopping = true;
        q.changed.notify_all();
    }
    q.thread.join();
    // Read without the lock, as the thread has ended.
    if (q.writeError != 0 && writer.error == 0) writer.error = q.writeError;
    releaseQueue(writer.queue);
    writer.queue = nullptr;
    return writer.error == 0;
}
