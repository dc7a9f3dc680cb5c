# SPDX-License-Identifier: MIT
"""The web page end to end in headless Chromium: real key events and keypad taps, its pictures
against the native program's snapshots pixel for pixel, the screen's text for people (the text
view, the live region, the keyboard alone, the card of keys), the program's end and a fresh start,
the page opening with no network after one visit, and a new release taking its place. The
browser's console stays free of warnings and errors throughout."""

import base64

import os
import shutil
import sys
import tempfile
import time
import unittest
import struct

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import page_driver  # noqa: E402
from page_driver import CTRL_C, CTRL_T, ENTER  # noqa: E402


def end_of_script():
    return ENTER + '10' + ENTER + ENTER  # continue, choice 10, the closing screen's Enter


# Each script is typed line by line; at every line entry, and at a report's key wait, the page's
# picture must equal the native program's snapshot for the same moment. Every script ends the
# program. `shows` is a text that one of the compared pictures reads, so that each script is seen to
# reach the screen it is about.
SCRIPTS = [
    ('menu', ['10' + ENTER, ENTER], ' 1 2 3 4 5 6 7 8 9 or 10?'),
    ('btu_hour_to_watts', ['1' + ENTER, '12000' + ENTER, end_of_script()],
     'BTUs Coverted to Watts = 3514.44 watts'),
    ('pumping_ratio', ['2' + ENTER, '20' + ENTER, '150' + ENTER, end_of_script()], 'Ratio'),
    ('btu_minute_to_hp', ['3' + ENTER, '100' + ENTER, end_of_script()],
     'Converted to HP is 2.357 Horsepower'),
    ('hp_to_kilowatts', ['4' + ENTER, '7.5' + ENTER, end_of_script()], 'Kilowatts'),
    ('tons_to_btu_minute', ['5' + ENTER, '3' + ENTER, end_of_script()], 'BTU'),
    ('tons_to_hp', ['6' + ENTER, '2.5' + ENTER, end_of_script()], 'Horsepower'),
    ('btu_minute_to_kilowatts', ['7' + ENTER, '1E3' + ENTER, end_of_script()], 'Kilowatts'),
    ('hp_to_btu_minute', ['8' + ENTER, '-0.25' + ENTER, end_of_script()], 'BTU'),
    ('celsius_to_fahrenheit', ['9' + ENTER, '37' + ENTER, end_of_script()], '98.6'),
    ('rejected_number', ['3' + ENTER, '1,2' + ENTER, '1E99' + ENTER, '12' + ENTER,
                         end_of_script()], 'Redo from start'),
    ('fault_report', ['5' + ENTER, '2E+36' + ENTER, ENTER],
     'Overflow in module KRYVON2A at address'),
    ('key_labels', [CTRL_T + '1' + ENTER, '1' + ENTER, end_of_script()], '1       2       3'),
    ('break', ['3' + ENTER, '12' + CTRL_C, ENTER], '*Break*'),
    ('closing_screen', ['10' + ENTER, ENTER], ''),
]


def skip_or_fail(test, error):
    if os.environ.get('CI'):
        test.fail(f'{error} (needed under CI)')
    test.skipTest(str(error))


# Pastes the text that a script makes, as the browser delivers a paste.
PASTE = '''
    const data = new DataTransfer();
    data.setData("text/plain", %s);
    document.getElementById("typing").dispatchEvent(
        new ClipboardEvent("paste", {clipboardData: data, bubbles: true}));
'''

# Keeps the page's WebAssembly module in window.kryvonModule, where a test can reach it behind the
# page's back.
KEEP_MODULE = '''
    let make;
    Object.defineProperty(window, 'KryvonModule', {configurable: true, get: () => make,
        set: (factory) => {
          make = (options) => factory(options).then((module) => (window.kryvonModule = module));
        }});
'''


class PageTest(unittest.TestCase):
    width, height, ratio, mobile = 1280, 800, 1, False
    max_age = None  # the HTTP cache's freedom with the page's files

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix='kryvon-page-test-')
        self.addCleanup(shutil.rmtree, self.folder, True)
        try:
            self.server = page_driver.PageServer(max_age=self.max_age)
            self.addCleanup(self.server.stop)
            self.browser = page_driver.Browser(self.width, self.height, self.ratio, self.mobile)
            self.addCleanup(self.browser.quit)
        except page_driver.MissingTool as error:
            skip_or_fail(self, error)
        self.addCleanup(self.check_console)

    def check_console(self):
        self.assertEqual(self.browser.complaints(), [], 'the console has warnings or errors')

    def path(self, name):
        return os.path.join(self.folder, name)

    def text(self, name):
        return '\n'.join(page_driver.picture_text(self.browser.snapshot(self.path(name))))

    def paste(self, text_script):
        self.browser.driver.execute_script(PASTE % text_script)


class SamePixels(PageTest):
    def test_every_script_shows_the_native_pictures(self):
        for name, lines, shows in SCRIPTS:
            with self.subTest(script=name):
                self.compare(name, lines, shows)

    def compare(self, name, lines, shows):
        self.browser.open(self.server.url)
        # moment number -> the page's picture at that moment
        pictures = {1: self.browser.snapshot(self.path(f'{name}-page-0001.png'))}
        for line in lines:
            self.browser.type(line)
            state = self.browser.wait_until_waiting()
            if state['running'] and state['moments'] not in pictures:
                moment = state['moments']
                pictures[moment] = self.browser.snapshot(self.path(f'{name}-page-{moment:04}.png'))
        self.assertFalse(self.browser.state()['running'], 'the script ends the program')

        native_folder = self.path(f'{name}-native')
        native = page_driver.run_native(''.join(lines), native_folder)
        self.assertEqual(len(native), self.browser.state()['moments'],
                         'as many snapshot moments on the page as natively')
        texts = []
        for moment, page_picture in sorted(pictures.items()):
            native_picture = native[moment - 1]
            self.assertEqual(page_driver.difference(page_picture, native_picture), '',
                             f'moment {moment} of {name}')
            texts.append('\n'.join(page_driver.picture_text(native_picture)))
        self.assertTrue(any(shows in text for text in texts),
                        f'{name}: no picture shows {shows!r}:\n' + '\n\n'.join(texts))


class Picture(PageTest):
    """The picture on the page: 4:3, letterboxed in the space it has, one canvas pixel per device
    pixel, and sharp: most of the glyphs' pixels show exactly a screen colour, not a blend. The
    view keeps the size it has at the first menu when the page's buttons appear after it."""

    SIZES = [(1280, 800, 1, False), (1280, 800, 1.25, False), (1920, 1080, 1, False),
             (800, 600, 1, False), (390, 844, 3, True), (844, 390, 2, True), (390, 844, 2, True)]
    MEASURE = '''
        const view = document.getElementById('screen');
        const area = document.getElementById('area').getBoundingClientRect();
        const box = view.getBoundingClientRect();
        const data = view.getContext('2d').getImageData(0, 0, view.width, view.height).data;
        const screen = new Set();
        for (let n = 0; n < 64; ++n) {
          const part = (low, high) => ((n >> low) & 1) * 170 + ((n >> high) & 1) * 85;
          screen.add((part(2, 5) << 16) | (part(1, 4) << 8) | part(0, 3));
        }
        let drawn = 0, blended = 0;
        for (let i = 0; i < data.length; i += 4) {
          const colour = (data[i] << 16) | (data[i + 1] << 8) | data[i + 2];
          if (colour === 170) continue;  // the background's blue
          ++drawn;
          if (!screen.has(colour)) ++blended;
        }
        return {width: view.width, height: view.height, ratio: devicePixelRatio,
                box: [box.left - area.left, box.top - area.top, box.width, box.height],
                area: [area.width, area.height], drawn, blended};
    '''

    # Each size given to the view: [snapshot moments reached so far, width, height].
    RECORD_SIZES = '''
        window.viewSizes = [];
        new MutationObserver((records) => {
          for (const record of records) {
            if (record.target.id !== 'screen') continue;
            const moments = typeof kryvon === 'undefined' ? 0 : kryvon.state().moments;
            viewSizes.push([moments, record.target.width, record.target.height]);
          }
        }).observe(document, {subtree: true, attributes: true, attributeFilter: ['width', 'height']});
    '''

    def setUp(self):
        pass  # a browser for each size

    def test_sharp_and_43_at_every_size(self):
        try:
            server = page_driver.PageServer()
        except page_driver.MissingTool as error:
            skip_or_fail(self, error)
        self.addCleanup(server.stop)
        for width, height, ratio, mobile in self.SIZES:
            with self.subTest(size=(width, height, ratio)):
                self.browser = page_driver.Browser(width, height, ratio, mobile)
                try:
                    self.browser.driver.execute_cdp_cmd('Page.addScriptToEvaluateOnNewDocument',
                                                        {'source': self.RECORD_SIZES})
                    self.browser.open(server.url)
                    self.check_still_from_the_first_menu()
                    self.browser.type('3' + ENTER + '100' + ENTER)
                    self.browser.wait_until_waiting()
                    self.check(self.browser.driver.execute_script(self.MEASURE))
                    self.check_console()
                finally:
                    self.browser.quit()

    def check_still_from_the_first_menu(self):
        from selenium.webdriver.common.by import By
        sizes = self.browser.driver.execute_script('return viewSizes')
        self.assertTrue(sizes, 'the view is given its size')
        self.assertEqual([size for size in sizes if size[0] > 0], [], 'resized after the first menu')
        # The buttons are there by then, with their labels.
        button = self.browser.driver.find_element(By.ID, 'keys')
        self.assertTrue(button.is_displayed())
        self.assertEqual(button.text, 'Keys')
        self.assertGreater(button.size['width'], 30)

    def check(self, view):
        left, top, box_width, box_height = view['box']
        area_width, area_height = view['area']
        self.assertAlmostEqual(view['width'], box_width * view['ratio'], delta=0.5)
        self.assertAlmostEqual(view['height'], box_height * view['ratio'], delta=0.5)
        self.assertAlmostEqual(view['width'] * 3, view['height'] * 4, delta=4)
        # As large as the area allows, centred across.
        self.assertTrue(abs(box_width - area_width) < 1 or abs(box_height - area_height) < 1, view)
        self.assertAlmostEqual(left * 2 + box_width, area_width, delta=1)
        self.assertGreater(view['drawn'], 0)
        self.assertLess(view['blended'] / view['drawn'], 0.65, view)


class Keypad(PageTest):
    width, height, ratio, mobile = 390, 844, 3, True

    def test_taps_perform_a_conversion(self):
        self.browser.open(self.server.url)
        for label in ['1', 'Enter', '1', '2', '0', '0', '0', 'Enter']:
            self.browser.tap(label)
        self.browser.wait_until_waiting()
        rows = self.text('keypad.png').split('\n')
        self.assertIn('BTU per Hour? 12000', rows[4])
        self.assertIn('BTUs Coverted to Watts = 3514.44 watts', rows[11])

    def test_editing_keys_act_on_the_entry(self):
        self.browser.open(self.server.url)
        # 3, Enter; 19 then Left, Ins, 0 (insert: 109), Home, Del (09), End, Bksp (0), Esc clears
        # it, then 25 and Enter: 25 BTU per minute.
        for label in ['3', 'Enter', '1', '9', '\u2190', 'Ins', '0', 'Home', 'Del', 'End', 'Bksp']:
            self.browser.tap(label)
        self.browser.wait_until_waiting()
        self.assertRegex(self.text('editing.png'), r'BTU per minute\? 0[^0-9]')
        for label in ['Esc', '2', '5', 'Enter']:
            self.browser.tap(label)
        self.browser.wait_until_waiting()
        self.assertIn('Converted to HP is .58925 Horsepower', self.text('editing-result.png'))


class ProgramEnd(PageTest):
    def test_the_end_shows_the_blank_display_and_starts_again(self):
        from selenium.webdriver.common.by import By
        self.browser.open(self.server.url)
        first_menu = self.browser.snapshot(self.path('first-menu.png'))
        self.browser.type('10' + ENTER + ENTER)
        state = self.browser.wait_until_waiting()
        self.assertFalse(state['running'])
        blank = self.browser.snapshot(self.path('ended.png'))
        self.assertEqual(page_driver.picture_text(blank), [''] * 25)
        again = self.browser.driver.find_element(By.ID, 'again')
        self.assertTrue(again.is_displayed())
        again.click()
        state = self.browser.wait_until_waiting()
        self.assertTrue(state['running'])
        self.assertFalse(again.is_displayed())
        self.assertEqual(page_driver.difference(self.browser.snapshot(self.path('again.png')),
                                                first_menu), '')
        # A fresh run: a conversion works as on the first.
        self.browser.type('3' + ENTER + '100' + ENTER)
        self.browser.wait_until_waiting()
        self.assertIn('Converted to HP is 2.357 Horsepower', self.text('again-result.png'))

    def test_break_ends_and_the_page_says_how_to_start_again(self):
        from selenium.webdriver.common.by import By
        self.browser.open(self.server.url)
        self.browser.type('9' + ENTER + '4' + CTRL_C)
        self.browser.wait_until_waiting()
        text = self.text('break.png')
        self.assertIn('4*Break*', text)
        self.assertIn('Hit any key to return to system', text)
        self.browser.type(ENTER)
        self.assertFalse(self.browser.wait_until_waiting()['running'])
        ended = self.browser.driver.find_element(By.ID, 'ended')
        self.assertTrue(ended.is_displayed())
        self.assertIn('Start again', ended.text)

    def test_a_start_while_a_run_is_on_does_nothing(self):
        self.browser.open(self.server.url)
        # (a start, the runs it begins, each with its first menu as a snapshot moment): while the
        # first run waits at its menu; two clicks on Start again in one task once it has ended.
        starts = [('kryvon.start();', 0),
                  ('const again = document.getElementById("again"); again.click(); again.click();',
                   1)]
        for start, runs in starts:
            with self.subTest(start=start):
                moments = self.browser.state()['moments']
                self.browser.driver.execute_script(start)
                state = self.browser.wait_until_waiting()
                self.assertTrue(state['running'])
                self.assertEqual(state['moments'], moments + runs)
                self.browser.type('3' + ENTER + '100' + ENTER)
                self.browser.wait_until_waiting()
                self.assertIn('Converted to HP is 2.357 Horsepower', self.text('one-run.png'))
                self.assertIn('Converted to HP is 2.357 Horsepower',
                              self.browser.driver.execute_script('return kryvon.text()'))
                self.browser.type(ENTER + '10' + ENTER + ENTER)
                self.assertFalse(self.browser.wait_until_waiting()['running'])
                self.assertEqual(self.browser.driver.execute_script('return kryvon.text()'), '')

    def test_a_program_file_that_does_not_load_shows_the_end_panel(self):
        from selenium.webdriver.common.by import By
        # (the file missing from the server, what the end panel says)
        cases = [('kryvon.js', 'The program could not be loaded (kryvon.js).'),
                 ('kryvon.wasm', 'The program could not be loaded (Error: kryvon.wasm: 404')]
        for missing, said in cases:
            with self.subTest(missing=missing):
                folder = self.path(f'without-{missing}')
                shutil.copytree(page_driver.PAGE, folder)
                os.remove(os.path.join(folder, missing))
                server = page_driver.PageServer(folder)
                self.addCleanup(server.stop)
                self.browser.driver.get(server.url)
                ended = self.browser.driver.find_element(By.ID, 'ended')
                self.browser.until(ended.is_displayed, 'show the end panel')
                self.assertIn(said, ended.text)
                # The console tells of the file that the server does not have.
                complaints = self.browser.complaints()
                self.assertTrue(complaints)
                for complaint in complaints:
                    self.assertIn(missing, complaint['message'])

    def test_an_abort_or_a_trap_shows_the_end_panel_and_starts_again(self):
        from selenium.webdriver.common.by import By
        self.browser.driver.execute_cdp_cmd('Page.addScriptToEvaluateOnNewDocument',
                                            {'source': KEEP_MODULE})
        # (what makes the program fail, the keys then typed, the reason the page gives, what the
        # console says)
        failures = [
            # More pastes in one task than the program's memory has room for their keys.
            ('for (let n = 0; n < 40000 && kryvon.state().running; ++n) {' +
             PASTE % '"1".repeat(255)' + '}', [], 'OOM', 'Aborted(OOM)'),
            # A second run on the same stack, begun behind the page's back: it traps in one of
            # the program's timers as the first run ends.
            ('kryvonModule.ccall("kryvon_run", null, [], [], {async: true});',
             ['10' + ENTER, ENTER], 'memory access out of bounds', 'memory access out of bounds'),
        ]
        for failure, lines, reason, said in failures:
            with self.subTest(reason=reason):
                self.browser.open(self.server.url)
                self.browser.driver.execute_script(failure)
                for line in lines:
                    self.browser.wait_until_waiting()
                    self.browser.type(line)
                self.assertFalse(self.browser.wait_until_waiting()['running'])
                ended = self.browser.driver.find_element(By.ID, 'ended')
                self.assertTrue(ended.is_displayed())
                self.assertIn(f'The program stopped after an error ({reason}).', ended.text)
                self.assertEqual(page_driver.picture_text(
                    self.browser.snapshot(self.path('failed.png'))), [''] * 25)
                complaints = self.browser.complaints()
                self.assertTrue(complaints, 'the console tells of the failure')
                for complaint in complaints:
                    self.assertIn(said, complaint['message'])
                self.browser.driver.find_element(By.ID, 'again').click()
                self.assertTrue(self.browser.wait_until_waiting()['running'])
                self.assertFalse(ended.is_displayed())
                self.browser.type('3' + ENTER + '100' + ENTER)
                self.browser.wait_until_waiting()
                self.assertIn('Converted to HP is 2.357 Horsepower', self.text('again.png'))


class CopyPasteAndSave(PageTest):
    def setUp(self):
        super().setUp()
        self.browser.open(self.server.url)
        self.browser.type('3' + ENTER + '100' + ENTER)
        self.browser.wait_until_waiting()

    def click(self, button_id):
        from selenium.webdriver.common.by import By
        self.browser.driver.find_element(By.ID, button_id).click()

    def test_copy_puts_the_screen_text_on_the_clipboard(self):
        self.browser.driver.execute_cdp_cmd('Browser.grantPermissions', {
            'origin': self.server.url.rstrip('/'),
            'permissions': ['clipboardReadWrite', 'clipboardSanitizedWrite']})
        self.click('copy')
        copied = self.browser.driver.execute_async_script(
            'const done = arguments[arguments.length - 1];'
            'setTimeout(() => navigator.clipboard.readText().then(done, (e) => done(String(e))),'
            '           200);')
        # The text view's rows, each ending in a line feed: no box lines, no braille.
        self.assertEqual(copied, ''.join(row + '\n' for row in reading_rows(self.browser)))
        self.assertFalse([c for c in copied if '\u2800' <= c <= '\u28ff'], copied)
        self.assertEqual([row.strip() for row in copied.split('\n') if row][:4], [
            'Converting BTU/m to HP', 'BTU per minute? 100', 'Formula = BTU/min (x) .02357',
            'Converted to HP is 2.357 Horsepower'])

    def test_paste_enters_its_characters_as_typed_without_line_breaks(self):
        self.browser.type(ENTER + '1' + ENTER)
        self.browser.wait_until_waiting()
        self.paste('"12\\r\\n000\\t"')
        self.browser.wait_until_waiting()
        text = self.text('pasted.png')
        self.assertRegex(text, r'BTU per Hour\? 12000[^0-9]', 'pasted, and the entry still open')
        self.browser.type(ENTER)
        self.browser.wait_until_waiting()
        self.assertIn('BTUs Coverted to Watts = 3514.44 watts', self.text('pasted-result.png'))

    def test_a_long_paste_enters_what_one_line_holds(self):
        # Pastes of 6 MB and more: the first 255 characters that the program enters (a line's
        # most) go in; line breaks are left out and do not count.
        for text_script in ['"12000" + " ".repeat(250) + "7".repeat(6 << 20)',
                            '"12" + "\\r\\n".repeat(3 << 20) + "000"']:
            with self.subTest(paste=text_script):
                self.browser.type(ENTER + '1' + ENTER)
                self.browser.wait_until_waiting()
                self.paste(text_script)
                self.browser.wait_until_waiting()
                self.browser.type(ENTER)
                self.assertTrue(self.browser.wait_until_waiting()['running'])
                self.assertIn('BTUs Coverted to Watts = 3514.44 watts',
                              self.text('long-paste.png'))

    def test_save_downloads_the_picture_as_shown(self):
        downloads = self.path('downloads')
        os.mkdir(downloads)
        self.browser.driver.execute_cdp_cmd('Browser.setDownloadBehavior',
                                            {'behavior': 'allow', 'downloadPath': downloads})
        self.click('save')
        saved = wait_for_file(os.path.join(downloads, 'kryvon.png'))
        with open(saved, 'rb') as file:
            data = file.read()
        self.assertEqual(struct.unpack('>II', data[16:24]), (1280, 960))
        # Sharp: the middle of each screen pixel shows exactly its colour in the snapshot.
        self.assertEqual(self.browser.driver.execute_async_script(SAME_AS_SNAPSHOT,
                         'data:image/png;base64,' + base64.b64encode(data).decode()), 0)


def wait_for_file(path):
    for _ in range(200):
        if os.path.exists(path) and os.path.getsize(path) > 0:
            return path
        time.sleep(0.05)
    raise AssertionError(f'no file {path}')


# A script's function: the pixels (an ImageData) of the picture at a URL, null if it does not load.
IMAGE_PIXELS = '''
    const imagePixels = (url) => new Promise((resolve) => {
      const image = new Image();
      image.onload = () => {
        const canvas = document.createElement('canvas');
        canvas.width = image.width;
        canvas.height = image.height;
        const context = canvas.getContext('2d');
        context.drawImage(image, 0, 0);
        resolve(context.getImageData(0, 0, image.width, image.height));
      };
      image.onerror = () => resolve(null);
      image.src = url;
    });
'''

# How many screen pixels of kryvon.snapshot() differ from the middle of their place in the saved
# picture (arguments[0], a data URL).
SAME_AS_SNAPSHOT = IMAGE_PIXELS + '''
    const done = arguments[arguments.length - 1];
    const pictures = [imagePixels(arguments[0]), imagePixels(kryvon.snapshot())];
    Promise.all(pictures).then(([saved, screen]) => {
      let differing = 0;
      for (let y = 0; y < 350; ++y) {
        for (let x = 0; x < 640; ++x) {
          const from = (y * 640 + x) * 4;
          const sx = Math.floor((x + 0.5) * saved.width / 640);
          const sy = Math.floor((y + 0.5) * saved.height / 350);
          const at = (sy * saved.width + sx) * 4;
          for (let c = 0; c < 3; ++c) if (saved.data[at + c] !== screen.data[from + c]) ++differing;
        }
      }
      done(differing);
    });
'''


def reading_rows(browser):
    """The rows that the text view shows."""
    return browser.driver.execute_script(
        'return [...document.querySelectorAll("#reading div")].map((row) => row.textContent)')


def readable(rows):
    """Rows as the text view shows them: a run of empty rows as one, none at the start or end."""
    kept = []
    for row in rows:
        if row or (kept and kept[-1]):
            kept.append(row)
    while kept and not kept[-1]:
        kept.pop()
    return kept


def native_transcript(keys):
    """The native program's transcript in blank form for piped `keys`: a list of screens, each a
    list of 25 rows."""
    import subprocess
    environment = dict(os.environ, KRYVON_DISPLAY='none', KRYVON_CELLS='blank')
    result = subprocess.run([page_driver.require(page_driver.BINARY, 'the native program')],
                            input=keys.encode('latin-1'), capture_output=True, env=environment,
                            timeout=30, check=True)
    screens = result.stdout.decode().split('\f\n')[:-1]
    return [screen.split('\n')[:25] for screen in screens]


# Records the live region's announcements in window.kryvonAnnouncements.
RECORD_ANNOUNCEMENTS = '''
    window.kryvonAnnouncements = [];
    document.addEventListener('DOMContentLoaded', () => {
      const region = document.getElementById('spoken');
      if (!region) return;
      new MutationObserver(() => window.kryvonAnnouncements.push(region.textContent))
        .observe(region, {childList: true, characterData: true, subtree: true});
    });
'''

TOOLBAR = ['reading-button', 'keys', 'full', 'copy', 'save']


class ForPeople(PageTest):
    """The screen's text for screen readers and in large print, and the page by keyboard alone."""

    def active(self):
        return self.browser.driver.execute_script('return document.activeElement.id')

    def keys(self, *keys):
        from selenium.webdriver.common.action_chains import ActionChains
        ActionChains(self.browser.driver).send_keys(*keys).perform()

    def test_the_accessibility_tree_holds_the_result(self):
        self.browser.open(self.server.url)
        self.browser.type('3' + ENTER + '100' + ENTER)
        self.browser.wait_until_waiting()
        nodes = self.browser.driver.execute_cdp_cmd('Accessibility.getFullAXTree', {})['nodes']
        names = [node.get('name', {}).get('value', '') for node in nodes]
        self.assertIn('Converted to HP is 2.357 Horsepower', [name.strip() for name in names])

    def test_the_live_region_announces_what_changed_at_each_wait_once(self):
        self.browser.driver.execute_cdp_cmd('Page.addScriptToEvaluateOnNewDocument',
                                            {'source': RECORD_ANNOUNCEMENTS})
        # (the line typed, texts the announcement holds, texts it must not hold: unchanged rows)
        steps = [
            ('', ['1 2 3 4 5 6 7 8 9 or 10?', 'VER. 2.00'], []),
            ('3' + ENTER, ['Converting BTU/m to HP', 'BTU per minute?'], ['VER. 2.00']),
            ('100' + ENTER, ['Converted to HP is 2.357 Horsepower', 'Formula = BTU/min (x) .02357',
                             '<<press any key to continue>> ?'], ['Converting BTU/m to HP']),
            (ENTER, ['1 2 3 4 5 6 7 8 9 or 10?', 'VER. 2.00'], ['Converted to HP']),
        ]
        self.browser.open(self.server.url)
        heard = 0
        for line, holds, lacks in steps:
            with self.subTest(line=line):
                self.browser.type(line)
                self.browser.wait_until_waiting()
                said = self.browser.driver.execute_script('return window.kryvonAnnouncements')
                self.assertEqual(len(said), heard + 1, said[heard:])
                heard = len(said)
                rows = said[-1].split('\n')
                self.assertEqual(len(rows), len(set(rows)), rows)
                for text in holds:
                    self.assertTrue(any(text in row for row in rows), (text, rows))
                for text in lacks:
                    self.assertFalse(any(text in row for row in rows), (text, rows))

    def test_f6_reaches_every_button_each_works_with_enter_and_space_and_returns(self):
        from selenium.webdriver.common.keys import Keys
        downloads = self.path('downloads')
        os.mkdir(downloads)
        driver = self.browser.driver
        driver.execute_cdp_cmd('Browser.setDownloadBehavior',  # each download a file of its own
                               {'behavior': 'allowAndName', 'downloadPath': downloads})
        driver.execute_cdp_cmd('Browser.grantPermissions', {
            'origin': self.server.url.rstrip('/'),
            'permissions': ['clipboardReadWrite', 'clipboardSanitizedWrite']})
        self.browser.open(self.server.url)
        self.browser.type('3' + ENTER + '12')
        self.browser.wait_until_waiting()
        self.assertEqual(self.active(), 'typing')
        self.keys(Keys.F6)
        reached = [self.active()]
        for _ in TOOLBAR[1:]:
            self.keys(Keys.TAB)
            reached.append(self.active())
        self.assertEqual(reached, TOOLBAR)
        # What each button does, read before and after each press.
        effects = {
            'reading-button': 'return document.body.classList.contains("reading")',
            'keys': 'return !document.getElementById("card").hidden',
            'full': 'return Boolean(document.fullscreenElement)',
        }
        saved = 0
        for index, button in enumerate(TOOLBAR):
            for key in (Keys.ENTER, Keys.SPACE):
                with self.subTest(button=button, key='Enter' if key == Keys.ENTER else 'Space'):
                    driver.execute_async_script(
                        'const done = arguments[arguments.length - 1];'
                        'navigator.clipboard.writeText("before").then(done, done);')
                    before = effects.get(button) and driver.execute_script(effects[button])
                    self.keys(Keys.F6, Keys.F6, *([Keys.TAB] * index))
                    self.assertEqual(self.active(), button)
                    self.keys(key)
                    time.sleep(0.3)  # fullscreen, the clipboard and downloads take a moment
                    if button in effects:
                        self.assertNotEqual(driver.execute_script(effects[button]), before)
                    elif button == 'copy':
                        self.assertEqual(driver.execute_async_script(
                            'const done = arguments[arguments.length - 1];'
                            'navigator.clipboard.readText().then(done, (e) => done(String(e)));'),
                            driver.execute_script('return kryvon.plainText()'))
                    else:
                        saved += 1
                        self.assertEqual(len(os.listdir(downloads)), saved)
                    self.assertEqual(self.active(), button)
        self.keys(Keys.F6)
        self.assertEqual(self.active(), 'typing')
        self.browser.type(ENTER)
        self.browser.wait_until_waiting()
        self.assertIn('Converted to HP is .28284 Horsepower', self.text('after-buttons.png'))


class ForPeopleOnAPhone(PageTest):
    width, height, ratio, mobile = 390, 844, 3, True

    def keys(self, *keys):
        from selenium.webdriver.common.action_chains import ActionChains
        ActionChains(self.browser.driver).send_keys(*keys).perform()

    def test_keypad_keys_work_from_the_keyboard(self):
        from selenium.webdriver.common.keys import Keys
        self.browser.open(self.server.url)
        self.keys(Keys.F6)
        # 3 with Enter, the keypad's Enter with Space: the conversion's screen.
        for label, key in [('3', Keys.ENTER), ('Enter', Keys.SPACE)]:
            for _ in range(40):
                if self.browser.driver.execute_script(
                        'return document.activeElement.textContent') == label:
                    break
                self.keys(Keys.TAB)
            self.keys(key)
        self.browser.wait_until_waiting()
        self.assertIn('Converting BTU/m to HP', self.text('keypad-keys.png'))

    def test_the_text_view_is_large_and_reads_as_the_transcript(self):
        # (keys, a text of the screen compared, the text of the cursor's row)
        cases = [('3' + ENTER + '100' + ENTER, '<<press any key to continue>> ?',
                  '<<press any key to continue>> ?'),
                 (CTRL_T + '1' + ENTER, 'BTU per Hour?', 'BTU per Hour?')]
        for keys, shows, cursor in cases:
            with self.subTest(keys=keys):
                self.browser.open(self.server.url)
                self.browser.type(keys)
                self.browser.wait_until_waiting()
                size = self.browser.driver.execute_script(
                    'return parseFloat(getComputedStyle(document.getElementById("reading"))'
                    '.fontSize)')
                self.assertGreaterEqual(size, 16)
                screen = next(screen for screen in native_transcript(keys + ENTER * 3 + '10' +
                                                                     ENTER + ENTER)
                              if any(shows in row for row in screen))
                self.assertEqual(reading_rows(self.browser), readable(screen))
                marked = self.browser.driver.execute_script(
                    'return [...document.querySelectorAll("#reading .cursor")]'
                    '.map((row) => row.textContent.trim())')
                self.assertEqual(marked, [cursor])

    def test_the_manifest_has_maskable_icons_at_their_sizes(self):
        self.browser.open(self.server.url)
        icons = self.browser.driver.execute_async_script(MASKABLE_ICONS)
        self.assertEqual(sorted(icon['sizes'] for icon in icons), ['192x192', '512x512'])
        for icon in icons:
            with self.subTest(icon=icon['src']):
                self.assertEqual(f'{icon["width"]}x{icon["height"]}', icon['sizes'])
                # Outside the safe zone (the circle of 80 %): only the background.
                self.assertEqual(icon['colours_outside'], 1, icon)
                self.assertGreater(icon['colours_inside'], 1, icon)


# Each maskable icon of the manifest: its size, and how many colours lie outside and inside the
# circle that a mask always keeps.
MASKABLE_ICONS = IMAGE_PIXELS + '''
    const done = arguments[arguments.length - 1];
    fetch('manifest.webmanifest').then((answer) => answer.json()).then((manifest) => Promise.all(
      manifest.icons.filter((icon) => icon.purpose.split(' ').includes('maskable')).map((icon) =>
        imagePixels(icon.src).then((pixels) => {
          if (!pixels) return {src: icon.src, sizes: icon.sizes, width: 0, height: 0};
          const {width, height, data} = pixels;
          const outside = new Set(), inside = new Set();
          const middle = width / 2;
          for (let y = 0; y < height; ++y) {
            for (let x = 0; x < width; ++x) {
              const at = (y * width + x) * 4;
              const colour = (data[at] << 16) | (data[at + 1] << 8) | data[at + 2];
              const distance = Math.hypot(x + 0.5 - middle, y + 0.5 - middle);
              (distance > 0.4 * width ? outside : inside).add(colour);
            }
          }
          return {src: icon.src, sizes: icon.sizes, width, height,
                  colours_outside: outside.size, colours_inside: inside.size};
        })))).then(done, (error) => done(String(error)));
'''


class KeysCard(PageTest):
    """F1 shows the card of keys over the picture, sharp and 4:3; the key still goes to the line
    editor, which does nothing with it; F1 or Esc closes the card, and that Esc goes no further."""

    VIEW = '''
        const view = document.getElementById('screen');
        return view.toDataURL();
    '''

    def keys(self, *keys):
        from selenium.webdriver.common.action_chains import ActionChains
        ActionChains(self.browser.driver).send_keys(*keys).perform()
        self.browser.wait_until_waiting()

    def view(self):
        return self.browser.driver.execute_script(self.VIEW)

    def test_f1_shows_the_card_and_leaves_the_line_as_it_was(self):
        from selenium.webdriver.common.keys import Keys
        self.browser.open(self.server.url)
        self.keys(Keys.F1)
        card_at_menu = self.view()
        self.keys(Keys.F1)
        self.browser.type('3' + ENTER + '12')
        self.keys(Keys.LEFT, Keys.LEFT, Keys.INSERT)  # insert mode: the card must leave it on
        screen = self.browser.snapshot(self.path('before.png'))
        shown = self.view()
        self.keys(Keys.F1)
        self.assertFalse(self.browser.driver.find_element('id', 'card').get_attribute('hidden'))
        self.assertEqual(self.view(), card_at_menu, 'the card, whatever the screen beneath')
        self.assertNotEqual(card_at_menu, shown)
        measured = self.browser.driver.execute_script(Picture.MEASURE)
        self.assertAlmostEqual(measured['width'] * 3, measured['height'] * 4, delta=4)
        self.assertLess(measured['blended'] / measured['drawn'], 0.65, measured)
        self.assertEqual(page_driver.difference(self.browser.snapshot(self.path('card.png')),
                                                screen), '', 'the screen is untouched')
        self.keys(Keys.F1)
        self.assertEqual(self.view(), shown, 'F1 closes the card')
        self.keys(Keys.F1)
        self.keys(Keys.ESCAPE)
        self.assertEqual(self.view(), shown, 'Esc closes the card')
        # The Esc went no further (it would have emptied the line) and insert mode is still on.
        self.browser.type('9' + ENTER)
        self.browser.wait_until_waiting()
        self.assertIn('Converted to HP is 21.49584 Horsepower', self.text('after-card.png'))
        self.assertIn('F1 or Esc closes this card', self.browser.driver.find_element(
            'id', 'card-text').get_attribute('textContent'))


class SlowProgram(page_driver.QuietHandler):
    """Sends the program's code only after a pause, as a slow network does."""

    def do_GET(self):
        if self.path.split('?')[0].endswith('/kryvon.wasm'):
            time.sleep(3)
        super().do_GET()


class SlowStart(PageTest):
    # When the page's buttons came into sight, in ms since the page was opened.
    RECORD_REVEAL = '''
        new MutationObserver(() => {
          if (document.body && !document.body.classList.contains('starting') &&
              window.revealedMs === undefined) window.revealedMs = performance.now();
        }).observe(document, {subtree: true, attributes: true, attributeFilter: ['class']});
    '''

    def test_the_buttons_appear_while_the_program_is_on_its_way(self):
        server = page_driver.PageServer(handler=SlowProgram)
        self.addCleanup(server.stop)
        self.browser.driver.execute_cdp_cmd('Page.addScriptToEvaluateOnNewDocument',
                                            {'source': self.RECORD_REVEAL})
        self.browser.open(server.url)
        times = self.browser.driver.execute_script(
            'const code = performance.getEntriesByType("resource")'
            '    .find((entry) => entry.name.endsWith("/kryvon.wasm"));'
            'return {revealed: window.revealedMs, code: code.responseStart,'
            '        menu: kryvon.state().firstMenuMs};')
        self.assertIsNotNone(times['revealed'], times)
        self.assertLess(times['revealed'], times['code'], times)
        self.assertLess(times['code'], times['menu'], times)


class Offline(PageTest):
    def test_after_one_visit_the_page_works_without_the_server(self):
        self.browser.open(self.server.url)
        self.browser.wait_until_controlled()
        self.server.stop()
        self.browser.driver.refresh()
        self.browser.wait_until_waiting()
        self.assertIn(' 1 2 3 4 5 6 7 8 9 or 10?', self.text('offline-menu.png'))
        self.browser.type('9' + ENTER + '100' + ENTER)
        self.browser.wait_until_waiting()
        self.assertIn('212', self.text('offline-result.png'))


FIRST = ('VER. 2.00', 1)
SECOND = ('VER. 2.01', 2)


class NewRelease(PageTest):
    """A new release on the same origin, served as ordinary servers do, with a max-age that lets
    the browser's HTTP cache answer with the old files: the page takes the whole new release, and
    only a whole one."""
    max_age = 3600

    def setUp(self):
        super().setUp()
        self.browser.open(self.server.url)
        self.browser.wait_until_controlled()
        self.assertEqual(self.shown(), FIRST)

    def release(self, name, wasm_from=None, times_from=None):
        """A copy of the page as its second release: its kryvon.wasm shows VER. 2.01 on the menu,
        its kryvon.js marks the page, and the build's own step stamps it. With `wasm_from`, that
        folder's kryvon.wasm is left in it: a release half copied to the server. With
        `times_from`, the two changed files keep that folder's files' times, so that the server
        answers a revalidation of them with "not modified"."""
        folder = self.path(name)
        shutil.copytree(page_driver.PAGE, folder)
        wasm = os.path.join(folder, 'kryvon.wasm')
        with open(wasm, 'rb') as file:
            program = file.read()
        self.assertEqual(program.count(b'VER. 2.00'), 1)
        with open(wasm, 'wb') as file:
            file.write(program.replace(b'VER. 2.00', b'VER. 2.01'))
        with open(os.path.join(folder, 'kryvon.js'), 'a') as file:
            file.write('\nwindow.kryvonRelease = 2;\n')
        page_driver.write_service_worker(folder)
        if wasm_from:
            shutil.copy(os.path.join(wasm_from, 'kryvon.wasm'), wasm)
        if times_from:
            for changed in ('kryvon.wasm', 'kryvon.js'):
                shutil.copystat(os.path.join(times_from, changed), os.path.join(folder, changed))
        return folder

    def shown(self):
        """The release the page runs: the menu's version (kryvon.wasm's) and kryvon.js's mark."""
        self.browser.wait_until_waiting()
        return tuple(self.browser.driver.execute_script(
            'const version = kryvon.text().match(/VER\\. [0-9.]+/);'
            'return [version && version[0], window.kryvonRelease || 1];'))

    def wait_until_shown(self, release):
        self.browser.until(lambda: self.shown() == release, f'show {release}')

    def test_a_reload_shows_the_new_release_which_then_opens_offline(self):
        self.server.folder = self.release('second')
        self.browser.driver.refresh()
        self.wait_until_shown(SECOND)
        self.server.stop()
        self.browser.driver.refresh()
        self.assertEqual(self.shown(), SECOND)
        self.browser.type('9' + ENTER + '100' + ENTER)
        self.browser.wait_until_waiting()
        self.assertIn('212', self.text('offline-result.png'))

    def test_a_release_whose_changed_files_keep_their_times_is_taken_whole(self):
        self.server.folder = self.release('same-times', times_from=page_driver.PAGE)
        self.browser.driver.refresh()
        self.wait_until_shown(SECOND)

    def test_a_release_half_copied_is_refused_and_the_old_one_stays(self):
        self.server.folder = self.release('half', wasm_from=page_driver.PAGE)
        self.assertEqual(self.browser.update_worker(), 'redundant')
        self.browser.driver.refresh()
        self.assertEqual(self.shown(), FIRST)
        self.server.folder = self.release('whole')
        self.browser.driver.refresh()
        self.wait_until_shown(SECOND)

    def test_a_run_with_keys_entered_keeps_its_release_until_start_again(self):
        from selenium.webdriver.common.by import By
        self.browser.type('3' + ENTER)
        self.server.folder = self.release('second')
        self.assertEqual(self.browser.update_worker(), 'activated')
        self.browser.type('100' + ENTER)
        self.browser.wait_until_waiting()
        self.assertIn('Converted to HP is 2.357 Horsepower', self.text('kept-run.png'))
        self.assertIn('new version', self.browser.driver.find_element(By.ID, 'status').text)
        self.browser.type(ENTER + '10' + ENTER + ENTER)
        self.assertFalse(self.browser.wait_until_waiting()['running'])
        self.browser.driver.find_element(By.ID, 'again').click()
        self.wait_until_shown(SECOND)


if __name__ == '__main__':
    unittest.main()
