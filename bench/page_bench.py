# SPDX-License-Identifier: MIT
"""The web page's budget: what a first visit transfers, gzip-compressed (under 400 KB), and the time
from the page load to the first menu drawn in headless Chromium (under 300 ms for the median load;
the slowest is shown too, as other work on the machine can delay a single load).

    /usr/bin/python3 bench/page_bench.py [PAGE_FOLDER] [LOADS]
"""

import gzip
import os
import statistics
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'tests', 'web'))
import page_driver  # noqa: E402

SIZE_BUDGET_BYTES = 400 * 1024
START_BUDGET_MS = 300


class CountingHandler(page_driver.QuietHandler):
    served = []  # the paths of the files sent whole (status 200)

    def send_response(self, code, message=None):
        if code == 200:
            CountingHandler.served.append(self.path.split('?')[0])
        super().send_response(code, message)


def gzip_size(path):
    with open(path, 'rb') as file:
        return len(gzip.compress(file.read(), compresslevel=9))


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

        # Page load to the first menu: each load in a fresh browser, and again with the page kept.
        cold, warm = [], []
        for _ in range(loads):
            browser = page_driver.Browser()
            try:
                browser.open(server.url)
                cold.append(browser.state()['firstMenuMs'])
                browser.driver.execute_async_script(
                    'const done = arguments[arguments.length - 1];'
                    'navigator.serviceWorker.ready.then(() => done(true));')
                browser.open(server.url)
                warm.append(browser.state()['firstMenuMs'])
            finally:
                browser.quit()
        for name, times in (('first visit', cold), ('later visit (service worker)', warm)):
            print(f'Page load to first menu, {name}, {loads} loads: median '
                  f'{statistics.median(times):.0f} ms, slowest {max(times):.0f} ms '
                  f'(budget {START_BUDGET_MS} ms)')
        within = (total < SIZE_BUDGET_BYTES and statistics.median(cold) < START_BUDGET_MS and
                  statistics.median(warm) < START_BUDGET_MS)
        print('Within budget' if within else 'OVER BUDGET')
        return 0 if within else 1
    finally:
        server.stop()


if __name__ == '__main__':
    sys.exit(main())
