# SPDX-License-Identifier: MIT
"""The web page's budget: what a first visit transfers, gzip-compressed (under 400 KB), and the time
from the page load to the first menu drawn in headless Chromium (under 300 ms for the median load;
the slowest is shown too, as other work on the machine can delay a single load). Then the same
against a trivial page that draws one canvas, load for load in turn: the first menu within twice
its time, on a first visit and on a later one (the service worker's); and when the page asks for
its program's code (kryvon.wasm), beside its first paint.

    /usr/bin/python3 bench/page_bench.py [PAGE_FOLDER] [LOADS]
"""

import gzip
import os
import shutil
import statistics
import sys
import tempfile

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'tests', 'web'))
import page_driver  # noqa: E402

SIZE_BUDGET_BYTES = 400 * 1024
START_BUDGET_MS = 300
TRIVIAL_RATIO_TARGET = 2

# The least a page with a picture takes: one canvas, drawn by an inline script; its "first menu" is
# the moment the drawing is done, as the calculator's is the moment its first menu is presented.
TRIVIAL_PAGE = """<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>A canvas</title></head>
<body style="margin: 0; background: #000">
<canvas id="screen" width="640" height="480"></canvas>
<script>
  const context = document.getElementById('screen').getContext('2d');
  context.fillStyle = '#0000aa';
  context.fillRect(0, 0, 640, 350);
  const drawnMs = performance.now();
  window.kryvon = {state: () => ({running: false, waiting: false, moments: 1, firstMenuMs: drawnMs})};
</script>
</body></html>
"""

# When the page asked for its program's code, and when it first painted, in ms since navigation.
TIMES_SCRIPT = """
  const code = performance.getEntriesByType('resource').find((entry) => entry.name.endsWith('/kryvon.wasm'));
  const paint = performance.getEntriesByName('first-paint')[0];
  return {code: code ? code.startTime : null, paint: paint ? paint.startTime : null};
"""


class CountingHandler(page_driver.QuietHandler):
    served = []  # the paths of the files sent whole (status 200)

    def send_response(self, code, message=None):
        if code == 200:
            CountingHandler.served.append(self.path.split('?')[0])
        super().send_response(code, message)


def gzip_size(path):
    with open(path, 'rb') as file:
        return len(gzip.compress(file.read(), compresslevel=9))


def median_of(times):
    known = [time for time in times if time is not None]
    return f'{statistics.median(known):.0f}' if known else 'no'


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else page_driver.PAGE
    loads = int(sys.argv[2]) if len(sys.argv) > 2 else 10
    server = page_driver.PageServer(folder, handler=CountingHandler)
    try:
        # The first visit, with an empty profile: everything the page and its service worker fetch.
        browser = page_driver.Browser()
        try:
            browser.open(server.url)
            browser.driver.execute_async_script(
                'const done = arguments[arguments.length - 1];'
                'navigator.serviceWorker.ready.then(() => done(true));')
        finally:
            browser.quit()
        total = 0
        print('First visit, files sent (gzip -9 size):')
        for path in CountingHandler.served:
            name = path.lstrip('/') or 'index.html'
            size = gzip_size(os.path.join(folder, name))
            total += size
            print(f'  {path:28} {size:8} bytes')
        print(f'  total                        {total:8} bytes = {total / 1024:.1f} KB '
              f'(budget {SIZE_BUDGET_BYTES // 1024} KB)')

        # Page load to the first menu: each load in a fresh browser, and again with the page kept;
        # the trivial page's loads in turn with the calculator's.
        trivial_folder = tempfile.mkdtemp(prefix='kryvon-trivial-page-')
        with open(os.path.join(trivial_folder, 'index.html'), 'w') as file:
            file.write(TRIVIAL_PAGE)
        trivial_server = page_driver.PageServer(trivial_folder)
        cold, warm, code_ms, paint_ms, trivial_cold, trivial_warm = [], [], [], [], [], []
        try:
            for _ in range(loads):
                browser = page_driver.Browser()
                try:
                    browser.open(server.url)
                    cold.append(browser.state()['firstMenuMs'])
                    times = browser.driver.execute_script(TIMES_SCRIPT)
                    code_ms.append(times['code'])
                    paint_ms.append(times['paint'])
                    browser.driver.execute_async_script(
                        'const done = arguments[arguments.length - 1];'
                        'navigator.serviceWorker.ready.then(() => done(true));')
                    browser.open(server.url)
                    warm.append(browser.state()['firstMenuMs'])
                finally:
                    browser.quit()
                browser = page_driver.Browser()
                try:
                    browser.open(trivial_server.url)
                    trivial_cold.append(browser.state()['firstMenuMs'])
                    browser.open(trivial_server.url)
                    trivial_warm.append(browser.state()['firstMenuMs'])
                finally:
                    browser.quit()
        finally:
            trivial_server.stop()
            shutil.rmtree(trivial_folder, ignore_errors=True)
        for name, times in (('first visit', cold), ('later visit (service worker)', warm)):
            print(f'Page load to first menu, {name}, {loads} loads: median '
                  f'{statistics.median(times):.0f} ms, slowest {max(times):.0f} ms '
                  f'(budget {START_BUDGET_MS} ms)')
        print(f'The program\'s code (kryvon.wasm) asked for at {median_of(code_ms)} ms, '
              f'the first paint at {median_of(paint_ms)} ms (medians)')
        for name, times, trivial in (('first visit', cold, trivial_cold),
                                     ('later visit', warm, trivial_warm)):
            ratio = statistics.median(times) / statistics.median(trivial)
            met = ratio <= TRIVIAL_RATIO_TARGET
            print(f'First menu against a trivial canvas page, {name}: {statistics.median(times):.0f} '
                  f'ms / {statistics.median(trivial):.0f} ms = {ratio:.2f} (target at most '
                  f'{TRIVIAL_RATIO_TARGET}): {"met" if met else "MISSED"}')
        within = (total < SIZE_BUDGET_BYTES and statistics.median(cold) < START_BUDGET_MS and
                  statistics.median(warm) < START_BUDGET_MS)
        print('Within budget' if within else 'OVER BUDGET')
        # As the other benchmarks: a time beside its target is a figure (a busy machine misses
        # some), while a transfer over its budget is the page's own fault.
        return 0 if total < SIZE_BUDGET_BYTES else 1
    finally:
        server.stop()


if __name__ == '__main__':
    sys.exit(main())
