#!/usr/bin/python3
"""The browser build in headless Chromium: the intro's frames and sound against quarn-capture's, the
user-gesture rule for sound, Escape, and the module player page.

Usage: browser_test.py --web DIR --capture QUARN_CAPTURE --module XM [--screenshot PNG] [unittest options]
"""
import argparse
import base64
import functools
import gzip
import http.client
import http.server
import os
import shutil
import socket
import socketserver
import struct
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import urllib.parse
import wave

from PIL import Image
from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.support.ui import WebDriverWait

SEED = 1
WIDTH, HEIGHT = 640, 480
# openFullScreen shows the black back buffer and the first pass presents it again: present n shows the
# frame the intro drew in pass n - 2, which is quarn-capture's frame n - 2.
FIRST_SCENE_PRESENT = 2
CAPTURE_FRAMES = [0, 1, 2, 59, 240]
CAPTURE_FPS = 60
MIX_RATE = 44100
# More than the 88 400-frame ring, so the recording holds blocks the stream refilled while it played.
RECORD_FRAMES = 3 * MIX_RATE
PAGE_TIMEOUT = 60
SIZE_BUDGET = 1_500_000

ARGS = None
REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
BLOCK_MS = 884 * 1000 / MIX_RATE  # a seek lands at the start of the ring block at or before its time


def short_song(title, rows=8):
    """An XM module of one silent channel that plays rows rows at speed 3, 125 BPM (60 ms a row)."""
    header = bytearray(b'Extended Module: ' + title.encode('ascii').ljust(20, b'\0') + b'\x1a' +
                       b'test'.ljust(20, b'\0') + struct.pack('<HI', 0x0104, 276))
    orders = bytes([0]) + bytes(255)
    header += struct.pack('<8H', 1, 0, 1, 1, 0, 1, 3, 125) + orders
    pattern = struct.pack('<IBHH', 9, 0, rows, rows * 5) + bytes(rows * 5)
    return bytes(header + pattern)


def many_channel_song(channels=32, rows=64):
    """An XM module whose channels all hold a looped square wave from row 0 on, at speed 6, 125 BPM, over
    two orders of one pattern; every row shows a note in every channel."""
    header = bytearray(b'Extended Module: ' + b'many channels'.ljust(20, b'\0') + b'\x1a' +
                       b'test'.ljust(20, b'\0') + struct.pack('<HI', 0x0104, 276))
    header += struct.pack('<8H', 2, 0, channels, 1, 1, 1, 6, 125) + bytes(256)
    cells = bytearray()
    for row in range(rows):
        for channel in range(channels):
            note = 49 + channel % 12 if row % 16 == 0 else 0  # C-4 and up
            cells += bytes([note, 1 if note else 0, 0x50 if note else 0, 0, 0])
    pattern = struct.pack('<IBHH', 9, 0, rows, len(cells)) + bytes(cells)
    wave_bytes = [64] * 32 + [-64] * 32
    deltas, previous = bytearray(), 0
    for value in wave_bytes:
        deltas.append((value - previous) & 0xFF)
        previous = value
    instrument = (struct.pack('<I', 263) + b'square'.ljust(22, b'\0') + bytes([0]) + struct.pack('<HI', 1, 40) +
                  bytes(96 + 48 + 48 + 14) + struct.pack('<H', 0) + bytes(22))
    sample = (struct.pack('<III', len(deltas), 0, len(deltas)) + bytes([64, 0, 1, 128, 0, 0]) +
              b'square wave'.ljust(22, b'\0'))
    return bytes(header + pattern + instrument + sample + deltas)


def retitled(module, title):
    """The module bytes with another module name."""
    return module[:17] + title.encode('ascii').ljust(20, b'\0') + module[37:]


def free_port():
    with socket.socket() as probe:
        probe.bind(('127.0.0.1', 0))
        return probe.getsockname()[1]


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


class CorsHandler(QuietHandler):
    """Lets a page of any origin read what it serves."""

    def end_headers(self):
        self.send_header('Access-Control-Allow-Origin', '*')
        super().end_headers()


class Server:
    """The web folder on 127.0.0.1 at a free port, in a thread of this process."""

    def __init__(self, directory, handler_class=QuietHandler):
        handler = functools.partial(handler_class, directory=directory)
        self.httpd = socketserver.ThreadingTCPServer(('127.0.0.1', 0), handler)
        self.httpd.daemon_threads = True
        self.port = self.httpd.server_address[1]
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.thread.start()

    def url(self, path):
        return 'http://127.0.0.1:%d/%s' % (self.port, path)

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()


def start_browser(profile):
    options = webdriver.ChromeOptions()
    options.binary_location = shutil.which('chromium') or '/usr/bin/chromium'
    flags = ['--headless=new', '--autoplay-policy=no-user-gesture-required', '--disable-gpu',
             '--disable-background-networking', '--disable-component-update', '--disable-sync',
             '--no-first-run', '--disable-quic', '--window-size=1024,800', '--user-data-dir=' + profile,
             '--disable-dev-shm-usage']  # containers often give /dev/shm too little room for the renderer
    if os.geteuid() == 0:
        flags.append('--no-sandbox')  # Chromium refuses to start its sandbox as root
    for flag in flags:
        options.add_argument(flag)
    options.set_capability('goog:loggingPrefs', {'browser': 'ALL'})
    service = Service(shutil.which('chromedriver') or '/usr/bin/chromedriver')
    return webdriver.Chrome(service=service, options=options)


def capture_reference(capture, directory):
    """quarn-capture's frames and soundtrack for the seed: {frame: RGB bytes}, 16-bit stereo bytes."""
    frames = max(CAPTURE_FRAMES + [RECORD_FRAMES * CAPTURE_FPS // MIX_RATE]) + 1
    png_dir = os.path.join(directory, 'png')
    wav_path = os.path.join(directory, 'sound.wav')
    subprocess.run([capture, '--seed', str(SEED), '--frames', str(frames), '--png', png_dir, '--wav',
                    wav_path], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    pictures = {}
    for k in CAPTURE_FRAMES:
        with Image.open(os.path.join(png_dir, 'frame-%06d.png' % k)) as image:
            pictures[k] = image.convert('RGB').tobytes()
    with wave.open(wav_path, 'rb') as sound:
        pcm = sound.readframes(sound.getnframes())
    return pictures, pcm


def rgb_of_rgba(rgba):
    out = bytearray(len(rgba) // 4 * 3)
    out[0::3] = rgba[0::4]
    out[1::3] = rgba[1::4]
    out[2::3] = rgba[2::4]
    return bytes(out)


def first_difference(a, b, unit):
    for i in range(0, min(len(a), len(b)), unit):
        if a[i:i + unit] != b[i:i + unit]:
            return i // unit
    return None


class BrowserTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.mkdtemp(prefix='quarn-browser-')
        cls.pictures, cls.pcm = capture_reference(ARGS.capture, cls.scratch)
        cls.server = Server(ARGS.web)
        cls.driver = start_browser(os.path.join(cls.scratch, 'profile'))

    @classmethod
    def tearDownClass(cls):
        cls.driver.quit()
        cls.server.close()
        shutil.rmtree(cls.scratch, ignore_errors=True)

    def open(self, page, script=None):
        """Loads page; script, when given, runs first in it (to take away what a browser may lack)."""
        self.driver.get_log('browser')  # what the previous page left
        injected = None
        if script:
            injected = self.driver.execute_cdp_cmd('Page.addScriptToEvaluateOnNewDocument',
                                                   {'source': script})
        try:
            self.driver.get(self.server.url(page))
        finally:
            if injected:
                self.driver.execute_cdp_cmd('Page.removeScriptToEvaluateOnNewDocument',
                                            {'identifier': injected['identifier']})

    def state(self, expression):
        return self.driver.execute_script('return ' + expression)

    def wait_for(self, expression, timeout=PAGE_TIMEOUT):
        """Waits until the page's own state makes expression true."""
        WebDriverWait(self.driver, timeout, poll_frequency=0.05).until(
            lambda driver: driver.execute_script('return ' + expression),
            'the page never reached: %s (line: %r)' % (expression, self.state('window.quarn && quarn.line')))

    def console_problems(self, expected=()):
        """Errors and warnings in the console, but for those containing one of the expected texts."""
        return [entry['message'] for entry in self.driver.get_log('browser')
                if entry['level'] in ('SEVERE', 'WARNING')
                and not any(text in entry['message'] for text in expected)]

    def click_page(self):
        body = self.driver.find_element(By.TAG_NAME, 'body')
        ActionChains(self.driver).move_to_element(body).click().perform()

    def press(self, key):
        ActionChains(self.driver).send_keys(key).perform()

    def test_intro_frames_equal_the_capture_and_the_console_stays_clean(self):
        presents = [k + FIRST_SCENE_PRESENT for k in CAPTURE_FRAMES]
        self.open('index.html?seed=%d&keep=0,1,%s' % (SEED, ','.join(map(str, presents))))
        self.wait_for("quarn.phase === 'running' && Object.keys(quarn.keptFrames).length === %d"
                      % (len(presents) + 2))
        kept = self.state('quarn.keptFrames')
        for black in ('0', '1'):
            self.assertEqual(rgb_of_rgba(base64.b64decode(kept[black])), bytes(WIDTH * HEIGHT * 3),
                             'present %s is not the black back buffer' % black)
        for k, present in zip(CAPTURE_FRAMES, presents):
            shown = rgb_of_rgba(base64.b64decode(kept[str(present)]))
            wrong = first_difference(shown, self.pictures[k], 3)
            self.assertIsNone(wrong, 'capture frame %d differs at pixel %s (x %s, y %s)'
                              % (k, wrong, wrong and wrong % WIDTH, wrong and wrong // WIDTH))
        self.assertEqual(self.console_problems(), [])
        times = self.state('quarn.presentMs')
        print('\n  navigation to first frame: %.0f ms (black), to the first scene frame: %.0f ms'
              % (times[0], times[FIRST_SCENE_PRESENT]), file=sys.stderr)
        if ARGS.screenshot:
            self.driver.save_screenshot(ARGS.screenshot)

    def test_the_page_paces_sixty_intro_frames_a_second_by_animation_frame_time(self):
        self.open('index.html')
        self.wait_for("quarn.phase === 'running'")
        for rate, native, expected in ((144, False, 60), (75, False, 60), (120, False, 60), (60, False, 60),
                                       (50, False, 50), (144, True, 144)):
            with self.subTest(rate=rate, native=native):
                counts = self.driver.execute_script(
                    'const [rate, native] = arguments; const pacer = QuarnWeb.framePacer(native);'
                    'const due = [0, 0, 0, 0];'
                    'for (let k = 0; k < 4 * rate; ++k) {'
                    '    const time = 5 + k * 1000 / rate + [0, 0.4, -0.4][k % 3];'  # animation frames jitter
                    '    if (pacer.frameIsDue(time)) due[Math.floor(time / 1000)] += 1;'
                    '}'
                    'return due;', rate, native)
                self.assertEqual(counts[1:3], [expected, expected])

    def check_sound_equals_render(self, page, script, expected_warnings):
        self.open(page, script)
        self.wait_for("quarn.phase === 'running' && quarn.audio === 'waiting' && quarn.presents > 30")
        self.assertEqual(self.state('quarn.framesPlayed'), 0)
        self.assertEqual(self.state('quarn.line'), 'click or press a key for sound')
        self.click_page()
        self.wait_for("quarn.audio === 'playing'")
        self.assertEqual(self.state('quarn.line'), '')
        self.wait_for('quarn.recording !== null', timeout=PAGE_TIMEOUT + RECORD_FRAMES // MIX_RATE)
        recorded = base64.b64decode(self.state('quarn.recording'))
        expected = self.pcm[:RECORD_FRAMES * 4]
        self.assertEqual(len(recorded), len(expected))
        wrong = first_difference(recorded, expected, 4)
        self.assertIsNone(wrong, 'the sound played differs from the offline render at frame %s' % wrong)
        self.assertEqual(self.console_problems(expected_warnings), [])
        return self.state('quarn.audioKind')

    def test_sound_waits_for_a_click_then_plays_the_render_from_the_song_start(self):
        # The browser warns that the fallback is deprecated: it is used only where worklets are missing. A
        # page in the background gets no animation frames: its timer alone must keep the ring refilled.
        background = ('Object.defineProperty(Document.prototype, "hidden", {get() { return true; }});'
                      'window.requestAnimationFrame = function () { return 0; };')
        for forced, script, kind, warnings in (
                ('', None, 'worklet', ()),
                ('&audio=script', None, 'script', ('ScriptProcessorNode is deprecated',)),
                ('', background, 'worklet', ())):
            with self.subTest(kind=kind, background=script is not None):
                page = 'index.html?seed=%d&record=%d%s' % (SEED, RECORD_FRAMES, forced)
                self.assertEqual(self.check_sound_equals_render(page, script, warnings), kind)

    def test_a_key_starts_sound_and_escape_ends_the_intro(self):
        self.open('index.html')
        self.wait_for("quarn.phase === 'running' && quarn.audio === 'waiting'")
        self.press('a')
        self.wait_for("quarn.audio === 'playing' && quarn.framesPlayed > 0")
        self.press(Keys.ESCAPE)
        self.wait_for("quarn.phase === 'ended'")
        self.assertEqual(self.state('quarn.line'), 'Quarn has ended \u2014 reload to watch again')
        self.assertEqual(self.state('quarn.audio'), 'off')
        self.assertTrue(self.state("document.getElementById('screen').hidden"))
        presents, played = self.state('quarn.presents'), self.state('quarn.framesPlayed')
        # Half a second of animation frames later nothing has moved: no frame, no sound.
        self.driver.execute_async_script(
            'const done = arguments[0]; let n = 30; const f = () => --n ? requestAnimationFrame(f) : done();'
            'requestAnimationFrame(f);')
        self.assertEqual((self.state('quarn.presents'), self.state('quarn.framesPlayed')), (presents, played))
        self.assertEqual(self.console_problems(), [])

    def test_canvas_fills_the_window_at_four_to_three(self):
        for width, height in ((1024, 800), (1280, 600), (500, 900)):
            with self.subTest(window=(width, height)):
                self.driver.set_window_size(width, height)
                self.open('index.html')
                self.wait_for("quarn.presents > 2 && quarn.audio === 'waiting'")
                inner = self.state('[window.innerWidth, window.innerHeight]')
                line = self.state("document.getElementById('line').offsetHeight")
                box = self.state("(r => [r.width, r.height])(document.getElementById('screen')"
                                 ".getBoundingClientRect())")
                self.assertAlmostEqual(box[0] / box[1], 4 / 3, delta=0.01)
                fills_width = abs(box[0] - inner[0]) <= 1
                fills_height = abs(box[1] - (inner[1] - line)) <= 1
                self.assertTrue(fills_width or fills_height, (box, inner))
                rendering = "getComputedStyle(document.getElementById('screen')).imageRendering"
                self.assertEqual(self.state(rendering), 'pixelated')
        self.driver.set_window_size(1024, 800)

    def test_a_browser_without_webaudio_or_canvas_gets_one_readable_line(self):
        cases = (('delete window.AudioContext; delete window.webkitAudioContext;',
                  'Quarn cannot play sound here', 'running'),
                 ('HTMLCanvasElement.prototype.getContext = function () { return null; };',
                  'Quarn cannot draw here', 'ended'))
        for script, line, phase in cases:
            with self.subTest(missing=line):
                self.open('index.html', script)
                self.wait_for("quarn.phase === %r && quarn.line !== ''" % phase)
                shown = self.driver.find_element(By.ID, 'line').text
                self.assertTrue(shown.startswith(line), shown)
                self.assertNotIn('\n', shown)
                if phase == 'running':  # the picture goes on in silence
                    presents = self.state('quarn.presents')
                    self.wait_for('quarn.presents > %d + 10' % presents)
                self.assertEqual(self.console_problems(), [])

    def test_loop_player_wraps_takes_rewrites_and_steps_through_the_ring(self):
        self.open('index.html')
        self.wait_for("quarn.phase === 'running'")
        result = self.driver.execute_script('''
            const ring = new Int16Array([0, 1, 10, 11, 20, 21, 30, 31]); // four frames
            const take = (player, n) => {
                const left = new Float32Array(n), right = new Float32Array(n);
                player.render(left, right);
                return [Array.from(left, v => v * 32768), Array.from(right, v => v * 32768)];
            };
            const player = new QuarnLoopPlayer(ring.slice(), 1, 6);
            const first = take(player, 6);
            const recording = Array.from(player.takeRecording());
            const again = player.takeRecording();
            player.write(2, new Int16Array([-32768, 32767]));
            const rewritten = take(player, 2);
            const slow = new QuarnLoopPlayer(ring.slice(), 0.5, 0);
            const stepped = take(slow, 4);
            return {first, played: player.played(), recording, again, rewritten, stepped,
                    slowPlayed: slow.played()};
        ''')
        self.assertEqual(result['first'], [[0, 10, 20, 30, 0, 10], [1, 11, 21, 31, 1, 11]])
        self.assertEqual(result['played'], 8)
        self.assertEqual(result['recording'], [0, 1, 10, 11, 20, 21, 30, 31, 0, 1, 10, 11])
        self.assertIsNone(result['again'])  # handed out once
        self.assertEqual(result['rewritten'], [[-32768, 30], [32767, 31]])  # frame 2 rewritten, frame 3 not
        self.assertEqual(result['stepped'], [[0, 0, 10, 10], [1, 1, 11, 11]])
        self.assertEqual(result['slowPlayed'], 2)

    def test_a_program_that_cannot_load_leaves_a_line_not_a_blank_page(self):
        self.driver.execute_cdp_cmd('Network.enable', {})
        self.driver.execute_cdp_cmd('Network.setBlockedURLs', {'urls': ['*quarn.wasm']})
        try:
            self.open('index.html')
            self.wait_for("quarn.phase === 'failed'")
        finally:
            self.driver.execute_cdp_cmd('Network.setBlockedURLs', {'urls': []})
        shown = self.driver.find_element(By.ID, 'line').text
        self.assertTrue(shown.startswith('Quarn could not start: '), shown)
        self.assertNotIn('\n', shown)
        self.driver.get_log('browser')  # the blocked request and the runtime's own report of it

    def test_the_page_and_its_files_fit_the_size_budget(self):
        files = ['index.html', 'quarn.js', 'quarn.wasm']
        total = sum(os.path.getsize(os.path.join(ARGS.web, f)) for f in files)
        print('\n  index.html with quarn.js and quarn.wasm: %d bytes' % total, file=sys.stderr)
        self.assertLess(total, SIZE_BUDGET)

    def test_player_page_shows_the_module_and_plays_it(self):
        self.open('player.html')
        self.wait_for("window.quarn && quarn.phase === 'running'")
        self.driver.find_element(By.ID, 'file').send_keys(os.path.abspath(ARGS.module))
        self.wait_for("!document.getElementById('song').hidden")
        with open(ARGS.module, 'rb') as module:
            header = module.read(80)
        text = lambda id: self.driver.find_element(By.ID, id).text
        self.assertEqual(text('title'), header[17:37].rstrip(b'\0 ').decode('ascii'))
        self.assertEqual(text('channels'), str(int.from_bytes(header[68:70], 'little')))
        names = self.driver.find_elements(By.CSS_SELECTOR, '#instruments li')
        self.assertEqual(len(names), int.from_bytes(header[72:74], 'little'))
        self.assertTrue(all(name.text for name in names))
        self.assertRegex(text('duration'), r'^\d+:\d\d\.\d$')
        self.click_page()  # the visitor's gesture lets the sound start
        self.wait_for("quarn.audio === 'playing' && quarn.framesPlayed > 2 * %d" % MIX_RATE)
        heard = "document.getElementById('heard').textContent"
        self.wait_for("/^order \\d+, row [1-9]\\d*, 0:0[2-9]\\.\\d$/.test(%s)" % heard)
        self.driver.find_element(By.ID, 'stop').click()
        self.wait_for("document.getElementById('heard').textContent === 'stopped' && quarn.audio === 'off'")
        self.driver.find_element(By.ID, 'play').click()  # from the song's start again
        self.wait_for("/^order 0, row \\d+, 0:00\\.[1-9]$/.test(%s)" % heard)
        self.assertEqual(self.console_problems(), [])

    def test_player_page_takes_a_dropped_file(self):
        with open(ARGS.module, 'rb') as module:
            encoded = base64.b64encode(module.read()).decode('ascii')
        self.open('player.html')
        self.wait_for("window.quarn && quarn.phase === 'running'")
        self.driver.execute_script(
            'const bytes = Uint8Array.from(atob(arguments[0]), c => c.charCodeAt(0));'
            'const transfer = new DataTransfer();'
            'transfer.items.add(new File([bytes], "dropped.xm"));'
            'const drop = new DragEvent("drop", {dataTransfer: transfer, bubbles: true, cancelable: true});'
            'document.dispatchEvent(drop);',
            encoded)
        self.wait_for("!document.getElementById('song').hidden")
        self.assertEqual(self.driver.find_element(By.ID, 'channels').text, str(int.from_bytes(
            base64.b64decode(encoded)[68:70], 'little')))
        self.assertEqual(self.state('quarn.audio'), 'waiting')  # a drop is no gesture: sound waits for one
        self.press(Keys.SPACE)  # the first key lets the sound start and does not hold it as well
        self.wait_for("quarn.audio === 'playing' && quarn.framesPlayed > 0")
        self.assertFalse(self.state('quarnPlayer.paused'))
        self.assertEqual(self.console_problems(), [])

    def test_player_page_gives_the_reason_for_a_refused_file(self):
        cases = (('empty.xm', b'', 'The file is empty.'),
                 ('text.xm', b'just some text, not a module at all',
                  'The player refuses this file: not an XM module'),
                 ('old.xm', None, 'The player refuses this file: XM version 0x0101'))
        with open(ARGS.module, 'rb') as module:
            real = module.read()
        self.open('player.html')
        self.wait_for("window.quarn && quarn.phase === 'running'")
        for name, content, reason in cases:
            with self.subTest(file=name):
                path = os.path.join(self.scratch, name)
                with open(path, 'wb') as out:
                    # The real module marked with a format version the player does not read.
                    out.write(content if content is not None else real[:58] + b'\x01\x01' + real[60:])
                self.driver.find_element(By.ID, 'file').send_keys(path)
                self.wait_for("quarn.line.startsWith(%r)" % reason)
                self.assertTrue(self.state("document.getElementById('song').hidden"))
                self.assertNotIn('\n', self.state('quarn.line'))
                self.driver.find_element(By.ID, 'file').clear()
        self.assertEqual(self.console_problems(), [])

    def open_player(self, query=''):
        self.open('player.html' + query)
        self.wait_for('window.quarnPlayer && quarnPlayer.ready')

    def drop_files(self, files):
        """Drops (name, bytes) files on the player page in one drop."""
        self.driver.execute_script(
            'const transfer = new DataTransfer();'
            'for (const [name, data] of arguments[0])'
            '    transfer.items.add(new File([Uint8Array.from(atob(data), c => c.charCodeAt(0))], name));'
            'document.dispatchEvent(new DragEvent("drop", {dataTransfer: transfer, bubbles: true,'
            '                                              cancelable: true}));',
            [[name, base64.b64encode(data).decode('ascii')] for name, data in files])

    def test_player_playlist_goes_on_to_the_next_song_and_repeats(self):
        songs = [('first.xm', short_song('first')), ('second.xm', short_song('second')),
                 ('broken.xm', b'not a module'), ('third.xm', short_song('third', rows=4))]
        for repeat, stop_when, expected in (
                ('off', '!quarnPlayer.playing && quarnPlayer.played.length === 3', [0, 1, 3]),
                ('all', 'quarnPlayer.played.length >= 5', [0, 1, 3, 0, 1]),
                ('one', 'quarnPlayer.played.length >= 3', [0, 0, 0])):
            with self.subTest(repeat=repeat):
                self.open_player()
                self.drop_files(songs)
                self.wait_for('quarnPlayer.entries.length === 4 && quarnPlayer.played.length === 1')
                self.driver.find_element(By.CSS_SELECTOR, '#repeat option[value=%s]' % repeat).click()
                rows = [row.text for row in self.driver.find_elements(By.CSS_SELECTOR, '#playlist li')]
                self.assertEqual([row.split('\n')[0] for row in rows[:2]], ['first', 'second'])
                self.assertRegex(rows[0], r'\n0:00\.4$')  # 8 rows of 3 ticks of 20 ms
                self.assertRegex(rows[3], r'^third\n0:00\.2$')
                self.assertIn('broken.xm \u2014 The player refuses this file: not an XM module', rows[2])
                self.assertEqual(self.driver.title, 'first')
                self.click_page()  # the gesture that lets the sound start: the songs play and end
                self.wait_for(stop_when)
                self.assertEqual(self.state('quarnPlayer.played')[:len(expected)], expected)
                if repeat == 'off':
                    self.assertEqual(self.driver.title, 'Quarn XM player')
                    self.assertEqual(self.driver.find_element(By.ID, 'heard').text, 'stopped')
                self.assertEqual(self.console_problems(), [])

    def test_player_takes_a_chosen_folder_of_modules(self):
        folder = os.path.join(self.scratch, 'chosen', 'songs')
        os.makedirs(os.path.join(folder, 'deeper'), exist_ok=True)
        for path, content in (('b.xm', short_song('bee')), ('a.XM', short_song('ay')),
                              ('notes.txt', b'not a module'), ('deeper/c.xm', short_song('sea'))):
            with open(os.path.join(folder, path), 'wb') as out:
                out.write(content)
        self.open_player()
        self.assertTrue(self.driver.find_element(By.ID, 'folder-choice').is_displayed())
        self.driver.find_element(By.ID, 'folder').send_keys(folder)
        self.wait_for('quarnPlayer.entries.length === 3 && quarnPlayer.played.length === 1')
        self.assertEqual(self.state('quarnPlayer.entries.map(entry => [entry.name, entry.title])'),
                         [['songs/a.XM', 'ay'], ['songs/b.xm', 'bee'], ['songs/deeper/c.xm', 'sea']])
        self.assertEqual(self.driver.title, 'ay')
        self.assertEqual(self.console_problems(), [])

    def test_player_keys_go_to_the_next_and_previous_song_and_the_title_follows(self):
        with open(ARGS.module, 'rb') as module:
            long_song = module.read()
        self.open_player()
        self.drop_files([('a.xm', retitled(long_song, 'song a')), ('b.xm', retitled(long_song, 'song b')),
                         ('c.xm', retitled(long_song, 'song c'))])
        self.wait_for("quarnPlayer.entries.length === 3 && document.title === 'song a'")
        self.click_page()
        self.wait_for("quarn.audio === 'playing'")
        for key, index, title in (('n', 1, 'song b'), ('n', 2, 'song c'), ('n', 2, 'song c'),
                                  ('p', 1, 'song b'), ('p', 0, 'song a'), ('p', 0, 'song a')):
            with self.subTest(key=key, to=title):
                self.press(key)
                self.wait_for('quarnPlayer.current === %d && quarnPlayer.playing && document.title === %r'
                              ' && quarnPlayer.entries.length === 3' % (index, title))
        self.driver.find_element(By.CSS_SELECTOR, '#repeat option[value=all]').click()
        self.click_page()  # the keys go to the page again, not to the list of choices
        self.press('p')  # past the first, round to the last
        self.wait_for("quarnPlayer.current === 2 && document.title === 'song c'")
        self.driver.find_element(By.ID, 'next').click()
        self.wait_for("quarnPlayer.current === 0 && document.title === 'song a'")
        self.assertEqual(self.state('quarnPlayer.played'), [0, 1, 2, 1, 0, 2, 0])
        self.assertEqual(self.console_problems(), [])

    def heard_ms(self):
        return self.state('quarnPlayer.heard.ms')

    def wait_for_frames(self, count):
        """Lets count animation frames pass."""
        self.driver.execute_async_script(
            'const done = arguments[1]; let n = arguments[0];'
            'const f = () => --n ? requestAnimationFrame(f) : done(); requestAnimationFrame(f);', count)

    def test_player_pause_keeps_the_position_and_a_seek_plays_what_the_whole_render_has_there(self):
        record = MIX_RATE  # one second after each start
        self.open_player('?record=%d' % record)
        self.driver.find_element(By.ID, 'file').send_keys(os.path.abspath(ARGS.module))
        self.wait_for('quarnPlayer.playing')
        self.click_page()
        self.wait_for("quarn.audio === 'playing'")
        self.wait_for('quarn.recording !== null', timeout=PAGE_TIMEOUT + 1)
        from_start = base64.b64decode(self.state('quarn.recording'))
        self.assertIsNone(first_difference(from_start, self.pcm[:record * 4], 4))
        self.wait_for('quarnPlayer.heard.ms > 1200')
        self.driver.find_element(By.ID, 'play').click()  # it says Pause while the song plays
        self.wait_for("quarnPlayer.paused && document.getElementById('play').textContent === 'Play'")
        self.wait_for_frames(5)  # the sound card's last report before it held
        held = (self.heard_ms(), self.state('quarn.framesPlayed'))
        self.wait_for_frames(30)
        self.assertEqual((self.heard_ms(), self.state('quarn.framesPlayed')), held)
        self.assertEqual(self.driver.title, 'Quarn')  # a paused song keeps its title
        self.press(Keys.SPACE)
        self.wait_for('!quarnPlayer.paused && quarnPlayer.heard.ms > %d' % held[0])
        self.press(Keys.SPACE)
        self.wait_for('quarnPlayer.paused')
        # A click on the seek bar at about 2.5 s, while paused: it stays paused there.
        bar = self.driver.find_element(By.ID, 'seek')
        width = bar.size['width']
        duration = self.state('quarnPlayer.entries[0].durationMs')
        x = round(2500 / duration * width)
        self.driver.execute_script('quarn.recording = null;')
        ActionChains(self.driver).move_to_element_with_offset(bar, x - width // 2, 0).click().perform()
        self.wait_for('quarnPlayer.landedMs >= 0 && quarnPlayer.askedMs > 0')
        asked, landed = self.state('quarnPlayer.askedMs'), self.state('quarnPlayer.landedMs')
        self.assertAlmostEqual(asked, 2500, delta=2 * duration / width)
        self.assertLessEqual(landed, asked)
        self.assertGreater(landed, asked - BLOCK_MS)
        self.wait_for_frames(3)
        self.assertEqual(self.heard_ms(), int(landed))
        self.assertTrue(self.state('quarnPlayer.paused'))
        # The row heard there, not one of those mixed ahead: the song's first pattern keeps its tempo.
        with open(ARGS.module, 'rb') as module:
            speed, bpm = struct.unpack('<2H', module.read(80)[76:80])
        row_frames = speed * (5 * MIX_RATE // (2 * bpm))
        self.assertEqual((self.state('quarnPlayer.heard.order'), self.state('quarnPlayer.heard.row')),
                         (0, round(landed * MIX_RATE / 1000) // row_frames))
        self.assertRegex(self.driver.find_element(By.ID, 'time').text, r'^0:02\.[45] / 2:20\.2$')
        self.driver.find_element(By.ID, 'play').click()
        self.wait_for('quarn.recording !== null', timeout=PAGE_TIMEOUT + 1)
        first = round(landed * MIX_RATE / 1000)
        after_seek = base64.b64decode(self.state('quarn.recording'))
        wrong = first_difference(after_seek, self.pcm[first * 4:(first + record) * 4], 4)
        self.assertIsNone(wrong, 'the sound after the seek differs from the whole render at frame %s' % wrong)
        self.assertGreaterEqual(self.heard_ms(), int(landed))
        self.assertEqual(self.console_problems(), [])

    def test_player_shows_the_heard_row_in_tracker_notation_and_jumps_orders(self):
        cases = ((49, 1, 0x50, 0xA, 0x0F, 'C-4 01 40 A0F'),
                 (0, 0, 0, 0, 0, '... .. .. ...'),
                 (255, 0, 0, 0, 0, '=== .. .. ...'),
                 (96, 0x80, 0x10, 0xE, 0xD3, 'B-7 80 00 ED3'),
                 (2, 0x1F, 0x6A, 0x14, 0x20, 'C#0 1F -A K20'),
                 (13, 0, 0xF3, 0x21, 0x12, 'C-1 .. M3 X12'))
        self.open_player()
        for note, instrument, volume, effect, parameter, shown in cases:
            with self.subTest(shown=shown):
                self.assertEqual(self.state('QuarnPlayerPage.cellText(%d, %d, %d, %d, %d)'
                                            % (note, instrument, volume, effect, parameter)), shown)
        self.driver.find_element(By.ID, 'file').send_keys(os.path.abspath(ARGS.module))
        self.click_page()
        self.wait_for("quarn.audio === 'playing' && quarnPlayer.heard.row >= 4")
        view = "document.querySelector('#pattern .now').textContent"
        self.wait_for("%s.startsWith(String(quarnPlayer.heard.row).padStart(2, '0') + ' ')" % view)
        channels = self.state('Module._quarnPlayerChannels()')
        self.assertEqual(len(self.state(view).split(' \u2502 ')), 1 + channels)
        self.wait_for('quarnPlayer.heard.levels.some(level => level > 0)')
        for key, order in ((Keys.ARROW_RIGHT, 1), (Keys.ARROW_RIGHT, 2), (Keys.ARROW_LEFT, 1)):
            with self.subTest(order=order):
                self.press(key)
                self.wait_for('quarnPlayer.heard.order === %d' % order)
                starts = self.state('Module._quarnPlayerOrderMs(%d)' % order)
                landed = self.state('quarnPlayer.landedMs')
                self.assertLessEqual(landed, starts)
                self.assertGreater(landed, starts - BLOCK_MS)
        self.assertEqual(self.console_problems(), [])

    def open_many_channel_song(self, width=1280):
        self.driver.set_window_size(width, 900)
        self.open_player()
        self.drop_files([('many.xm', many_channel_song())])
        self.wait_for("!document.getElementById('song').hidden")
        self.press('a')  # the gesture for sound; a click could land on a meter
        self.wait_for("quarn.audio === 'playing' && document.querySelectorAll('#pattern .now .cell').length"
                      " === 32 && quarnPlayer.heard.levels.slice(0, 32).every(level => level > 0)")

    def boxes(self, selector):
        return self.state("Array.from(document.querySelectorAll(%r), e => (r => [r.left, r.width])"
                          "(e.getBoundingClientRect()))" % selector)

    def test_player_fits_32_channels_in_the_page_with_each_meter_over_its_column(self):
        try:
            self.open_many_channel_song()
            view = self.state("(v => [v.scrollWidth, v.clientWidth, v.getBoundingClientRect().right])"
                              "(document.getElementById('pattern'))")
            self.assertLessEqual(view[0], view[1], 'the pattern view scrolls sideways')
            self.assertLessEqual(view[2], self.state('document.documentElement.clientWidth'))
            self.assertEqual(self.state("document.documentElement.scrollWidth <= "
                                        "document.documentElement.clientWidth"), True)
            cells, meters = self.boxes('#pattern .now .cell'), self.boxes('#meters .meter')
            self.assertEqual(len(meters), 32)
            for channel, (cell, meter) in enumerate(zip(cells, meters)):
                self.assertAlmostEqual(meter[0], cell[0], delta=0.5, msg='channel %d' % channel)
                self.assertAlmostEqual(meter[1], cell[1], delta=0.5, msg='channel %d' % channel)
            # 32 channels fit with the note alone
            self.assertEqual(set(self.state("Array.from(document.querySelectorAll('#pattern .cell'),"
                                            " cell => cell.textContent.length)")), {3})
            self.assertIn('01.0 square wave', self.driver.find_element(By.ID, 'samples').text)
        finally:
            self.driver.set_window_size(1024, 800)
        self.assertEqual(self.console_problems(), [])

    def test_player_meter_click_mutes_its_channel_and_shift_click_solos(self):
        try:
            self.open_many_channel_song()
            meters = self.driver.find_elements(By.CSS_SELECTOR, '#meters .meter')
            meters[5].click()
            self.wait_for('quarnPlayer.muted === 32 && quarnPlayer.heard.levels[5] === 0 &&'
                          ' quarnPlayer.heard.levels[4] > 0')
            self.assertIn('muted', meters[5].get_attribute('class'))
            self.wait_for("document.querySelectorAll('#pattern .now .cell')[5].classList.contains('muted')")
            meters[5].click()
            self.wait_for('quarnPlayer.muted === 0 && quarnPlayer.heard.levels[5] > 0')
            ActionChains(self.driver).key_down(Keys.SHIFT).click(meters[7]).key_up(Keys.SHIFT).perform()
            self.wait_for('quarnPlayer.muted === (0xFFFFFFFF & ~(1 << 7)) >>> 0 &&'
                          ' quarnPlayer.heard.levels[0] === 0 && quarnPlayer.heard.levels[7] > 0')
            ActionChains(self.driver).key_down(Keys.SHIFT).click(meters[7]).key_up(Keys.SHIFT).perform()
            self.wait_for('quarnPlayer.muted === 0 && quarnPlayer.heard.levels[0] > 0')
        finally:
            self.driver.set_window_size(1024, 800)
        self.assertEqual(self.console_problems(), [])

    def test_player_seek_bar_drags_showing_the_time_under_the_pointer_and_volume_sets_the_gain(self):
        self.open_many_channel_song(width=1024)
        duration = self.state('quarnPlayer.entries[0].durationMs')
        bar = self.driver.find_element(By.ID, 'seek')
        width = bar.size['width']
        at = lambda fraction: round(fraction * width) - width // 2
        ActionChains(self.driver).move_to_element_with_offset(bar, at(0.2), 0).click_and_hold() \
            .move_to_element_with_offset(bar, at(0.4), 0).move_to_element_with_offset(bar, at(0.7), 0).perform()
        label = self.driver.find_element(By.ID, 'seek-time')
        self.assertTrue(label.is_displayed())
        minutes, seconds = label.text.split(':')
        self.assertAlmostEqual(int(minutes) * 60000 + float(seconds) * 1000, 0.7 * duration,
                               delta=2 * duration / width + 100)  # the label shows tenths
        self.assertEqual(self.state('quarnPlayer.askedMs'), -1)  # nothing before the release
        ActionChains(self.driver).release().perform()
        self.wait_for('quarnPlayer.landedMs >= 0')
        self.assertAlmostEqual(self.state('quarnPlayer.askedMs'), 0.7 * duration, delta=2 * duration / width)
        self.wait_for('quarnPlayer.heard.ms >= quarnPlayer.landedMs')
        volume = self.driver.find_element(By.ID, 'volume')
        slider = volume.size['width']
        ActionChains(self.driver).move_to_element_with_offset(volume, -slider // 4, 0).click().perform()
        value = int(volume.get_attribute('value'))
        self.assertLess(value, 60)
        self.wait_for('Math.abs(quarn.volume - %f) < 0.001' % (value / 100))
        self.assertAlmostEqual(self.state('quarnPlayer.volume'), value / 100)
        self.assertEqual(self.console_problems(), [])

    def test_player_plays_a_linked_url_and_refuses_one_it_cannot_fetch(self):
        shared = os.path.join(self.scratch, 'shared')
        os.makedirs(shared, exist_ok=True)
        with open(os.path.join(shared, 'linked%20song.xm'.replace('%20', ' ')), 'wb') as out:
            out.write(many_channel_song())
        allowing, refusing = Server(shared, CorsHandler), Server(shared)
        try:
            link = allowing.url('linked%20song.xm')
            self.driver.get('about:blank')  # else only the address's fragment would change
            self.open_player('#url=' + link.replace(':', '%3A').replace('/', '%2F'))
            self.wait_for("quarnPlayer.entries.length === 1 && !document.getElementById('song').hidden")
            self.assertEqual(self.driver.find_element(By.ID, 'channels').text, '32')
            self.assertEqual(self.state('quarnPlayer.entries[0].name'), 'linked song.xm')
            for url, reason in ((self.server.url('missing.xm'), '(404 '),
                                (refusing.url('linked%20song.xm'), '(Failed to fetch)')):
                with self.subTest(url=url):
                    self.driver.get('about:blank')
                    self.open_player('#url=' + url)
                    self.wait_for("quarn.line.startsWith('The module at %s could not be fetched')"
                                  % urllib.parse.unquote(url))
                    self.assertIn(reason, self.state('quarn.line'))
        finally:
            allowing.close()
            refusing.close()
        self.console_problems()  # the refused fetches leave their own console lines

    def test_player_checks_a_dropped_files_size_before_reading_it(self):
        self.open_player()
        self.driver.execute_script(
            'window.readWhole = 0; const read = Blob.prototype.arrayBuffer;'
            'Blob.prototype.arrayBuffer = function () { window.readWhole += 1; return read.call(this); };'
            'const transfer = new DataTransfer();'
            'transfer.items.add(new File([new ArrayBuffer(64 * 1048576 + 1)], "huge.xm"));'
            'document.dispatchEvent(new DragEvent("drop", {dataTransfer: transfer, bubbles: true,'
            '                                              cancelable: true}));')
        self.wait_for("quarn.line === 'The file is too large for an XM module (over 64 MiB).'")
        self.assertEqual(self.state('window.readWhole'), 0)
        self.assertEqual(self.console_problems(), [])

    def test_pages_opened_from_the_disk_say_how_to_serve_them(self):
        folder = os.path.abspath(ARGS.web)
        for page in ('index.html', 'player.html'):
            with self.subTest(page=page):
                self.driver.get_log('browser')
                self.driver.get('file://' + os.path.join(folder, page))
                line = self.driver.find_element(By.ID, 'line')
                WebDriverWait(self.driver, PAGE_TIMEOUT).until(lambda driver: line.is_displayed())
                self.assertEqual(line.text, 'This page must be served, not opened from the disk: run python3 -m '
                                 'http.server -d %s and open http://localhost:8000/%s.' % (folder, page))
                needing = self.driver.find_elements(By.CSS_SELECTOR, '[data-needs-program]')
                self.assertEqual([part.is_displayed() for part in needing], [False])
                self.assertEqual(self.console_problems(), [])

    def test_serve_web_serves_a_folder_and_names_a_taken_port(self):
        script = os.path.join(REPO, 'scripts', 'serve-web.sh')
        folder = os.path.join(self.scratch, 'served')
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, 'index.html'), 'w') as page:
            page.write('served page')
        with socket.socket() as taken:
            taken.bind(('127.0.0.1', 0))
            taken.listen()
            port = taken.getsockname()[1]
            result = subprocess.run(['bash', script, folder, '--port', str(port)], capture_output=True,
                                    text=True, timeout=PAGE_TIMEOUT)
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stderr, 'serve-web: port %d on 127.0.0.1 is taken (Address already in use); '
                         'choose another with --port N\n' % port)
        missing = os.path.join(folder, 'missing')
        not_a_number = "serve-web: --port takes a number from 1 to 65535, not 'x'\n"
        for arguments, message in ((['--port', 'x'], not_a_number),
                                   ([missing], 'serve-web: %s is not a folder\n' % missing)):
            with self.subTest(arguments=arguments):
                refused = subprocess.run(['bash', script] + arguments, capture_output=True, text=True,
                                         timeout=PAGE_TIMEOUT)
                self.assertNotEqual(refused.returncode, 0)
                self.assertEqual(refused.stderr, message)
        port = free_port()
        server = subprocess.Popen(['bash', script, folder, '--port', str(port)], stdout=subprocess.PIPE,
                                  stderr=subprocess.DEVNULL, text=True)
        try:
            self.assertEqual(server.stdout.readline(),
                             'Serving %s on http://127.0.0.1:%d/ (the intro)\n' % (folder, port))
            self.driver.get('http://127.0.0.1:%d/' % port)
            self.assertEqual(self.driver.find_element(By.TAG_NAME, 'body').text, 'served page')
        finally:
            server.terminate()
            server.wait(timeout=PAGE_TIMEOUT)
            server.stdout.close()

    def test_serve_web_serves_only_regular_files_below_its_folder_and_compresses(self):
        script = os.path.join(REPO, 'scripts', 'serve-web.sh')
        folder = os.path.join(self.scratch, 'guarded')
        os.makedirs(os.path.join(folder, 'sub'), exist_ok=True)
        os.makedirs(os.path.join(folder, '.git'), exist_ok=True)
        outside = os.path.join(self.scratch, 'outside.txt')
        page = b'<!doctype html><title>t</title>' + b'a page that squeezes well ' * 200
        for path, content in (('index.html', page), ('.secret', b'dot-file'), ('.git/config', b'dot-folder'),
                              ('sub/a.txt', b'inside'), ('plain.txt', b'not compressed')):
            with open(os.path.join(folder, path), 'wb') as out:
                out.write(content)
        with open(outside, 'wb') as out:
            out.write(b'outside')
        for name, target in (('out.txt', outside), ('in.txt', 'sub/a.txt'), ('up', self.scratch)):
            if not os.path.lexists(os.path.join(folder, name)):
                os.symlink(target, os.path.join(folder, name))
        port = free_port()
        server = subprocess.Popen(['bash', script, folder, '--port', str(port)], stdout=subprocess.PIPE,
                                  stderr=subprocess.DEVNULL, text=True)
        try:
            server.stdout.readline()  # serving
            def get(path, gzip_ok=False):
                connection = http.client.HTTPConnection('127.0.0.1', port, timeout=PAGE_TIMEOUT)
                connection.putrequest('GET', '/' + path, skip_accept_encoding=True)
                if gzip_ok:
                    connection.putheader('Accept-Encoding', 'gzip, deflate')
                connection.endheaders()
                response = connection.getresponse()
                body = response.read()
                connection.close()
                return response.status, response.getheader('Content-Encoding'), body
            for path, status, body in (('sub/a.txt', 200, b'inside'), ('in.txt', 200, b'inside'),
                                       ('plain.txt', 200, b'not compressed'), ('', 200, page),
                                       ('.secret', 404, None), ('.git/config', 404, None),
                                       ('sub/', 404, None), ('sub', 404, None), ('out.txt', 404, None),
                                       ('up/outside.txt', 404, None), ('../outside.txt', 404, None),
                                       ('%2e%2e/outside.txt', 404, None), ('missing.html', 404, None)):
                with self.subTest(path=path):
                    got = get(path)
                    self.assertEqual(got[0], status)
                    self.assertIsNone(got[1])
                    if body is not None:
                        self.assertEqual(got[2], body)
            status, coding, squeezed = get('index.html', gzip_ok=True)
            self.assertEqual((status, coding), (200, 'gzip'))
            self.assertEqual(gzip.decompress(squeezed), page)
            self.assertLess(len(squeezed), len(page) // 4)
            self.assertEqual(get('plain.txt', gzip_ok=True)[1:], (None, b'not compressed'))
        finally:
            server.terminate()
            server.wait(timeout=PAGE_TIMEOUT)
            server.stdout.close()


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument('--web', required=True, help='the folder scripts/build-web.sh wrote')
    parser.add_argument('--capture', required=True, help='the quarn-capture program')
    parser.add_argument('--module', required=True, help="the intro's XM module")
    parser.add_argument('--screenshot', help='where to write a screenshot of the intro page')
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == '__main__':
    main()
