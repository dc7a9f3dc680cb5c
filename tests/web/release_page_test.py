# SPDX-License-Identifier: MIT
"""The page's zip as a site's owner uses it: unpacked under /tools/ of a web server, the page opens
at /tools/kryvon/ in headless Chromium and converts; after the server has stopped, a reload still
opens it and converts, from the service worker's files. The zip comes from tools/release.sh
(KRYVON_RELEASE_SCRIPT), made from the built page (KRYVON_PAGE)."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest
import zipfile

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import page_driver  # noqa: E402
from page_driver import ENTER  # noqa: E402

RELEASE_SCRIPT = os.environ.get('KRYVON_RELEASE_SCRIPT') or os.path.join(page_driver.ROOT, 'tools',
                                                                          'release.sh')


class ReleaseZip(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix='kryvon-release-page-test-')
        self.addCleanup(shutil.rmtree, self.folder, True)
        self.site = os.path.join(self.folder, 'site')
        try:
            page_driver.require(shutil.which('zip'), 'zip')
            page_driver.require(os.path.join(page_driver.PAGE, 'kryvon.wasm'),
                                'the web page (make web)')
            self.browser = page_driver.Browser()
            self.addCleanup(self.browser.quit)
        except page_driver.MissingTool as error:
            if os.environ.get('CI'):
                self.fail(f'{error} (needed under CI)')
            self.skipTest(str(error))

    def unpacked_zip(self):
        dist = os.path.join(self.folder, 'dist')
        subprocess.run([RELEASE_SCRIPT, 'web-zip', page_driver.PAGE, dist], check=True)
        version = subprocess.run([RELEASE_SCRIPT, 'version'], check=True, capture_output=True,
                                 text=True).stdout.strip()
        tools = os.path.join(self.site, 'tools')
        with zipfile.ZipFile(os.path.join(dist, f'kryvon-web-{version}.zip')) as archive:
            archive.extractall(tools)
        # The whole page and nothing else, in one folder.
        self.assertEqual(sorted(os.listdir(tools)), ['kryvon'])
        built = sorted(os.path.relpath(os.path.join(folder, name), page_driver.PAGE)
                       for folder, _, names in os.walk(page_driver.PAGE) for name in names)
        unpacked = os.path.join(tools, 'kryvon')
        self.assertEqual(sorted(os.path.relpath(os.path.join(folder, name), unpacked)
                                for folder, _, names in os.walk(unpacked) for name in names), built)

    def convert(self, name):
        self.browser.wait_until_waiting()
        self.assertIn(' 1 2 3 4 5 6 7 8 9 or 10?', self.text(f'{name}-menu.png'))
        self.browser.type('9' + ENTER + '100' + ENTER)
        self.browser.wait_until_waiting()
        self.assertIn('212', self.text(f'{name}-result.png'))

    def text(self, name):
        path = os.path.join(self.folder, name)
        return '\n'.join(page_driver.picture_text(self.browser.snapshot(path)))

    def test_the_zip_works_from_a_sub_folder_and_then_offline(self):
        self.unpacked_zip()
        site_server = page_driver.PageServer(self.site)
        self.addCleanup(site_server.stop)
        self.browser.open(site_server.url + 'tools/kryvon/')
        self.convert('online')
        scope = self.browser.driver.execute_async_script(
            'const done = arguments[arguments.length - 1];'
            'navigator.serviceWorker.ready.then((registration) => {'
            '  const scope = registration.scope;'
            '  if (navigator.serviceWorker.controller) done(scope);'
            '  else navigator.serviceWorker.addEventListener("controllerchange", () => done(scope));'
            '});')
        self.assertEqual(scope, site_server.url + 'tools/kryvon/')
        site_server.stop()
        self.browser.driver.refresh()
        self.convert('offline')
        self.assertEqual(self.browser.complaints(), [], 'the console has warnings or errors')


if __name__ == '__main__':
    unittest.main()
