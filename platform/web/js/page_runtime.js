// The page side of the browser back end: the canvas, the sound through WebAudio, the rule that sound waits
// for the visitor's first key or click, the page's one line of text, and the state the tests read.
// The C++ side reaches it through EM_JS; the pages load it as part of quarn.js.
var QuarnWeb = (function () {
    'use strict';
    const params = new URLSearchParams(window.location.search);
    // The rate the program's sound will come at, as it tells it when it starts: a context made in the
    // visitor's gesture before the sound opens is made at it.
    let programFrameRate = 0;

    // What the page shows and the tests wait on.
    const status = {
        phase: 'loading', // loading, running, ended, failed (the program stopped short)
        presents: 0, // frames put on the canvas so far
        presentMs: [], // milliseconds from navigation to each of the first few frames on the canvas
        keptFrames: {}, // present number -> RGBA pixels as a base64 string, for the presents ?keep= names
        audio: 'off', // off, waiting (for a key or click), starting, playing, failed
        volume: 1, // the gain the output plays at
        audioKind: null, // worklet or script
        framesPlayed: 0, // the sound card's clock: ring frames played
        recording: null, // base64 of the first ?record= frames played, 16-bit stereo little-endian
        line: '',
    };
    window.quarn = status;

    const keptPresents = new Set(
        (params.get('keep') || '').split(',').filter((s) => s !== '').map((s) => Number(s)));
    const recordFrames = Math.max(0, Math.floor(Number(params.get('record')) || 0));

    function element(id) {
        return document.getElementById(id);
    }

    function base64(bytes) {
        let text = '';
        const Chunk = 0x8000;
        for (let i = 0; i < bytes.length; i += Chunk)
            text += String.fromCharCode.apply(null, bytes.subarray(i, i + Chunk));
        return window.btoa(text);
    }

    // The line below the canvas: a hint, an error or the closing words. An error is never replaced by a hint.
    let lineKind = '';
    function showLine(text, kind) {
        if (lineKind === 'error' && kind !== 'error') return;
        lineKind = text ? kind : '';
        status.line = text;
        const line = element('line');
        if (line) {
            line.textContent = text;
            line.className = lineKind;
            line.hidden = !text;
        }
        fitCanvas();
    }

    function fail(text) {
        showLine(text, 'error');
    }

    // ---- Picture ---------------------------------------------------------------------------------------

    const video = {canvas: null, context: null, image: null};

    // The canvas as large as the window allows at 4:3, leaving room for the line while one shows.
    function fitCanvas() {
        const canvas = video.canvas;
        if (!canvas) return;
        const line = element('line');
        const lineHeight = line && !line.hidden ? line.offsetHeight : 0;
        const width = window.innerWidth;
        const height = Math.max(0, window.innerHeight - lineHeight);
        const scale = Math.min(width / canvas.width, height / canvas.height);
        canvas.style.width = Math.floor(canvas.width * scale) + 'px';
        canvas.style.height = Math.floor(canvas.height * scale) + 'px';
    }

    function canvasContext() {
        const canvas = element('screen');
        // Pages that keep frames read the canvas back; the browser then keeps its pixels at hand.
        const attributes = {alpha: false, willReadFrequently: keptPresents.size > 0};
        return canvas && canvas.getContext ? canvas.getContext('2d', attributes) : null;
    }

    function canvasAvailable() {
        if (canvasContext()) return true;
        fail(pageName() + ' cannot draw here: this browser gives the page no 2D canvas.');
        return false;
    }

    function openCanvas(width, height) {
        const canvas = element('screen');
        const context = canvasContext();
        if (!context) return canvasAvailable();
        canvas.width = width;
        canvas.height = height;
        video.canvas = canvas;
        video.context = context;
        video.image = context.createImageData(width, height);
        window.addEventListener('resize', fitCanvas);
        fitCanvas();
        return true;
    }

    const TimedPresents = 4;

    // Puts width x height RGBA pixels from the WASM heap on the canvas.
    function showFrame(address) {
        if (!video.context) return;
        const image = video.image;
        image.data.set(HEAPU8.subarray(address, address + image.data.length));
        video.context.putImageData(image, 0, 0);
        if (status.presents < TimedPresents) status.presentMs.push(performance.now());
        if (keptPresents.has(status.presents)) {
            const shown = video.context.getImageData(0, 0, image.width, image.height).data;
            status.keptFrames[status.presents] = base64(new Uint8Array(shown.buffer));
        }
        status.presents += 1;
    }

    function closeCanvas() {
        video.context = null;
        window.removeEventListener('resize', fitCanvas);
    }

    // Calls wakeUp at the animation frame the next intro frame is due: sixty a second whatever the
    // display's rate, counted from the due moment so the rhythm does not drift (?refresh=native: at every
    // animation frame). A hidden page gets none, so a timer stands in and the intro goes on (and keeps its
    // music fed) as the desktop one does in the background.
    const FrameMs = 1000 / 60;
    const HiddenFrameMs = FrameMs;
    const LateFrameMs = 250;
    const EarlyFrameMs = FrameMs / 4; // animation frame times jitter around the refresh
    const FramesBehindToRestart = 2;
    // frameIsDue(time) says whether the intro frame is due at an animation frame of that time; restart()
    // forgets the rhythm.
    function framePacer(native) {
        let due = -1; // when the next intro frame is due; -1: no rhythm yet
        return {
            frameIsDue(time) {
                if (native) return true;
                if (due >= 0 && time < due - EarlyFrameMs) return false;
                const behind = due >= 0 && time > due + FramesBehindToRestart * FrameMs;
                due = due < 0 || behind ? time + FrameMs : due + FrameMs;
                return true;
            },
            restart() {
                due = -1;
            },
        };
    }
    const pacer = framePacer(params.get('refresh') === 'native');
    function waitForFrame(wakeUp) {
        let woken = false;
        let request = 0;
        let timer = 0;
        const wake = () => {
            if (woken) return;
            woken = true;
            cancelAnimationFrame(request);
            clearTimeout(timer);
            wakeUp();
        };
        const onAnimationFrame = (time) => {
            if (pacer.frameIsDue(time)) wake();
            else request = requestAnimationFrame(onAnimationFrame);
        };
        request = requestAnimationFrame(onAnimationFrame);
        timer = setTimeout(() => {
            pacer.restart(); // animation frames coming back start a new rhythm
            wake();
        }, document.hidden ? HiddenFrameMs : LateFrameMs);
    }

    // ---- Sound -----------------------------------------------------------------------------------------

    // Ring frames sent ahead of the play position. The stream rewrites only blocks the player has left, so
    // everything up to nearly a whole ring ahead is final; half a ring leaves room both ways.
    const sound = {
        context: null,
        workletLoaded: null, // the promise of the processor's code in the context
        node: null,
        script: null, // the QuarnLoopPlayer of the ScriptProcessor fallback
        frameRate: 0, // of the ring
        address: 0, // the ring in the WASM heap
        frameCount: 0,
        sentUpTo: 0, // ring frames sent so far, counting on across passes
        wanted: false, // a ring is queued and should sound
        loop: 0, // counts the rings given, so that a start still under way for an old one lets go
        starting: -1, // the ring whose start is under way
        gesture: false, // the visitor has pressed a key or clicked
        paused: false, // held where it is: the context stays suspended, and with it the player's clock
        volume: 1, // the gain at the output, 0 to 1
        gain: null, // the GainNode every ring player goes through
    };

    function audioContextClass() {
        return window.AudioContext || window.webkitAudioContext || null;
    }

    function soundFailed(error) {
        status.audio = 'failed';
        sound.wanted = false;
        fail(pageName() + ' cannot play sound here (' + reasonOf(error) + '); the picture goes on in silence.');
    }

    function ringCopy() {
        const first = sound.address >> 1;
        return HEAP16.slice(first, first + 2 * sound.frameCount);
    }

    function onPlayed(played) {
        status.framesPlayed = played;
    }

    function onRecording(recording) {
        if (recording) status.recording = base64(new Uint8Array(recording.buffer));
    }

    // The processor's code goes to a context once; a processor name cannot be registered twice.
    async function loadWorklet(context) {
        const source = QuarnLoopPlayer.toString() + '\n(' + quarnDefineLoopProcessor.toString() + ')();\n';
        const url = URL.createObjectURL(new Blob([source], {type: 'application/javascript'}));
        try {
            await context.audioWorklet.addModule(url);
        } finally {
            URL.revokeObjectURL(url);
        }
    }

    // True while loop is the ring being started and it is still wanted.
    function stillWanted(loop) {
        return sound.wanted && sound.loop === loop;
    }

    async function startWorklet(context, step, loop) {
        if (!sound.workletLoaded) sound.workletLoaded = loadWorklet(context);
        await sound.workletLoaded;
        if (!stillWanted(loop)) return;
        const ring = ringCopy();
        const node = new AudioWorkletNode(context, 'quarn-loop', {
            numberOfInputs: 0,
            numberOfOutputs: 1,
            outputChannelCount: [2],
            processorOptions: {ring: ring.buffer, step: step, recordFrames: recordFrames},
        });
        node.port.onmessage = (event) => {
            if (sound.node !== node) return;
            onPlayed(event.data.played);
            onRecording(event.data.recording);
        };
        sound.node = node;
        sound.sentUpTo = sound.frameCount;
        node.connect(outputOf(context));
        status.audioKind = 'worklet';
    }

    // The volume's gain node before the speakers, made once per context.
    function outputOf(context) {
        if (!sound.gain) {
            sound.gain = context.createGain();
            sound.gain.gain.value = sound.volume;
            sound.gain.connect(context.destination);
        }
        return sound.gain;
    }

    // Sets the output's gain (0 to 1) at once, also for a ring given later.
    function setVolume(volume) {
        sound.volume = Math.max(0, Math.min(1, Number(volume) || 0));
        status.volume = sound.volume;
        if (sound.gain) sound.gain.gain.value = sound.volume;
        status.volume = sound.gain ? sound.gain.gain.value : sound.volume; // as the node holds it
    }

    const ScriptFrames = 2048;
    function startScript(context, step) {
        const player = new QuarnLoopPlayer(ringCopy(), step, recordFrames);
        const node = context.createScriptProcessor(ScriptFrames, 0, 2);
        node.onaudioprocess = (event) => {
            if (sound.node !== node) return;
            player.render(event.outputBuffer.getChannelData(0), event.outputBuffer.getChannelData(1));
            onPlayed(player.played());
            onRecording(player.takeRecording());
        };
        sound.node = node;
        sound.script = player;
        sound.sentUpTo = sound.frameCount;
        node.connect(outputOf(context));
        status.audioKind = 'script';
    }

    // Makes the context inside the visitor's gesture, where browsers let it run.
    function makeContext() {
        const AudioContextClass = audioContextClass();
        try {
            const rate = sound.frameRate || programFrameRate;
            sound.context = rate ? new AudioContextClass({sampleRate: rate}) : new AudioContextClass();
        } catch (error) {
            sound.context = new AudioContextClass(); // a rate of its own: the player steps through the ring
        }
    }

    async function startSound() {
        const loop = sound.loop;
        if (!sound.wanted || sound.node || sound.starting === loop) return;
        sound.starting = loop;
        status.audio = 'starting';
        try {
            if (!sound.context) makeContext();
            const context = sound.context;
            if (context.state !== 'running' && !sound.paused) await context.resume();
            if (!stillWanted(loop)) return; // stopped, or another ring given, while it waited
            const step = sound.frameRate / context.sampleRate;
            const worklet = context.audioWorklet && params.get('audio') !== 'script';
            if (worklet) await startWorklet(context, step, loop);
            else startScript(context, step);
            if (!stillWanted(loop) || !sound.node) return;
            if (sound.paused) context.suspend().catch(() => {});
            status.audio = 'playing';
            if (lineKind === 'hint') showLine('', '');
        } catch (error) {
            soundFailed(error);
        }
    }

    function onGesture(event) {
        if (event.type === 'keydown' && event.key === 'Escape') return; // browsers grant no sound for it
        sound.gesture = true;
        if (!audioContextClass() || status.audio === 'failed') return;
        if (!sound.context) {
            try {
                makeContext();
            } catch (error) {
                soundFailed(error);
                return;
            }
        } else if (sound.context.state === 'suspended' && !sound.paused) {
            sound.context.resume().catch(() => {}); // the next gesture tries again
        }
        if (sound.wanted) startSound();
    }
    for (const type of ['keydown', 'pointerdown', 'touchend'])
        window.addEventListener(type, onGesture, {capture: true});

    function openSound(frameRate) {
        sound.frameRate = frameRate;
        if (audioContextClass()) return true;
        soundFailed(new Error('this browser has no WebAudio'));
        return false;
    }

    // Starts playing frameCount frames at address in the heap over and over, from frame 0; without a
    // gesture yet, once one comes.
    function playLoop(address, frameCount) {
        stopSound();
        sound.loop += 1;
        sound.address = address;
        sound.frameCount = frameCount;
        sound.sentUpTo = 0;
        status.framesPlayed = 0;
        sound.wanted = true;
        const autoplay = sound.context && sound.context.state === 'running';
        if (sound.gesture || autoplay) {
            startSound();
        } else {
            status.audio = 'waiting';
            showLine('click or press a key for sound', 'hint');
        }
    }

    // Sends the player the ring frames it will reach within half a ring, as the stream wrote them.
    function syncSound() {
        if (!sound.node || status.audio !== 'playing') return;
        const count = sound.frameCount;
        const target = status.framesPlayed + (count >> 1);
        sound.sentUpTo = Math.max(sound.sentUpTo, target - count);
        const heapFirst = sound.address >> 1;
        while (sound.sentUpTo < target) {
            const first = sound.sentUpTo % count;
            const n = Math.min(target - sound.sentUpTo, count - first);
            const samples = HEAP16.slice(heapFirst + 2 * first, heapFirst + 2 * (first + n));
            if (sound.script) sound.script.write(first, samples);
            else sound.node.port.postMessage({first: first, samples: samples}, [samples.buffer]);
            sound.sentUpTo += n;
        }
    }

    // Holds the sound where it is, or goes on from there; a ring given meanwhile waits too.
    function pauseSound(paused) {
        sound.paused = paused;
        if (!sound.context) return;
        if (paused) sound.context.suspend().catch(() => {});
        else sound.context.resume().catch(() => {}); // before any gesture the browser keeps it suspended
    }

    function framesPlayed() {
        return status.framesPlayed;
    }

    // Stops at once; afterwards nothing reads the ring.
    function stopSound() {
        sound.wanted = false;
        const node = sound.node;
        sound.node = null;
        sound.script = null;
        if (node) {
            if (node.port) node.port.postMessage({stop: true});
            node.disconnect();
        }
        if (status.audio !== 'failed') status.audio = 'off';
        if (lineKind === 'hint') showLine('', '');
    }

    // ---- The run as a whole ----------------------------------------------------------------------------

    // The seed of a reproducible run (?seed=K), or -1.
    function seed() {
        const text = params.get('seed');
        return text !== null && /^[0-9]{1,9}$/.test(text) ? Number(text) : -1;
    }

    function isIntroPage() {
        return Module['quarnPage'] !== 'player';
    }

    // The intro's page is titled with the intro's name, a release's own or Quarn.
    function pageName() {
        return isIntroPage() && document.title ? document.title : 'Quarn';
    }

    function started(frameRate) {
        programFrameRate = frameRate || 0;
        if (status.phase === 'loading') status.phase = 'running';
    }

    function ended() {
        stopSound();
        status.phase = 'ended';
        if (video.canvas) video.canvas.hidden = true;
        if (lineKind !== 'error') showLine(pageName() + ' has ended \u2014 reload to watch again', 'ended');
    }

    // The program's message box: one line, unless the page has already told what went wrong.
    function messageBox(caption, text) {
        if (lineKind !== 'error') fail(caption + ': ' + text);
    }

    // The program stopped short: it could not start (its .wasm missing, no WebAssembly) or it crashed.
    // A line says so, never a blank page.
    function stopped(what) {
        const starting = status.phase === 'loading';
        status.phase = 'failed';
        stopSound();
        fail(pageName() + (starting ? ' could not start: ' : ' stopped: ') + what);
    }

    function reasonOf(error) {
        return error && error.message ? error.message : String(error);
    }

    // Opened from the disk, the browser refuses to fetch quarn.wasm: the program is not even asked for, and
    // the line says how to serve the page instead of what needs the program. A release's folder holds no
    // script of ours, so the line names a server every machine with Python has.
    if (window.location.protocol === 'file:') {
        Module['instantiateWasm'] = () => {
            const path = decodeURIComponent(window.location.pathname);
            const folder = path.replace(/\/[^/]*$/, '') || '.';
            const page = path.replace(/^.*\//, '');
            for (const part of document.querySelectorAll('[data-needs-program]')) part.hidden = true;
            fail('This page must be served, not opened from the disk: run python3 -m http.server -d ' + folder +
                 ' and open http://localhost:8000/' + page + '.');
            return {}; // the program never arrives: nothing starts
        };
    }

    window.addEventListener('error', (event) => stopped(event.message));
    // A failed download of the .wasm ends in a promise nobody waits on.
    window.addEventListener('unhandledrejection', (event) => {
        if (status.phase === 'loading') stopped(reasonOf(event.reason));
    });

    return {
        params: params,
        status: status,
        showLine: showLine,
        fail: fail,
        canvasAvailable: canvasAvailable,
        openCanvas: openCanvas,
        closeCanvas: closeCanvas,
        showFrame: showFrame,
        waitForFrame: waitForFrame,
        framePacer: framePacer,
        openSound: openSound,
        playLoop: playLoop,
        syncSound: syncSound,
        framesPlayed: framesPlayed,
        stopSound: stopSound,
        pauseSound: pauseSound,
        setVolume: setVolume,
        messageBox: messageBox,
        stopped: stopped,
        seed: seed,
        isIntroPage: isIntroPage,
        started: started,
        ended: ended,
    };
})();

Module['onAbort'] = QuarnWeb.stopped;
