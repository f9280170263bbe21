// player.html: XM files dropped or chosen (a folder too) make a playlist that Quarn's player in quarn.js
// plays one after another; the page shows what the module holds and, once per animation frame, what is being
// heard: the time on a seek bar, the level of each channel and the rows of the pattern around the heard one.
(function () {
    'use strict';
    const PollMs = 10; // well inside a 20 ms block, so no block is ever late
    const PageTitle = document.title;
    const PatternRowsAround = 6; // rows shown above and below the heard one
    const MeterFloorDb = -48; // a meter's empty end
    const FullLevel = 255; // a channel at full scale
    const ChannelCount = 32;
    // The fields of quarnPlayerHeard, in its order.
    const Heard = {playing: 0, paused: 1, order: 2, row: 3, ms: 4, levels: 5};
    const CellBytes = 5;
    const NoteNames = ['C-', 'C#', 'D-', 'D#', 'E-', 'F-', 'F#', 'G-', 'G#', 'A-', 'A#', 'B-'];
    const HighestNote = 96;
    const VolumeColumnSet = 0x10; // 0x10..0x50 set the volume 0..64; above, a command and its value
    const VolumeColumnCommands = 0x60;
    const VolumeCommandSigns = ['-', '+', 'D', 'U', 'S', 'V', 'P', 'L', 'R', 'M']; // 0x6y to 0xFy
    const element = (id) => document.getElementById(id);

    // What the page plays and shows, and what the tests read.
    const state = {
        ready: false,
        entries: [], // {file, name, title, durationMs, refusal}
        current: -1, // the playlist entry loaded in the player
        repeat: 'off', // off, all, one
        playing: false, // a song is on the output, paused or not
        paused: false,
        heard: {order: 0, row: 0, ms: 0, levels: []},
        askedMs: -1, // the time the last seek asked for
        landedMs: -1, // where it landed: the start of the 20 ms block at or before it
        played: [], // the entries started, in order
        busy: null, // the promise of an operation under way (reading files, loading a song)
    };
    window.quarnPlayer = state;

    function text(address) {
        return Module.UTF8ToString(address);
    }

    function clock(ms) {
        const minutes = Math.floor(ms / 60000);
        const seconds = Math.floor(ms / 1000) % 60;
        const tenths = Math.floor(ms / 100) % 10;
        return minutes + ':' + String(seconds).padStart(2, '0') + '.' + tenths;
    }

    function hex(value) {
        return value.toString(16).toUpperCase().padStart(2, '0');
    }

    // One cell in tracker notation: note, instrument, volume column and effect, '.' where empty.
    function cellText(note, instrument, volume, effect, parameter) {
        let noteText = '...';
        const semitones = note - 1;
        if (note >= 1 && note <= HighestNote) noteText = NoteNames[semitones % 12] + Math.floor(semitones / 12);
        else if (note > HighestNote) noteText = '==='; // key off
        const instrumentText = instrument ? hex(instrument) : '..';
        let volumeText = '..';
        if (volume >= VolumeColumnCommands) {
            const sign = VolumeCommandSigns[(volume - VolumeColumnCommands) >> 4];
            volumeText = sign + (volume & 15).toString(16).toUpperCase();
        } else if (volume >= VolumeColumnSet) {
            volumeText = hex(volume - VolumeColumnSet);
        }
        const effectText = effect || parameter ? effect.toString(36).toUpperCase() + hex(parameter) : '...';
        return noteText + ' ' + instrumentText + ' ' + volumeText + ' ' + effectText;
    }

    // ---- The song in the player ------------------------------------------------------------------------

    function showSong(entry) {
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
        entry.durationMs = durationMs;
        shown.order = -1;
        element('song').hidden = false;
    }

    function songName(entry) {
        return entry.title || entry.name;
    }

    function setPlaying(playing, paused) {
        state.playing = playing;
        state.paused = playing && paused;
        element('play').textContent = state.playing && !state.paused ? 'Pause' : 'Play';
        const entry = state.entries[state.current];
        document.title = playing && entry ? songName(entry) : PageTitle;
    }

    function play() {
        const started = Module._quarnPlayerPlay(0) >= 0;
        setPlaying(started, false);
        if (started) state.played.push(state.current);
        // Where the page has said why already (no WebAudio), that line stays.
        else if (!QuarnWeb.status.line) QuarnWeb.fail('The player could not start the sound output.');
    }

    function stop() {
        if (!state.ready) return;
        Module._quarnPlayerStop();
        setPlaying(false, false);
        showHeard();
    }

    function togglePause() {
        if (state.current < 0) return;
        if (!state.playing) return play();
        // The visitor's first key or click lets the sound start: it does not hold it at once as well.
        const sound = QuarnWeb.status.audio;
        if (!state.paused && (sound === 'waiting' || sound === 'starting')) return;
        Module._quarnPlayerPause(state.paused ? 0 : 1);
        setPlaying(true, !state.paused);
    }

    function seekTo(ms) {
        if (state.current < 0) return;
        state.askedMs = Math.max(0, ms);
        const landed = Module._quarnPlayerSeek(state.askedMs);
        state.landedMs = landed;
        if (landed < 0) {
            setPlaying(false, false);
            return;
        }
        if (!state.playing) state.played.push(state.current);
        setPlaying(true, state.paused);
    }

    // The next (step 1) or previous (-1) order from the one heard, as a play from the start first reaches it.
    function jumpOrder(step) {
        if (!state.playing) return;
        const length = Module._quarnPlayerSongLength();
        for (let order = state.heard.order + step; order >= 0 && order < length; order += step) {
            const ms = Module._quarnPlayerOrderMs(order);
            if (ms >= 0) return seekTo(ms);
        }
    }

    async function bytesOf(file) {
        return new Uint8Array(await file.arrayBuffer());
    }

    // Calls f with bytes copied into the heap, and frees them after.
    function withHeapBytes(bytes, f) {
        const address = Module._malloc(Math.max(1, bytes.length));
        Module.HEAPU8.set(bytes, address);
        try {
            return f(address, bytes.length);
        } finally {
            Module._free(address);
        }
    }

    // Loads entry index into the player and plays it from the start.
    async function load(index) {
        const entry = state.entries[index];
        if (!entry || entry.refusal) return;
        let bytes;
        try {
            bytes = await bytesOf(entry.file);
        } catch (error) {
            entry.refusal = 'The file could not be read (' + error.message + ').';
            showPlaylist();
            return;
        }
        stop();
        QuarnWeb.showLine('', '');
        const accepted = withHeapBytes(bytes, (address, size) => Module._quarnPlayerOpen(address, size));
        state.current = index;
        if (accepted !== 1) {
            entry.refusal = text(Module._quarnPlayerRefusal());
            element('song').hidden = true;
            QuarnWeb.showLine(entry.refusal, 'refusal');
            setPlaying(false, false);
            showPlaylist();
            return;
        }
        showSong(entry);
        showPlaylist();
        play();
    }

    // The entry step places away from the current one that can play, wrapping round when wrap is true; -1.
    function entryAfter(step, wrap) {
        const count = state.entries.length;
        for (let n = 1; n <= count; ++n) {
            let index = state.current + step * n;
            if (!wrap && (index < 0 || index >= count)) return -1;
            index = ((index % count) + count) % count;
            if (!state.entries[index].refusal) return index;
        }
        return -1;
    }

    function queue(operation) {
        state.busy = (state.busy || Promise.resolve()).then(operation).catch((error) => {
            QuarnWeb.showLine('The player page failed: ' + error.message, 'refusal');
        });
        return state.busy;
    }

    function goTo(step) {
        if (!state.ready) return;
        const index = entryAfter(step, state.repeat === 'all');
        if (index >= 0) queue(() => load(index));
    }

    // The heard song has played to its end.
    function songEnded() {
        if (state.repeat === 'one') return play();
        const index = entryAfter(1, state.repeat === 'all');
        if (index < 0) return stop();
        stop();
        queue(() => load(index));
    }

    // ---- The playlist ----------------------------------------------------------------------------------

    function showPlaylist() {
        const list = element('playlist');
        list.textContent = '';
        state.entries.forEach((entry, index) => {
            const item = document.createElement('li');
            const name = document.createElement('span');
            name.className = 'name';
            name.textContent = entry.refusal ? entry.name + ' \u2014 ' + entry.refusal : songName(entry);
            name.title = entry.name;
            const length = document.createElement('span');
            length.className = 'length';
            length.textContent = entry.durationMs >= 0 ? clock(entry.durationMs) : '';
            item.append(name, length);
            if (index === state.current) item.className = 'current';
            if (entry.refusal) item.classList.add('refused');
            else item.addEventListener('click', () => queue(() => load(index)));
            list.appendChild(item);
        });
        element('playlist-box').hidden = state.entries.length === 0;
    }

    // Adds files to the playlist with their titles and lengths, and plays the first new one when nothing
    // is loaded yet.
    async function add(files) {
        const first = state.entries.length;
        for (const file of files) {
            const entry = {file: file, name: file.webkitRelativePath || file.name, title: '', durationMs: -1,
                           refusal: ''};
            try {
                const bytes = await bytesOf(file);
                entry.durationMs = withHeapBytes(bytes, Module._quarnPlayerProbe);
                if (entry.durationMs < 0) entry.refusal = text(Module._quarnPlayerRefusal());
                else entry.title = text(Module._quarnPlayerProbeTitle());
            } catch (error) {
                entry.refusal = 'The file could not be read (' + error.message + ').';
            }
            state.entries.push(entry);
        }
        showPlaylist();
        const loaded = state.entries[state.current];
        if (loaded && !loaded.refusal) return;
        const playable = state.entries.findIndex((entry, index) => index >= first && !entry.refusal);
        if (playable >= 0) await load(playable);
        else if (state.entries.length > first) {
            const refused = state.entries[state.entries.length - 1];
            element('song').hidden = true;
            QuarnWeb.showLine(refused.refusal, 'refusal');
        }
    }

    const ModuleName = /\.xm$/i;

    // Every XM file below a dropped folder, in name order.
    async function filesInFolder(directory) {
        const reader = directory.createReader();
        const found = [];
        for (;;) {
            const batch = await new Promise((resolve, reject) => reader.readEntries(resolve, reject));
            if (batch.length === 0) break;
            found.push(...batch);
        }
        found.sort((a, b) => a.name.localeCompare(b.name));
        const files = [];
        for (const entry of found) {
            if (entry.isDirectory) files.push(...await filesInFolder(entry));
            else if (ModuleName.test(entry.name))
                files.push(await new Promise((resolve, reject) => entry.file(resolve, reject)));
        }
        return files;
    }

    // The files of a drop: dropped folders are opened where the browser lets the page see into them. The
    // drop's items can be read only while its event runs; the folders' entries stay readable after.
    function droppedFiles(transfer) {
        const items = Array.from(transfer.items || []);
        const entries = items.map((item) => (item.webkitGetAsEntry ? item.webkitGetAsEntry() : null));
        const files = items.map((item) => (item.kind === 'file' ? item.getAsFile() : null));
        const plain = Array.from(transfer.files);
        if (!entries.some((entry) => entry && entry.isDirectory)) return async () => plain;
        return async () => {
            const found = [];
            for (let i = 0; i < items.length; ++i) {
                if (entries[i] && entries[i].isDirectory) found.push(...await filesInFolder(entries[i]));
                else if (files[i]) found.push(files[i]);
            }
            return found;
        };
    }

    function take(files) {
        if (files.length) queue(() => add(files));
    }

    // ---- What is heard ---------------------------------------------------------------------------------

    const shown = {order: -1, row: -1, channels: 0};

    function readHeard() {
        const at = Module._quarnPlayerHeard() >> 2;
        const h = Module.HEAP32;
        const heard = state.heard;
        heard.playing = h[at + Heard.playing] === 1;
        heard.order = h[at + Heard.order];
        heard.row = h[at + Heard.row];
        heard.ms = h[at + Heard.ms];
        heard.levels = Array.from(h.subarray(at + Heard.levels, at + Heard.levels + ChannelCount));
        return heard;
    }

    function showPattern(order, row) {
        if (order === shown.order && row === shown.row) return;
        shown.order = order;
        shown.row = row;
        const rows = Module._quarnPlayerPatternRows(order);
        const cells = Module._quarnPlayerPatternCells(order);
        const channels = Module._quarnPlayerChannels();
        const bytes = Module.HEAPU8;
        const view = element('pattern');
        view.textContent = '';
        for (let r = row - PatternRowsAround; r <= row + PatternRowsAround; ++r) {
            const line = document.createElement('div');
            if (r >= 0 && r < rows && cells) {
                const parts = [String(r).padStart(rows > 100 ? 3 : 2, '0')];
                for (let c = 0; c < channels; ++c) {
                    const at = cells + (r * channels + c) * CellBytes;
                    parts.push(cellText(...bytes.subarray(at, at + CellBytes)));
                }
                line.textContent = parts.join(' \u2502 ');
            } else {
                line.textContent = ' ';
            }
            if (r === row) line.className = 'now';
            view.appendChild(line);
        }
    }

    function drawMeters(levels, channels) {
        const canvas = element('meters');
        const context = canvas.getContext('2d');
        if (!context) return;
        const width = canvas.width;
        const height = canvas.height;
        context.fillStyle = '#050505';
        context.fillRect(0, 0, width, height);
        if (!channels) return;
        const slot = width / channels;
        for (let c = 0; c < channels; ++c) {
            const level = levels[c] || 0;
            const db = level > 0 ? 20 * Math.log10(level / FullLevel) : MeterFloorDb;
            const fraction = Math.max(0, Math.min(1, 1 - db / MeterFloorDb));
            const bar = Math.round(fraction * height);
            context.fillStyle = fraction > 0.9 ? '#e96' : '#4a8';
            context.fillRect(Math.round(c * slot) + 1, height - bar, Math.max(1, Math.round(slot) - 2), bar);
        }
    }

    function showHeard() {
        const heard = readHeard();
        const entry = state.entries[state.current];
        const durationMs = entry ? entry.durationMs : 0;
        element('heard').textContent = heard.playing ? 'order ' + heard.order + ', row ' + heard.row + ', ' +
                                                           clock(heard.ms)
                                                     : 'stopped';
        const ms = heard.playing ? heard.ms : 0;
        element('time').textContent = clock(ms) + ' / ' + clock(Math.max(durationMs, 0));
        element('seek-fill').style.width = (durationMs > 0 ? Math.min(1, ms / durationMs) * 100 : 0) + '%';
        const channels = heard.playing ? Module._quarnPlayerChannels() : 0;
        drawMeters(heard.levels, channels);
        if (heard.playing) showPattern(heard.order, heard.row);
    }

    function tick() {
        if (!state.playing) return;
        Module._quarnPlayerPoll();
        const entry = state.entries[state.current];
        if (state.paused || !entry || entry.durationMs < 0) return;
        if (readHeard().ms >= entry.durationMs) songEnded();
    }

    // ---- Controls --------------------------------------------------------------------------------------

    element('file').addEventListener('change', (event) => take(Array.from(event.target.files)));
    const folder = element('folder');
    if ('webkitdirectory' in folder) {
        element('folder-choice').hidden = false;
        folder.addEventListener('change', (event) =>
            take(Array.from(event.target.files).filter((file) => ModuleName.test(file.name))
                     .sort((a, b) => a.webkitRelativePath.localeCompare(b.webkitRelativePath))));
    }
    element('play').addEventListener('click', togglePause);
    element('stop').addEventListener('click', stop);
    element('next').addEventListener('click', () => goTo(1));
    element('previous').addEventListener('click', () => goTo(-1));
    element('repeat').addEventListener('change', (event) => {
        state.repeat = event.target.value;
    });
    element('seek').addEventListener('click', (event) => {
        const entry = state.entries[state.current];
        if (!entry || entry.durationMs <= 0) return;
        const box = event.currentTarget.getBoundingClientRect();
        seekTo((event.clientX - box.left) / box.width * entry.durationMs);
    });

    const keys = {
        ' ': togglePause,
        ArrowLeft: () => jumpOrder(-1),
        ArrowRight: () => jumpOrder(1),
        n: () => goTo(1),
        p: () => goTo(-1),
    };
    function typing(event) {
        const target = event.target;
        if (!target) return false;
        return target.tagName === 'SELECT' || (target.tagName === 'INPUT' && target.type !== 'file');
    }
    document.addEventListener('keydown', (event) => {
        const action = keys[event.key];
        const modified = event.ctrlKey || event.altKey || event.metaKey;
        if (!action || !state.ready || modified || typing(event)) return;
        event.preventDefault();
        action();
    });
    // A focused button would take the space as a click of its own when the key comes up.
    document.addEventListener('keyup', (event) => {
        if (event.key === ' ' && !typing(event)) event.preventDefault();
    });

    const drop = element('drop');
    document.addEventListener('dragover', (event) => {
        event.preventDefault();
        drop.classList.add('over');
    });
    document.addEventListener('dragleave', () => drop.classList.remove('over'));
    document.addEventListener('drop', (event) => {
        event.preventDefault();
        drop.classList.remove('over');
        const files = droppedFiles(event.dataTransfer);
        queue(async () => add(await files()));
    });

    function start() {
        state.ready = true;
        setInterval(tick, PollMs);
        const frame = () => {
            showHeard();
            requestAnimationFrame(frame);
        };
        requestAnimationFrame(frame);
        QuarnPlayerPage.ready = true;
    }

    window.QuarnPlayerPage = {cellText: cellText, ready: false};
    // Files given before the player was ready wait in the queue until it is.
    let readyNow = null;
    state.busy = new Promise((resolve) => {
        readyNow = resolve;
    });
    const begin = () => {
        start();
        readyNow();
    };
    if (Module.calledRun) begin();
    else Module.onRuntimeInitialized = begin;
})();
