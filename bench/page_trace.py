# SPDX-License-Identifier: MIT
"""Where the web page's time to its first menu goes: one first visit (a fresh browser profile) and
one later visit (the service worker's) in headless Chromium, traced, and for each the page's main
thread task by task from the navigation to just after the first menu, with the parts that take
longest; then the program's code (kryvon.wasm) on the other threads, and the page's resources as
it saw them. Times are ms since the navigation began; tracing slows Chromium down, so they add up
to more than page_bench.py's.

    /usr/bin/python3 bench/page_trace.py [PAGE_FOLDER]
"""

import os
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'tests', 'web'))
import page_driver  # noqa: E402

CATEGORIES = ','.join([
    'devtools.timeline', 'disabled-by-default-devtools.timeline', 'v8', 'v8.wasm',
    'disabled-by-default-v8.compile', 'blink', 'blink.user_timing', 'loading', 'toplevel'])
SHORTEST_TASK_MS = 0.4  # tasks and parts shorter than this are left out
AFTER_FIRST_MENU_MS = 20  # the tasks shown go on this long after the first menu (its frame)
# Frames of a task that only say how it was called: the parts below them tell what it did.
CALLING = {'RunTask', 'ThreadControllerImpl::RunTask', 'Receive mojo message',
           'SimpleWatcher::OnHandleReady', 'TimerBase::run', 'TimerFire', 'v8.callFunction',
           'HTMLDocumentParser::PumpTokenizerIfPossible', 'HTMLDocumentParser::PumpTokenizer',
           'PendingScript::ExecuteScriptBlock', 'AsyncTask Run', 'HTMLParserScriptRunner::execute',
           'HTMLDocumentParser::RunScriptsForPausedTreeBuilder', 'v8.run', 'EvaluateScript',
           'HTMLDocumentParser::DeferredPumpTokenizerIfPossible', 'ParseHTML'}
RESOURCES = '''
  const navigation = performance.getEntriesByType('navigation')[0];
  return {firstMenuMs: kryvon.state().firstMenuMs, page: [navigation.responseEnd,
          navigation.domContentLoadedEventStart],
          resources: performance.getEntriesByType('resource').map((entry) =>
              [entry.name.split('/').pop(), entry.startTime, entry.responseEnd])};
'''


def tasks_of(events, process, start_us, end_us):
    """The main thread's tasks in [start, end): each (event, its parts with their depths)."""
    main = sorted((event for event in events
                   if event['pid'] == process and event['tid'] == process and
                   event.get('ph') == 'X' and start_us <= event['ts'] < end_us),
                  key=lambda event: (event['ts'], -event.get('dur', 0)))
    tasks, open_events = [], []
    for event in main:
        while open_events and open_events[-1]['ts'] + open_events[-1].get('dur', 0) <= event['ts']:
            open_events.pop()
        if open_events:
            tasks[-1][1].append(event)
        else:
            tasks.append((event, []))
        open_events.append(event)
    return tasks


def describe(parts):
    named = []
    for part in parts:
        if part.get('dur', 0) < SHORTEST_TASK_MS * 1000 or part['name'] in CALLING:
            continue
        data = part.get('args', {}).get('data', {})
        url = data.get('url', '').split('/')[-1] if isinstance(data, dict) else ''
        name = part['name'].split('::')[-1] + (f' ({url})' if url else '')
        named.append(f'{name} {part["dur"] / 1000:.1f}')
    return '; '.join(named[:6])


def report(name, events, navigation, seen):
    process, start = navigation['pid'], navigation['ts']
    end = start + (seen['firstMenuMs'] + AFTER_FIRST_MENU_MS) * 1000
    print(f'{name}: first menu at {seen["firstMenuMs"]:.1f} ms; the page answered by '
          f'{seen["page"][0]:.1f} ms, parsed by {seen["page"][1]:.1f} ms')
    for task, parts in tasks_of(events, process, start - 2000, end):
        if task.get('dur', 0) >= SHORTEST_TASK_MS * 1000:
            print(f'  {(task["ts"] - start) / 1000:6.1f} +{task["dur"] / 1000:5.1f}  '
                  f'{describe(parts) or task["name"]}')
    print('  the program\'s code on other threads:')
    for event in sorted(events, key=lambda event: event['ts']):
        if (event['pid'] == process and event['tid'] != process and event.get('ph') == 'X' and
                start <= event['ts'] < end and event['name'].startswith('wasm.') and
                event.get('dur', 0) >= 200):
            print(f'  {(event["ts"] - start) / 1000:6.1f} +{event["dur"] / 1000:5.1f}  '
                  f'{event["name"]}')
    print('  resources (asked for, received):')
    for resource, asked, received in seen['resources']:
        if asked < seen['firstMenuMs']:
            print(f'  {asked:6.1f} {received:6.1f}  {resource}')


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else page_driver.PAGE
    server = page_driver.PageServer(folder)
    browser = page_driver.Browser(trace_categories=CATEGORIES)
    try:
        visits, events = [], []
        for name in ('first visit', 'later visit'):
            browser.open(server.url)
            visits.append((name, browser.driver.execute_script(RESOURCES)))
            if name == 'first visit':
                browser.wait_until_controlled()
            events += browser.trace_events()  # read as it goes: the log keeps only so much
        browser.driver.get('about:blank')  # the last page's trace ends with it
        events += browser.trace_events()
    finally:
        browser.quit()
        server.stop()
    navigations = sorted((event for event in events if event['name'] == 'navigationStart' and
                          server.url in event.get('args', {}).get('data', {}).get(
                              'documentLoaderURL', '')), key=lambda event: event['ts'])
    for (name, seen), navigation in zip(visits, navigations):
        report(name, events, navigation, seen)


if __name__ == '__main__':
    main()
