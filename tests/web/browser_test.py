#!/usr/bin/python3
"""The browser build in headless Chromium: the intro's frames and sound against quarn-capture's, the
user-gesture rule for sound, Escape, and the module player page.

Usage: browser_test.py --web DIR --capture QUARN_CAPTURE --module XM [--screenshot PNG] [unittest options]
"""
import argparse
import base64
import functools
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


class Server:
    """The web folder on 127.0.0.1 at a free port, in a thread of this process."""

    def __init__(self, directory):
        handler = functools.partial(QuietHandler, directory=directory)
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
        self.assertTrue(self.driver.find_element(By.ID, 'folder').is_displayed())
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
