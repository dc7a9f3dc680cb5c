// SPDX-License-Identifier: MIT
// The page around the program: the picture, sharp at any size in its 4:3 frame; the keyboard, the
// keypad and pasted text as keys; the program's end (or its failure) and a fresh start; copy,
// save, full screen; a new build of the page, taken when nothing is lost by it. `kryvon` offers the
// picture and the screen's text to other scripts as well.
'use strict';

const kryvon = (() => {
  const WIDTH = 640;
  const HEIGHT = 350;
  const SHIFT = 1, CTRL = 2, ALT = 4, ALT_GRAPH = 8;  // as the program reads them
  const LINE_LENGTH = 255;  // the most characters an entry line holds
  const BUILD = '@KRYVON_PAGE_VERSION@';  // the build of the page's files, as its worker names it

  // The picture exactly as the program draws it, one canvas pixel per screen pixel.
  const picture = document.createElement('canvas');
  picture.width = WIDTH;
  picture.height = HEIGHT;
  const pictureContext = picture.getContext('2d');
  const pixels = pictureContext.createImageData(WIDTH, HEIGHT);
  // The picture enlarged by whole factors, nearest-neighbour, before the smooth last step to the
  // view's size in device pixels.
  const enlarged = document.createElement('canvas');
  const enlargedContext = enlarged.getContext('2d');

  const view = document.getElementById('screen');
  const viewContext = view.getContext('2d', {alpha: false});
  const area = document.getElementById('area');
  const typing = document.getElementById('typing');
  const ended = document.getElementById('ended');
  const ending = document.getElementById('ending');
  const status = document.getElementById('status');
  const coarse = window.matchMedia('(pointer: coarse)').matches;

  let program = null;    // the WebAssembly module
  let loading = false;   // while a module is being made
  let running = false;
  let entered = false;   // whether a key has gone to the program on this page
  let newBuild = false;  // a newer build of the page waits for a reload
  let lasting = '';      // the status shown when no passing message is
  let moments = 0;       // the waits at which the native program writes a snapshot
  let firstMenuMs = null;
  let layout = {width: 1, height: 1, factorX: 1, factorY: 1};
  let audio = null;

  function fit() {
    const ratio = window.devicePixelRatio || 1;
    const box = area.getBoundingClientRect();
    let width = box.width;
    let height = (width * 3) / 4;
    if (height > box.height) {
      height = box.height;
      width = (height * 4) / 3;
    }
    const deviceWidth = Math.max(1, Math.round(width * ratio));
    const deviceHeight = Math.max(1, Math.round(height * ratio));
    view.width = deviceWidth;
    view.height = deviceHeight;
    view.style.width = deviceWidth / ratio + 'px';
    view.style.height = deviceHeight / ratio + 'px';
    // The smallest whole factors that reach the view's size: the smooth step then only shrinks, so
    // each screen pixel keeps a sharp core and blends with a neighbour across at most one pixel.
    const factorX = Math.max(1, Math.ceil(deviceWidth / WIDTH));
    const factorY = Math.max(1, Math.ceil(deviceHeight / HEIGHT));
    if (enlarged.width !== WIDTH * factorX || enlarged.height !== HEIGHT * factorY) {
      enlarged.width = WIDTH * factorX;
      enlarged.height = HEIGHT * factorY;
    }
    layout = {width: deviceWidth, height: deviceHeight, factorX, factorY};
    draw(0, 0, WIDTH, HEIGHT);
  }

  // Draws the screen rectangle (x, y, width, height) again, and only the view pixels it touches.
  function draw(x, y, width, height) {
    const {factorX, factorY} = layout;
    enlargedContext.imageSmoothingEnabled = false;
    enlargedContext.drawImage(picture, x, y, width, height, x * factorX, y * factorY,
                              width * factorX, height * factorY);
    const scaleX = layout.width / WIDTH;
    const scaleY = layout.height / HEIGHT;
    // One screen pixel of margin: the smooth step blends each pixel with its neighbours.
    const left = Math.max(0, Math.floor((x - 1) * scaleX));
    const top = Math.max(0, Math.floor((y - 1) * scaleY));
    const right = Math.min(layout.width, Math.ceil((x + width + 1) * scaleX));
    const bottom = Math.min(layout.height, Math.ceil((y + height + 1) * scaleY));
    viewContext.save();
    viewContext.beginPath();
    viewContext.rect(left, top, right - left, bottom - top);
    viewContext.clip();
    viewContext.imageSmoothingEnabled = true;
    viewContext.imageSmoothingQuality = 'low';
    viewContext.drawImage(enlarged, 0, 0, layout.width, layout.height);
    viewContext.restore();
  }

  // From the program: the changed rectangle of its RGBA picture.
  function present(heap, address, x, y, width, height, moment) {
    if (width > 0) {
      for (let row = y; row < y + height; ++row) {
        const from = address + (row * WIDTH + x) * 4;
        pixels.data.set(heap.subarray(from, from + width * 4), (row * WIDTH + x) * 4);
      }
      pictureContext.putImageData(pixels, 0, 0, x, y, width, height);
      draw(x, y, width, height);
    }
    if (moment) {
      ++moments;
      if (firstMenuMs === null) firstMenuMs = performance.now();
    }
  }

  // A square wave, as a PC speaker sounds; only once a key or a tap has allowed sound.
  function bell() {
    if (!audio || audio.state !== 'running') return;
    const tone = audio.createOscillator();
    const level = audio.createGain();
    tone.type = 'square';
    tone.frequency.value = 800;
    level.gain.setValueAtTime(0.05, audio.currentTime);
    level.gain.setTargetAtTime(0, audio.currentTime + 0.14, 0.005);
    tone.connect(level).connect(audio.destination);
    tone.start();
    tone.stop(audio.currentTime + 0.16);
  }

  function allowSound() {
    // Not every event allows sound (a modifier key alone does not): asking too early only warns.
    if (navigator.userActivation && !navigator.userActivation.isActive) return;
    if (!audio && window.AudioContext) audio = new AudioContext();
    if (audio && audio.state === 'suspended') audio.resume().catch(() => {});
  }

  // Keys handed over are acted on together once the current event is done, so that a paste is
  // entered as one group.
  function wake() {
    Promise.resolve().then(() => {
      if (program && program.kryvonKeyArrived) program.kryvonKeyArrived();
    });
  }

  // Calls into the program. An error there (an abort, such as running out of memory, or a trap)
  // ends its module for good.
  function call(action, otherwise) {
    const module = program;
    try {
      return action(module);
    } catch (error) {
      stopped(module, error);
      return otherwise;
    }
  }

  function sendKey(name, modifiers) {
    if (!running || name.length >= 32) return false;
    const taken = call((module) => {
      module.stringToUTF8(name, module._kryvon_key_name_buffer(), 32);
      return module._kryvon_key(modifiers) !== 0;
    }, false);
    if (taken) handedOver();
    return taken;
  }

  // Text never ends a line (its line breaks are left out), so all of it goes to one line: beyond
  // the characters that a line holds it could only be refused, and a paste of megabytes would fill
  // the program's memory with waiting keys.
  function sendText(text) {
    if (!running) return;
    const taken = call((module) => {
      let count = 0;
      for (const character of text) {
        count += module._kryvon_text(character.codePointAt(0));
        if (count === LINE_LENGTH) break;
      }
      return count;
    }, 0);
    if (taken > 0) handedOver();
  }

  function handedOver() {
    entered = true;
    wake();
  }

  function modifiersOf(event) {
    return (event.shiftKey ? SHIFT : 0) | (event.ctrlKey ? CTRL : 0) | (event.altKey ? ALT : 0) |
           (event.getModifierState && event.getModifierState('AltGraph') ? ALT_GRAPH : 0);
  }

  function onKeyDown(event) {
    allowSound();
    if (!running || event.isComposing || event.metaKey) return;
    // Shift+Insert is the browser's paste, which arrives as text.
    if (event.key === 'Insert' && event.shiftKey) return;
    const modifiers = modifiersOf(event);
    if (sendKey(event.key, modifiers)) {
      event.preventDefault();
    } else if (event.target !== typing && event.key.length <= 2 &&
               !(modifiers & (CTRL | ALT)) && [...event.key].length === 1) {
      // Typed while the text input is not focused: the key's own character.
      event.preventDefault();
      sendText(event.key);
    }
  }

  function onInput() {
    if (typing.value === '' || typing.composing) return;
    const text = typing.value;
    typing.value = '';
    sendText(text);
  }

  function onPaste(event) {
    const text = event.clipboardData ? event.clipboardData.getData('text') : '';
    event.preventDefault();
    sendText(text);  // control characters (line breaks, tabs) are left out by the program
  }

  function focusTyping() {
    if (!coarse) typing.focus({preventScroll: true});
  }

  // One run at a time: a start while a run is on, or while the module is being made, does nothing.
  // With a newer build waiting, the start is a reload.
  function start() {
    if (running || loading) return;
    if (newBuild) {
      location.reload();
      return;
    }
    if (!program) {
      loading = true;
      const options = {
        kryvonPresent: present,
        kryvonBell: bell,
        onAbort: (what) => stopped(options, what),
      };
      KryvonModule(options).then((module) => {
        loading = false;
        program = module;
        start();
      }, (error) => {
        loading = false;
        showEnd(`The program could not be loaded (${error}).`);
      });
      return;
    }
    running = true;
    ended.classList.remove('shown');
    focusTyping();
    const module = program;
    new Promise((resolve) => resolve(module.ccall('kryvon_run', null, [], [], {async: true})))
      .then(() => {
        if (program !== module) return;
        running = false;
        showEnd('The program has ended.');
      }, (error) => stopped(module, error));
  }

  // The module stopped by an error cannot go on: its picture goes, and Start again makes a new one.
  function stopped(module, error) {
    if (program !== module) return;
    program = null;
    running = false;
    pixels.data.fill(0);
    for (let i = 3; i < pixels.data.length; i += 4) pixels.data[i] = 255;
    pictureContext.putImageData(pixels, 0, 0);
    draw(0, 0, WIDTH, HEIGHT);
    const reason = error instanceof Error ? error.message : error;
    showEnd(`The program stopped after an error (${reason}).`);
  }

  function showEnd(message) {
    ending.textContent = message;
    ended.classList.add('shown');
    document.getElementById('again').focus({preventScroll: true});
  }

  function snapshot() {
    return picture.toDataURL('image/png');
  }

  function text() {
    return program ? call((module) => module.UTF8ToString(module._kryvon_screen_text()), '') : '';
  }

  function say(message) {
    status.textContent = message;
    setTimeout(() => { if (status.textContent === message) status.textContent = lasting; }, 2000);
  }

  // A newer build's worker takes over from the one that served this page as soon as it has kept
  // all of its files, so the page asks the worker in control which build it keeps: at the start
  // and at each change. A page of another build reloads, unless a key has gone to its program; then
  // the new build waits for Start again or a reload.
  function askWorker() {
    if (navigator.serviceWorker.controller) navigator.serviceWorker.controller.postMessage('build');
  }

  function onWorkerMessage(event) {
    if (newBuild || !event.data || !event.data.build || event.data.build === BUILD) return;
    newBuild = true;
    if (!entered) {
      location.reload();
      return;
    }
    lasting = 'A new version is ready: Start again or reload the page to use it.';
    status.textContent = lasting;
  }

  function copyText() {
    const rows = text();
    const done = () => say('Copied');
    if (navigator.clipboard && navigator.clipboard.writeText) {
      navigator.clipboard.writeText(rows).then(done, () => copyByCommand(rows) && done());
    } else if (copyByCommand(rows)) {
      done();
    }
  }

  function copyByCommand(rows) {
    const holder = document.createElement('textarea');
    holder.value = rows;
    document.body.appendChild(holder);
    holder.select();
    const copied = document.execCommand('copy');
    holder.remove();
    focusTyping();
    return copied;
  }

  function savePicture() {
    const link = document.createElement('a');
    link.href = snapshot();
    link.download = 'kryvon.png';
    link.click();
  }

  function fullScreen() {
    if (document.fullscreenElement) {
      document.exitFullscreen().catch(() => {});
    } else if (document.documentElement.requestFullscreen) {
      document.documentElement.requestFullscreen().catch(() => {});
    }
  }

  // A trap that no call of the page's own meets (in one of the program's timers) ends it the same.
  window.addEventListener('error', (event) => {
    if (program && event.error instanceof WebAssembly.RuntimeError) {
      stopped(program, event.error);
    }
  });
  window.addEventListener('keydown', onKeyDown);
  typing.addEventListener('input', onInput);
  typing.addEventListener('compositionstart', () => { typing.composing = true; });
  typing.addEventListener('compositionend', () => {
    typing.composing = false;
    onInput();
  });
  window.addEventListener('paste', onPaste);
  view.addEventListener('pointerdown', () => {
    allowSound();
    typing.focus({preventScroll: true});  // on a touch screen: the system keyboard, for letters
  });
  for (const button of document.querySelectorAll('#keypad button')) {
    button.addEventListener('pointerdown', (event) => {
      event.preventDefault();  // keeps the focus, and the system keyboard away
      allowSound();
      if (button.dataset.key) sendKey(button.dataset.key, 0);
      else sendText(button.dataset.text);
    });
  }
  const buttons = {full: fullScreen, copy: copyText, save: savePicture, again: start};
  for (const [id, action] of Object.entries(buttons)) {
    document.getElementById(id).addEventListener('click', () => {
      action();
      if (id !== 'again') focusTyping();
    });
  }
  new ResizeObserver(fit).observe(area);
  // A new device pixel ratio (zoom, another monitor) may leave the area's size as it was.
  (function watchRatio() {
    window.matchMedia(`(resolution: ${window.devicePixelRatio}dppx)`)
        .addEventListener('change', () => {
          fit();
          watchRatio();
        }, {once: true});
  })();
  fit();

  if ('serviceWorker' in navigator) {
    navigator.serviceWorker.addEventListener('message', onWorkerMessage);
    navigator.serviceWorker.addEventListener('controllerchange', askWorker);
    navigator.serviceWorker.startMessages();
    askWorker();
    navigator.serviceWorker.register('sw.js').catch(() => {});
  }

  return {
    start,
    snapshot,
    text,
    // For tests and tools: whether a run is on, whether it waits for a key with none waiting, and
    // how many snapshot moments (entry starts, report waits, the last picture) it has reached.
    state: () => ({
      running,
      waiting: Boolean(running && program && program.kryvonKeyArrived),
      moments,
      firstMenuMs,
    }),
  };
})();
