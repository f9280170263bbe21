// player.html: a dropped or chosen XM file goes to Quarn's player in quarn.js; the page shows what the
// module holds and what is being heard, and runs the output's polling pass on a timer.
(function () {
    'use strict';
    const PollMs = 10; // well inside a 20 ms block, so no block is ever late
    const element = (id) => document.getElementById(id);
    let playing = false;
    let ready = false;
    let pending = null; // a file given before the player was ready

    function text(address) {
        return Module.UTF8ToString(address);
    }

    function clock(ms) {
        const minutes = Math.floor(ms / 60000);
        const seconds = Math.floor(ms / 1000) % 60;
        const tenths = Math.floor(ms / 100) % 10;
        return minutes + ':' + String(seconds).padStart(2, '0') + '.' + tenths;
    }

    function showHeard() {
        const heard = Module._quarnPlayerHeard() >> 2;
        const h = Module.HEAP32;
        element('heard').textContent = h[heard] ? 'order ' + h[heard + 1] + ', row ' + h[heard + 2] + ', ' +
                                                      clock(h[heard + 3])
                                                : 'stopped';
    }

    function tick() {
        if (!playing) return;
        Module._quarnPlayerPoll();
    }

    function showSong() {
        element('title').textContent = text(Module._quarnPlayerTitle()) || '(no title)';
        element('channels').textContent = String(Module._quarnPlayerChannels());
        const durationMs = Module._quarnPlayerDurationMs();
        element('duration').textContent = durationMs >= 0 ? clock(durationMs) : 'unknown';
        const list = element('instruments');
        list.textContent = '';
        const count = Module._quarnPlayerInstrumentCount();
        for (let i = 0; i < count; ++i) {
            const item = document.createElement('li');
            item.textContent = text(Module._quarnPlayerInstrumentName(i));
            list.appendChild(item);
        }
        element('song').hidden = false;
    }

    function stop() {
        if (!ready) return;
        Module._quarnPlayerStop();
        playing = false;
        showHeard();
    }

    function play() {
        if (!ready) return;
        playing = Module._quarnPlayerPlay() === 1;
        // Where the page has said why already (no WebAudio), that line stays.
        if (!playing && !QuarnWeb.status.line) QuarnWeb.fail('The player could not start the sound output.');
    }

    function open(bytes) {
        stop();
        QuarnWeb.showLine('', '');
        const address = Module._malloc(Math.max(1, bytes.length));
        Module.HEAPU8.set(bytes, address);
        const accepted = Module._quarnPlayerOpen(address, bytes.length) === 1;
        Module._free(address);
        if (!accepted) {
            element('song').hidden = true;
            QuarnWeb.showLine(text(Module._quarnPlayerRefusal()), 'refusal');
            return;
        }
        showSong();
        play();
    }

    async function take(file) {
        if (!file) return;
        let bytes;
        try {
            bytes = new Uint8Array(await file.arrayBuffer());
        } catch (error) {
            QuarnWeb.showLine('The file could not be read (' + error.message + ').', 'refusal');
            return;
        }
        if (ready) open(bytes);
        else pending = bytes;
    }

    element('file').addEventListener('change', (event) => take(event.target.files[0]));
    element('play').addEventListener('click', play);
    element('stop').addEventListener('click', stop);
    const drop = element('drop');
    document.addEventListener('dragover', (event) => {
        event.preventDefault();
        drop.classList.add('over');
    });
    document.addEventListener('dragleave', () => drop.classList.remove('over'));
    document.addEventListener('drop', (event) => {
        event.preventDefault();
        drop.classList.remove('over');
        take(event.dataTransfer.files[0]);
    });

    function start() {
        ready = true;
        setInterval(tick, PollMs);
        const frame = () => {
            showHeard();
            requestAnimationFrame(frame);
        };
        requestAnimationFrame(frame);
        if (pending) open(pending);
        pending = null;
    }
    if (Module.calledRun) start();
    else Module.onRuntimeInitialized = start;
})();
