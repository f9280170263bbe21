// The sound card of the browser build: a ring of 16-bit stereo frames played in an endless loop from
// frame 0, with the count of ring frames played so far as its clock. The same class runs inside the
// AudioWorklet and, where worklets are missing, in a ScriptProcessorNode on the page.
class QuarnLoopPlayer {
    // ring: interleaved left/right Int16Array; step: ring frames per output frame (1 at 44 100 Hz);
    // recordFrames: how many frames to keep a copy of from the first one on (0: none).
    constructor(ring, step, recordFrames) {
        this.ring = ring;
        this.frameCount = ring.length / 2;
        this.step = step;
        this.position = 0; // ring frames consumed, fractional only when step is not 1
        this.recording = recordFrames > 0 ? new Int16Array(2 * recordFrames) : null;
        this.recorded = 0;
    }

    // Frames played since the start, whole frames.
    played() {
        return Math.floor(this.position);
    }

    // Rewrites ring frames from first on with samples (interleaved).
    write(first, samples) {
        this.ring.set(samples, 2 * first);
    }

    // Fills one quantum of output with the frames that follow, both channels.
    render(left, right) {
        const ring = this.ring;
        const count = left.length;
        const frameCount = this.frameCount;
        let position = this.position;
        for (let i = 0; i < count; ++i) {
            const frame = Math.floor(position) % frameCount;
            left[i] = ring[2 * frame] / 32768;
            right[i] = ring[2 * frame + 1] / 32768;
            position += this.step;
        }
        if (this.recording && this.recorded < this.recording.length / 2) this.keep(count);
        this.position = position;
    }

    // Copies the frames just played into the recording, up to its end.
    keep(count) {
        const first = Math.floor(this.position);
        const n = Math.min(count, this.recording.length / 2 - this.recorded);
        for (let i = 0; i < n; ++i) {
            const frame = Math.floor(first + i * this.step) % this.frameCount;
            this.recording[2 * (this.recorded + i)] = this.ring[2 * frame];
            this.recording[2 * (this.recorded + i) + 1] = this.ring[2 * frame + 1];
        }
        this.recorded += n;
    }

    // The finished recording, once; null before it is full or when there is none.
    takeRecording() {
        if (!this.recording || this.recorded < this.recording.length / 2) return null;
        const recording = this.recording;
        this.recording = null;
        return recording;
    }
}

// Registers the worklet processor. Runs only inside the AudioWorkletGlobalScope: its source travels there
// together with QuarnLoopPlayer's.
function quarnDefineLoopProcessor() {
    class QuarnLoopProcessor extends AudioWorkletProcessor {
        constructor(options) {
            super();
            const o = options.processorOptions;
            this.player = new QuarnLoopPlayer(new Int16Array(o.ring), o.step, o.recordFrames);
            this.running = true;
            this.port.onmessage = (event) => {
                const message = event.data;
                if (message.stop) this.running = false;
                else this.player.write(message.first, message.samples);
            };
        }

        process(inputs, outputs) {
            if (!this.running) return false;
            const output = outputs[0];
            this.player.render(output[0], output[1] || output[0]);
            const recording = this.player.takeRecording();
            this.port.postMessage({played: this.player.played(), recording: recording});
            return true;
        }
    }
    registerProcessor('quarn-loop', QuarnLoopProcessor);
}
