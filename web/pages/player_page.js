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
    const SeekStepMs = 10000; // , and . as in quarn-xm play
    const StoredPlaylist = 'quarn-player-playlist';
    // How much of each cell the pattern view shows, fullest first: the first whose rows fit is used.
    const CellDetails = [
        {chars: 13, separator: ' \u2502 '}, // note, instrument, volume column, effect
        {chars: 6, separator: ' \u2502 '},  // note and instrument
        {chars: 3, separator: '\u2502'},    // note
    ];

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
        muted: 0, // bit c: channel c is silenced
        volume: 1, // 0 to 1, at the page's sound output
        remembered: [], // names of the playlist kept from the last visit, to be chosen again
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
        const samples = element('samples');
        samples.textContent = '';
        for (let i = 0; i < count; ++i) {
            for (let k = 0; k < Module._quarnPlayerSampleCount(i); ++k) {
                const item = document.createElement('li');
                item.textContent = hex(i + 1) + '.' + k + ' ' + text(Module._quarnPlayerSampleName(i, k));
                samples.appendChild(item);
            }
        }
        entry.durationMs = durationMs;
        setMuted(0);
        shown.order = -1;
        element('song').hidden = false;
    }

    function songName(entry) {
        return entry.title || entry.name;
    }

    // Play or Pause: a song that waits for the visitor's first click to sound does not say Pause.
    function showPlayButton() {
        const waiting = QuarnWeb.status.audio === 'waiting';
        const sounding = state.playing && !state.paused && !waiting;
        element('play').textContent = sounding ? 'Pause' : 'Play';
    }

    function setPlaying(playing, paused) {
        state.playing = playing;
        state.paused = playing && paused;
        showPlayButton();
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

    function seekBy(ms) {
        if (state.playing) seekTo(Math.max(0, state.heard.ms + ms));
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

    function tooLarge(size) {
        const limit = Module._quarnPlayerMaxBytes();
        return size > limit ? 'The file is too large for an XM module (over ' + limit / (1 << 20) + ' MiB).' : '';
    }

    // The file's bytes, its size checked before anything is read.
    async function bytesOf(file) {
        const refusal = tooLarge(file.size);
        if (refusal) throw new RangeError(refusal);
        return new Uint8Array(await file.arrayBuffer());
    }

    function readRefusal(error) {
        return error instanceof RangeError ? error.message : 'The file could not be read (' + error.message + ').';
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
            entry.refusal = readRefusal(error);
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
            const remove = document.createElement('button');
            remove.type = 'button';
            remove.className = 'remove';
            remove.title = 'remove from the list';
            remove.setAttribute('aria-label', 'remove');
            remove.addEventListener('click', (event) => {
                event.stopPropagation();
                removeEntry(index);
            });
            item.append(name, length, remove);
            if (index === state.current) item.className = 'current';
            if (entry.refusal) item.classList.add('refused');
            else item.addEventListener('click', () => queue(() => load(index)));
            list.appendChild(item);
        });
        element('playlist-box').hidden = state.entries.length === 0;
        element('transport').hidden = state.entries.length < 2;
        storePlaylist();
    }

    // The names only: a page cannot open a visitor's files again by itself.
    function storePlaylist() {
        try {
            window.localStorage.setItem(StoredPlaylist, JSON.stringify(state.entries.map((entry) => entry.name)));
        } catch (error) {
            // storage refused (private mode, full): the list is simply not kept
        }
    }

    function rememberedPlaylist() {
        try {
            const names = JSON.parse(window.localStorage.getItem(StoredPlaylist) || '[]');
            return Array.isArray(names) ? names.filter((name) => typeof name === 'string') : [];
        } catch (error) {
            return [];
        }
    }

    function removeEntry(index) {
        if (!state.ready || index < 0 || index >= state.entries.length) return;
        if (index === state.current) {
            stop();
            element('song').hidden = true;
            state.current = -1;
        } else if (index < state.current) {
            state.current -= 1;
        }
        state.entries.splice(index, 1);
        showPlaylist();
    }

    // A random order (Fisher-Yates), the song that plays staying where it went.
    function shuffle() {
        const entries = state.entries;
        const playing = entries[state.current];
        for (let i = entries.length - 1; i > 0; --i) {
            const j = Math.floor(Math.random() * (i + 1));
            [entries[i], entries[j]] = [entries[j], entries[i]];
        }
        state.current = playing ? entries.indexOf(playing) : -1;
        showPlaylist();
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
                entry.refusal = readRefusal(error);
            }
            state.entries.push(entry);
        }
        showPlaylist();
        const loaded = state.entries[state.current];
        if (loaded && !loaded.refusal) return;
        const playable = state.entries.findIndex((entry, index) => index >= first && !entry.refusal);
        if (playable >= 0) await load(playable);
        else if (state.entries.length > first) {
            // The reason shows once: in the line for a file alone, in the list beside the others.
            const refused = state.entries[state.entries.length - 1];
            element('song').hidden = true;
            if (state.entries.length === 1) {
                state.entries.pop();
                showPlaylist();
            }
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

    const dragging = {active: false, ms: 0}; // the seek bar while the pointer holds it

    function setVolume(volume) {
        state.volume = Math.max(0, Math.min(1, volume));
        QuarnWeb.setVolume(state.volume);
    }

    const shown = {order: -1, row: -1, width: 0};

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

    // The fullest cell detail whose rows fit the view's width, and the width of one character.
    function cellDetail(channels, rowDigits) {
        const view = element('pattern');
        const probe = document.createElement('span');
        probe.textContent = '0'.repeat(100);
        view.appendChild(probe);
        const charWidth = probe.getBoundingClientRect().width / 100;
        probe.remove();
        const room = view.clientWidth;
        for (const detail of CellDetails) {
            const chars = rowDigits + channels * (detail.separator.length + detail.chars);
            if (chars * charWidth <= room) return detail;
        }
        return CellDetails[CellDetails.length - 1];
    }

    function showPattern(order, row) {
        const channels = Module._quarnPlayerChannels();
        const view = element('pattern');
        const width = view.clientWidth;
        if (order === shown.order && row === shown.row && width === shown.width) return;
        shown.order = order;
        shown.row = row;
        shown.width = width;
        const rows = Module._quarnPlayerPatternRows(order);
        const cells = Module._quarnPlayerPatternCells(order);
        const bytes = Module.HEAPU8;
        const rowDigits = rows > 100 ? 3 : 2;
        const detail = cellDetail(channels, rowDigits);
        view.textContent = '';
        for (let r = row - PatternRowsAround; r <= row + PatternRowsAround; ++r) {
            const line = document.createElement('div');
            if (r >= 0 && r < rows && cells) {
                line.append(String(r).padStart(rowDigits, '0'));
                for (let c = 0; c < channels; ++c) {
                    const at = cells + (r * channels + c) * CellBytes;
                    const cell = document.createElement('span');
                    cell.className = state.muted & (1 << c) ? 'cell muted' : 'cell';
                    cell.textContent = cellText(...bytes.subarray(at, at + CellBytes)).slice(0, detail.chars);
                    line.append(detail.separator, cell);
                }
            } else {
                line.textContent = ' ';
            }
            if (r === row) line.className = 'now';
            view.appendChild(line);
        }
        placeMeters(channels);
    }

    // One meter per channel, each exactly over its column of the pattern view.
    function placeMeters(channels) {
        const meters = element('meters');
        while (meters.children.length > channels) meters.lastChild.remove();
        while (meters.children.length < channels) {
            const meter = document.createElement('div');
            const channel = meters.children.length;
            meter.className = 'meter';
            meter.title = 'channel ' + (channel + 1) + ': click to mute, Shift+click to solo';
            meter.appendChild(document.createElement('div'));
            meter.addEventListener('click', (event) => meterClicked(channel, event.shiftKey));
            meters.appendChild(meter);
        }
        const view = element('pattern');
        const line = view.querySelector('.now') || view.firstChild;
        const columns = line ? line.querySelectorAll('.cell') : [];
        const origin = view.getBoundingClientRect().left - view.scrollLeft;
        for (let c = 0; c < channels; ++c) {
            const meter = meters.children[c];
            const box = columns[c] ? columns[c].getBoundingClientRect() : null;
            meter.hidden = !box;
            if (!box) continue;
            meter.style.left = box.left - origin - view.scrollLeft + 'px';
            meter.style.width = box.width + 'px';
            meter.classList.toggle('muted', (state.muted & (1 << c)) !== 0);
        }
    }

    function setMuted(mask) {
        state.muted = mask >>> 0;
        Module._quarnPlayerSetMuted(state.muted);
        shown.order = -1; // the view shows the muted columns dimmed
    }

    // A click mutes or unmutes the channel; with Shift it plays alone, or all again when it already did.
    function meterClicked(channel, solo) {
        const bit = (1 << channel) >>> 0;
        const channels = Module._quarnPlayerChannels();
        const all = channels >= 32 ? 0xFFFFFFFF : ((1 << channels) >>> 0) - 1;
        if (!solo) return setMuted(state.muted ^ bit);
        const alone = (all & ~bit) >>> 0;
        setMuted(state.muted === alone ? 0 : alone);
    }

    function drawMeters(levels, channels) {
        const meters = element('meters').children;
        for (let c = 0; c < meters.length; ++c) {
            const level = c < channels ? levels[c] || 0 : 0;
            const db = level > 0 ? 20 * Math.log10(level / FullLevel) : MeterFloorDb;
            const fraction = Math.max(0, Math.min(1, 1 - db / MeterFloorDb));
            meters[c].firstChild.style.height = fraction * 100 + '%';
            meters[c].classList.toggle('loud', fraction > 0.9);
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
        const shownMs = dragging.active ? dragging.ms : ms;
        element('seek-fill').style.width = (durationMs > 0 ? Math.min(1, shownMs / durationMs) * 100 : 0) + '%';
        showPlayButton();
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
    // The seek bar: the time under the pointer shows above it; a press or a drag goes there on release.
    const seekBar = element('seek');
    function msAtPointer(event) {
        const entry = state.entries[state.current];
        if (!entry || entry.durationMs <= 0) return -1;
        const box = seekBar.getBoundingClientRect();
        return Math.max(0, Math.min(1, (event.clientX - box.left) / box.width)) * entry.durationMs;
    }
    function showTimeAt(event) {
        const ms = msAtPointer(event);
        const label = element('seek-time');
        label.hidden = ms < 0;
        if (ms < 0) return ms;
        label.textContent = clock(ms);
        label.style.left = (event.clientX - seekBar.getBoundingClientRect().left) + 'px';
        return ms;
    }
    seekBar.addEventListener('pointerdown', (event) => {
        const ms = showTimeAt(event);
        if (ms < 0 || event.button !== 0) return;
        seekBar.setPointerCapture(event.pointerId);
        dragging.active = true;
        dragging.ms = ms;
    });
    seekBar.addEventListener('pointermove', (event) => {
        const ms = showTimeAt(event);
        if (dragging.active && ms >= 0) dragging.ms = ms;
    });
    seekBar.addEventListener('pointerup', (event) => {
        if (!dragging.active) return;
        dragging.active = false;
        const ms = msAtPointer(event);
        if (ms >= 0) seekTo(ms);
    });
    seekBar.addEventListener('pointercancel', () => {
        dragging.active = false;
    });
    seekBar.addEventListener('pointerleave', () => {
        if (!dragging.active) element('seek-time').hidden = true;
    });

    element('volume').addEventListener('input', (event) => setVolume(Number(event.target.value) / 100));
    element('shuffle').addEventListener('click', shuffle);

    const keys = {
        ' ': togglePause,
        ',': () => seekBy(-SeekStepMs),
        '.': () => seekBy(SeekStepMs),
        PageUp: () => seekBy(-SeekStepMs),
        PageDown: () => seekBy(SeekStepMs),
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

    // player.html#url=ADDRESS plays the module at ADDRESS (same-origin, or a server that allows the page).
    function linkedUrl() {
        const found = /(?:^#|&)url=([^&]*)/.exec(window.location.hash);
        return found ? decodeURIComponent(found[1]) : '';
    }

    async function fetchLinked(address) {
        let response;
        try {
            response = await fetch(address);
        } catch (error) {
            throw new Error('The module at ' + address + ' could not be fetched (' + error.message + ').');
        }
        if (!response.ok)
            throw new Error('The module at ' + address + ' could not be fetched (' + response.status + ' ' +
                            response.statusText + ').');
        const declared = Number(response.headers.get('Content-Length'));
        const refusal = tooLarge(declared || 0);
        if (refusal) throw new Error(refusal);
        const bytes = await response.arrayBuffer();
        const name = decodeURIComponent(new URL(address, window.location.href).pathname.split('/').pop()) ||
                     'linked.xm';
        return new File([bytes], name);
    }

    function playLinked() {
        const address = linkedUrl();
        if (!address) return;
        queue(async () => {
            try {
                await add([await fetchLinked(address)]);
            } catch (error) {
                QuarnWeb.showLine(error.message, 'refusal');
            }
        });
    }
    window.addEventListener('hashchange', playLinked);
    element('pattern').addEventListener('scroll', () => placeMeters(Module._quarnPlayerChannels()));
    window.addEventListener('resize', () => {
        shown.width = -1; // the view picks its cell detail for the new width
    });

    function start() {
        state.ready = true;
        state.remembered = rememberedPlaylist();
        if (state.remembered.length && !linkedUrl())
            QuarnWeb.showLine('Last time: ' + state.remembered.join(', ') + ' \u2014 choose or drop them to play again.',
                              'hint');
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
        playLinked();
    };
    if (Module.calledRun) begin();
    else Module.onRuntimeInitialized = begin;
})();
