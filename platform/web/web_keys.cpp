// SPDX-License-Identifier: MIT
#include "platform/web/web_keys.h"

#include <emscripten/emscripten.h>

// Suspends the program (Asyncify) until the page hands over a key or `timeout_ms` passes.
EM_JS(void, kryvon_wait_for_key, (int timeout_ms), {
  Asyncify.handleSleep(function(wake_up) {
    var timer = 0;
    var done = function() {
      clearTimeout(timer);
      Module.kryvonKeyArrived = null;
      wake_up();
    };
    timer = setTimeout(done, timeout_ms);
    Module.kryvonKeyArrived = done;
    if (Module.kryvonWaiting) Module.kryvonWaiting();
  });
});

namespace kryvon {
namespace {

// A safety net only: a key arrival wakes the wait at once.
constexpr int kWaitSliceMs = 1000;

}  // namespace

Key WebKeys::ReadKey() {
  while (keys_.empty()) kryvon_wait_for_key(kWaitSliceMs);
  const Key key = keys_.front();
  keys_.pop_front();
  return key;
}

void WebKeys::Pause(int duration_ms) {
  emscripten_sleep(static_cast<unsigned>(duration_ms > 0 ? duration_ms : 0));
}

}  // namespace kryvon
