# SPDX-License-Identifier: MIT
"""The web page in headless Chromium and the native program in a terminal, side by side: for the
page's tests, its benchmark and the README's pictures.

Settings from the environment: KRYVON_PAGE (the built page, `make web`), KRYVON_BINARY (the native
program), KRYVON_PICTURE_TOOL (the tests' picture reader), KRYVON_CMAKE (cmake, for the page's build
step; else the one on the PATH). A missing browser, page or program fails under CI and skips
elsewhere (MissingTool).
"""

import base64
import http.server
import json
import os
import pty
import shutil
import subprocess
import tempfile
import threading
import time
import tty

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
PAGE = os.environ.get('KRYVON_PAGE') or os.path.join(ROOT, 'build-web')
BINARY = os.environ.get('KRYVON_BINARY') or os.path.join(ROOT, 'build', 'kryvon')
PICTURE_TOOL = os.environ.get('KRYVON_PICTURE_TOOL') or os.path.join(ROOT, 'build', 'tests',
                                                                       'support', 'picture_tool')

ENTER = '\r'
CTRL_C = '\x03'
CTRL_T = '\x14'


class MissingTool(Exception):
    """Something the page's tests need is not there."""


def require(path, what):
    if not path or not os.path.exists(path):
        raise MissingTool(f'{what} not found ({path})')
    return path


class PageServer:
    """A folder's files over HTTP on 127.0.0.1, on a free port, until stopped: the built page's
    unless `folder` names another (a whole site's, say). `folder` may be changed while it serves
    (a new release on the same origin); with `max_age`, each answer lets the browser's HTTP cache
    keep it that many seconds. `handler` is a QuietHandler class."""

    def __init__(self, folder=None, handler=None, max_age=None):
        self.folder = folder or require_page(PAGE)
        self.max_age = max_age
        handler_class = handler or QuietHandler

        def handler_of_request(*args):
            return handler_class(*args, directory=self.folder, max_age=self.max_age)

        self.server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), handler_of_request)
        self.url = f'http://127.0.0.1:{self.server.server_address[1]}/'
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def stop(self):
        if self.server:
            self.server.shutdown()
            self.server.server_close()
            self.thread.join()
            self.server = None


def require_page(folder):
    require(os.path.join(require(folder, 'the web page (make web)'), 'kryvon.wasm'),
            'the web page (make web)')
    return folder


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def __init__(self, *args, max_age=None, **kwargs):
        self.max_age = max_age
        super().__init__(*args, **kwargs)

    def end_headers(self):
        if self.max_age is not None:
            self.send_header('Cache-Control', f'max-age={self.max_age}')
        super().end_headers()

    def log_message(self, *args):
        pass


def write_service_worker(folder):
    """Stamps the page's script and writes the service worker for the files in `folder`, as the
    build does."""
    cmake = require(os.environ.get('KRYVON_CMAKE') or shutil.which('cmake'), 'cmake')
    web = os.path.join(ROOT, 'web')
    script = 'kryvon-page.js'
    files = sorted(os.path.relpath(os.path.join(directory, name), folder)
                   for directory, _, names in os.walk(folder) for name in names
                   if name not in ('sw.js', script))
    subprocess.run([cmake, f'-DOUTPUT={folder}', f'-DFILES={",".join(files)}',
                    f'-DSCRIPT={os.path.join(web, script)}',
                    f'-DTEMPLATE={os.path.join(web, "sw.js.in")}', '-P',
                    os.path.join(web, 'make_service_worker.cmake')], check=True)


class Browser:
    """Headless Chromium through chromedriver, with a fresh profile, showing one page; with
    `trace_categories`, its trace events of those categories are kept (trace_events())."""

    def __init__(self, width=1280, height=800, ratio=1, mobile=False, trace_categories=None):
        try:
            from selenium import webdriver
            from selenium.webdriver.chrome.service import Service
        except ImportError as error:
            raise MissingTool(f'python3-selenium: {error}')
        chromium = require(shutil.which('chromium'), 'chromium')
        chromedriver = require(shutil.which('chromedriver'), 'chromedriver')
        self.profile = tempfile.mkdtemp(prefix='kryvon-chromium-')
        options = webdriver.ChromeOptions()
        options.binary_location = chromium
        for argument in ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
                         '--disable-background-networking', '--disable-component-update',
                         '--disable-sync', f'--user-data-dir={self.profile}',
                         f'--window-size={width},{height}']:
            options.add_argument(argument)
        if os.geteuid() == 0:
            options.add_argument('--no-sandbox')
        logs = {'browser': 'ALL'}
        if trace_categories:
            logs['performance'] = 'ALL'
            options.add_experimental_option('perfLoggingPrefs', {
                'enableNetwork': False, 'enablePage': False, 'traceCategories': trace_categories})
        options.set_capability('goog:loggingPrefs', logs)
        self.driver = webdriver.Chrome(service=Service(chromedriver), options=options)
        self.driver.execute_cdp_cmd('Emulation.setDeviceMetricsOverride', {
            'width': width, 'height': height, 'deviceScaleFactor': ratio, 'mobile': mobile})
        if mobile:
            self.driver.execute_cdp_cmd('Emulation.setTouchEmulationEnabled',
                                        {'enabled': True, 'maxTouchPoints': 5})
        self.console = []

    def quit(self):
        self.driver.quit()
        shutil.rmtree(self.profile, ignore_errors=True)

    def open(self, url):
        self.driver.get(url)
        self.wait_until_waiting()

    def state(self):
        return self.driver.execute_script(
            'return typeof kryvon === "undefined" ? null : kryvon.state()')

    def wait_until_waiting(self, timeout=15):
        """Until the program waits for a key with none waiting (or has ended), the same for two
        looks in a row."""
        deadline = time.monotonic() + timeout
        last = None
        while time.monotonic() < deadline:
            state = self.state()
            settled = state and (state['waiting'] or
                                 (not state['running'] and state['moments'] > 0))
            if settled and state == last:
                return state
            last = state if settled else None
            time.sleep(0.03)
        raise AssertionError(f'the page did not come to wait for a key: {self.state()}')

    def until(self, condition, what, timeout=30):
        """Until `condition()` holds, asked again through reloads of the page."""
        from selenium.common.exceptions import WebDriverException
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            try:
                if condition():
                    return
            except WebDriverException:
                pass  # the page is being reloaded
            time.sleep(0.1)
        raise AssertionError(f'the page did not come to {what}')

    def wait_until_controlled(self):
        """Until the page's service worker has kept the page and controls it."""
        self.driver.execute_async_script(
            'const done = arguments[arguments.length - 1];'
            'navigator.serviceWorker.ready.then(() => {'
            '  if (navigator.serviceWorker.controller) done(true);'
            '  else navigator.serviceWorker.addEventListener("controllerchange", () => done(true));'
            '});')

    def update_worker(self):
        """Has the browser look for a new service worker now; returns how its install ended:
        'activated' or 'redundant' (refused)."""
        return self.driver.execute_async_script(
            'const done = arguments[arguments.length - 1];'
            'navigator.serviceWorker.getRegistration()'
            '  .then((registration) => registration.update())'
            '  .then((registration) => {'
            '    const worker = registration.installing;'
            '    if (!worker) return done("no new worker");'
            '    const settled = () => {'
            '      if (["activated", "redundant"].includes(worker.state)) done(worker.state);'
            '    };'
            '    worker.addEventListener("statechange", settled);'
            '    settled();'
            '  }, (error) => done(String(error)));')

    def type(self, keys):
        """Types the keys as the keyboard does: characters, Enter, Ctrl-C and Ctrl-T."""
        from selenium.webdriver.common.action_chains import ActionChains
        from selenium.webdriver.common.keys import Keys
        named = {ENTER: Keys.ENTER}
        chords = {CTRL_C: 'c', CTRL_T: 't'}
        actions = ActionChains(self.driver)
        for key in keys:
            if key in chords:
                actions.key_down(Keys.CONTROL).send_keys(chords[key]).key_up(Keys.CONTROL)
            else:
                actions.send_keys(named.get(key, key))
        actions.perform()

    def tap(self, label):
        """Clicks the keypad key with this label."""
        from selenium.webdriver.common.by import By
        for button in self.driver.find_elements(By.CSS_SELECTOR, '#keypad button'):
            if button.text == label:
                button.click()
                return
        raise AssertionError(f'no keypad key {label!r}')

    def snapshot(self, path):
        """Writes kryvon.snapshot()'s PNG to `path`."""
        url = self.driver.execute_script('return kryvon.snapshot()')
        prefix = 'data:image/png;base64,'
        assert url.startswith(prefix), url[:40]
        with open(path, 'wb') as file:
            file.write(base64.b64decode(url[len(prefix):]))
        return path

    def screenshot(self, path):
        self.driver.save_screenshot(path)

    def trace_events(self):
        """The trace events collected since the last call."""
        events = []
        for entry in self.driver.get_log('performance'):
            message = json.loads(entry['message'])['message']
            if message['method'] == 'Tracing.dataCollected':
                events.extend(message['params'].get('value', [message['params']]))
        return events

    def complaints(self):
        """The console's warnings and errors since the last call."""
        entries = self.driver.get_log('browser')
        return [entry for entry in entries if entry['level'] in ('WARNING', 'SEVERE')]


def run_native(keys, folder):
    """Runs the native program in a terminal (keyboard and screen interactive, as on the page)
    with no picture but snapshots in `folder`, types `keys` and, once it waits at a report's or a
    break's key wait, one more key. Returns the snapshot files in order."""
    require(BINARY, 'the native program')
    environment = dict(os.environ, KRYVON_DISPLAY='none', KRYVON_SNAPSHOTS=folder, TERM='xterm')
    for name in ('DISPLAY', 'WAYLAND_DISPLAY'):
        environment.pop(name, None)
    controller, terminal = pty.openpty()
    # Raw from the start, as the program sets it: keys typed before it has started arrive unchanged.
    tty.setraw(terminal)
    process = subprocess.Popen([BINARY], stdin=terminal, stdout=terminal, stderr=terminal,
                               env=environment, start_new_session=True)
    os.close(terminal)
    drained = threading.Thread(target=drain, args=(controller,), daemon=True)
    drained.start()
    try:
        os.write(controller, keys.encode('latin-1'))
        deadline = time.monotonic() + 30
        while process.poll() is None:
            if time.monotonic() > deadline:
                raise AssertionError(f'the native program did not end for keys {keys!r}')
            time.sleep(0.25)
            os.write(controller, ENTER.encode())  # only a key wait at the end can take it
    finally:
        if process.poll() is None:
            process.kill()
        process.wait()
        os.close(controller)
    return sorted(os.path.join(folder, name) for name in os.listdir(folder))


def drain(fd):
    try:
        while os.read(fd, 4096):
            pass
    except OSError:
        pass


def picture_text(path):
    """The 25 rows of a snapshot, read back by the tests' font matcher."""
    tool = require(PICTURE_TOOL, 'picture_tool')
    result = subprocess.run([tool, 'text', path], capture_output=True, text=True,
                            encoding='latin-1', check=True)
    return result.stdout.split('\n')[:25]


def difference(first, second):
    """Empty when the two pictures hold the same pixels; else what differs."""
    tool = require(PICTURE_TOOL, 'picture_tool')
    result = subprocess.run([tool, 'same', first, second], capture_output=True, text=True)
    if result.returncode == 2:
        raise AssertionError(result.stderr)
    return result.stdout.strip()
