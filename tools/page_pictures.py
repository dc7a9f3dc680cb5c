# SPDX-License-Identifier: MIT
"""Makes the README's pictures of the web page: docs/web-phone.png (390 x 844, touch screen, with
the keypad) and docs/web-desktop.png (1280 x 800), each after choice 3 with the value 100.

Rerun only to change the pictures. From the repository root, after `make web` and `make`:
    /usr/bin/python3 tools/page_pictures.py
"""

import os
import sys

sys.dont_write_bytecode = True
ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, 'tests', 'web'))
import page_driver  # noqa: E402

PICTURES = [('web-phone.png', 390, 844, True), ('web-desktop.png', 1280, 800, False)]


def main():
    server = page_driver.PageServer()
    try:
        for name, width, height, mobile in PICTURES:
            browser = page_driver.Browser(width, height, 1, mobile)
            try:
                browser.open(server.url)
                browser.type('3' + page_driver.ENTER + '100' + page_driver.ENTER)
                browser.wait_until_waiting()
                browser.screenshot(os.path.join(ROOT, 'docs', name))
            finally:
                browser.quit()
    finally:
        server.stop()


if __name__ == '__main__':
    main()
