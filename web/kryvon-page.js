// SPDX-License-Identifier: MIT
// The page around the program: the picture, sharp at any size in its 4:3 frame; the screen's text
// as page text in large print and for screen readers; the keyboard, the keypad and pasted text as
// keys, F6 to the buttons and back, F1 for the card of keys; the program's end (or its failure) and
// a fresh start; copy, save, full screen; a new build of the page, taken when nothing is lost by it.
// `kryvon` offers the picture and the screen's text to other scripts as well.
'use strict';

const kryvon = (() => {
  const WIDTH = 640;
  const HEIGHT = 350;
  const SHIFT = 1, CTRL = 2, ALT = 4, ALT_GRAPH = 8;  // as the program reads them
  const LINE_LENGTH = 255;  // the most characters an entry line holds
  const BUILD = '@KRYVON_PAGE_VERSION@';  // the build of the page's files, as its worker names it
  const FORMS = {braille: 0, ascii: 1, blank: 2};  // how box lines and circles read, as numbered
  const SAVED_WIDTH = 1280, SAVED_HEIGHT = 960;  // Save PNG: the picture as shown, 4:3
  const READABLE_WIDTH = 8;  // CSS px: characters narrower than this want the text view
  const READING_SIZES = [16, 48];  // the text view's smallest and largest font size, CSS px
  const READING_KEY = 'kryvon.textView';  // where the choice to show it or not is remembered
  const REVEAL_AT_MOST_MS = 1000;  // the buttons are shown by then, with or without the first menu

  // A canvas of the page's own, never shown: off the document, its drawing waits until it is drawn
  // from, and its surface is made as it is sized (the enlargement's when the view is), not at the
  // first menu.
  function offscreen(width, height) {
    if (typeof OffscreenCanvas === 'function') return new OffscreenCanvas(width, height);
    const canvas = document.createElement('canvas');
    canvas.width = width;
    canvas.height = height;
    return canvas;
  }

  // The picture exactly as the program draws it, one canvas pixel per screen pixel.
  const picture = offscreen(WIDTH, HEIGHT);
  const pictureContext = picture.getContext('2d');
  // The picture enlarged by whole factors, nearest-neighbour, before the smooth last step to the
  // view's size in device pixels.
  const enlarged = offscreen(1, 1);
  const enlargedContext = enlarged.getContext('2d');

  const view = document.getElementById('screen');
  const viewContext = view.getContext('2d', {alpha: false});
  const area = document.getElementById('area');
  const typing = document.getElementById('typing');
  const ended = document.getElementById('ended');
  const ending = document.getElementById('ending');
  const status = document.getElementById('status');
  const reading = document.getElementById('reading');
  const readingButton = document.getElementById('reading-button');
  const spoken = document.getElementById('spoken');
  const card = document.getElementById('card');
  const keysButton = document.getElementById('keys');
  const toolbar = [...document.querySelectorAll('#bar button')];
  const coarse = window.matchMedia('(pointer: coarse)').matches;

  let program = null;    // the WebAssembly module
  let loading = false;   // while a module is being made
  let running = false;
  let entered = false;   // whether a key has gone to the program on this page
  let newBuild = false;  // a newer build of the page waits for a reload
  let lasting = '';      // the status shown when no passing message is
  let moments = 0;       // the waits at which the native program writes a snapshot
  let firstMenuMs = null;
  let pictureShown = false;  // the view has drawn the picture
  let layout = {width: 1, height: 1, factorX: 1, factorY: 1};
  let audio = null;
  let readRows = null;     // the rows that the text view shows, {text, row, cursor}; null: unread
  let spokenRows = null;   // the screen's rows at the last announcement
  let rereading = false;   // a look at the screen's text is due
  let momentSeen = false;  // a snapshot moment has passed since the last announcement
  let cardPicture = null;  // the card of keys, 640 x 350, drawn with the screen's font
  let cardShown = false;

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
    // A canvas given its size again loses its pixels and its drawing surface.
    const resized = view.width !== deviceWidth || view.height !== deviceHeight;
    if (resized) {
      view.width = deviceWidth;
      view.height = deviceHeight;
    }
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
    // Until the program first presents its picture, the view's own black is the picture.
    if (pictureShown) draw(0, 0, WIDTH, HEIGHT);
  }

  // Draws the screen rectangle (x, y, width, height) again, and only the view pixels it touches.
  function draw(x, y, width, height) {
    pictureShown = true;
    const {factorX, factorY} = layout;
    enlargedContext.imageSmoothingEnabled = false;
    enlargedContext.drawImage(shownPicture(), x, y, width, height, x * factorX, y * factorY,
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

  function shownPicture() {
    return cardShown ? cardPicture : picture;
  }

  // The picture at `width` x `height` as the view scales it: whole factors nearest-neighbour, then
  // one smooth step down.
  function scaledPicture(width, height) {
    const big = document.createElement('canvas');
    big.width = WIDTH * Math.ceil(width / WIDTH);
    big.height = HEIGHT * Math.ceil(height / HEIGHT);
    const bigContext = big.getContext('2d');
    bigContext.imageSmoothingEnabled = false;
    bigContext.drawImage(picture, 0, 0, big.width, big.height);
    const scaled = document.createElement('canvas');
    scaled.width = width;
    scaled.height = height;
    const scaledContext = scaled.getContext('2d', {alpha: false});
    scaledContext.imageSmoothingEnabled = true;
    scaledContext.imageSmoothingQuality = 'low';
    scaledContext.drawImage(big, 0, 0, width, height);
    return scaled;
  }

  // From the program: the changed rectangle of its RGBA picture, read where the program keeps it.
  function present(heap, address, x, y, width, height, moment) {
    if (width > 0) {
      const pixels = new Uint8ClampedArray(heap.buffer, heap.byteOffset + address, WIDTH * HEIGHT * 4);
      pictureContext.putImageData(new ImageData(pixels, WIDTH, HEIGHT), 0, 0, x, y, width, height);
      if (!cardShown) draw(x, y, width, height);
    }
    if (moment) {
      ++moments;
      momentSeen = true;
      if (firstMenuMs === null) {
        firstMenuMs = performance.now();
        registerWorker();
        afterPaint(reveal);
      }
    }
    rereadLater();
  }

  // The screen's text is read once the program waits (after the current task's calls into it); the
  // first time after the first picture is painted, which it would delay, and once the page's parts
  // are all there, so that its text reaches what listens from then on.
  function rereadLater() {
    if (rereading) return;
    rereading = true;
    if (readRows !== null) Promise.resolve().then(reread);
    else afterPaint(() => whenParsed(reread));
  }

  function afterPaint(action) {
    if (document.hidden) setTimeout(action, 0);  // a page out of sight paints no frames
    else requestAnimationFrame(() => setTimeout(action, 0));
  }

  function whenParsed(action) {
    if (document.readyState === 'loading') {
      document.addEventListener('DOMContentLoaded', action, {once: true});
    } else {
      action();
    }
  }

  // The rows as a person reads them: blank form (no box lines, no trailing blanks), a run of empty
  // rows as one and none at the start or the end; the cursor's row is kept and marked.
  function readable(rows, cursorRow) {
    const kept = [];
    rows.forEach((text, n) => {
      const cursor = n + 1 === cursorRow;
      if (text !== '' || cursor || (kept.length > 0 && kept[kept.length - 1].text !== '')) {
        kept.push({text, row: n + 1, cursor});
      }
    });
    while (kept.length > 0 && kept[kept.length - 1].text === '' && !kept[kept.length - 1].cursor) {
      kept.pop();
    }
    return kept;
  }

  function screenRows(form) {
    return text(form).split('\n').slice(0, 25);
  }

  function reread() {
    rereading = false;
    const rows = screenRows('blank');
    const cursorRow = program ? call((module) => module._kryvon_cursor_row(), 0) : 0;
    readRows = readable(rows.length === 25 ? rows : [], cursorRow);
    reading.replaceChildren(...readRows.map(({text: line, cursor}) => {
      const element = document.createElement('div');
      element.textContent = line;
      if (cursor) {
        element.className = 'cursor';
        element.setAttribute('aria-current', 'true');
      }
      return element;
    }));
    fitReading();
    // The cursor's row in sight, where the text view scrolls.
    const cursor = reading.querySelector('.cursor');
    if (cursor && cursor.offsetTop + cursor.offsetHeight > reading.scrollTop + reading.clientHeight) {
      reading.scrollTop = cursor.offsetTop + cursor.offsetHeight - reading.clientHeight;
    }
    if (momentSeen) {
      momentSeen = false;
      announce(rows);
    }
  }

  // The live region tells of the rows that changed since the last announcement, each text once.
  function announce(rows) {
    const told = new Set();
    rows.forEach((row, n) => {
      const line = row.trim();
      if (line !== '' && (!spokenRows || spokenRows[n] !== row)) told.add(line);
    });
    spokenRows = rows;
    if (told.size > 0) spoken.textContent = [...told].join('\n');
  }

  // The largest font size at which the text view's rows fit its box, not below the smallest.
  function fitReading() {
    if (!document.body.classList.contains('reading')) return;
    const fits = () => reading.scrollHeight <= reading.clientHeight + 1;
    let [low, high] = READING_SIZES;
    reading.style.fontSize = high + 'px';
    if (fits()) return;
    while (high - low > 1) {
      const middle = Math.floor((low + high) / 2);
      reading.style.fontSize = middle + 'px';
      if (fits()) low = middle;
      else high = middle;
    }
    reading.style.fontSize = low + 'px';
  }

  function showReading(shown, remember) {
    document.body.classList.toggle('reading', shown);
    readingButton.setAttribute('aria-pressed', String(shown));
    if (remember) {
      try {
        localStorage.setItem(READING_KEY, shown ? 'shown' : 'hidden');
      } catch (error) {
        // Storage refused (a private window): the choice holds for this visit.
      }
    }
    fitReading();
  }

  // As the person last chose; otherwise shown where the picture's characters are small (as fit()
  // has sized the view: no layout asked for again before the first menu).
  function chooseReading() {
    let chosen = null;
    try {
      chosen = localStorage.getItem(READING_KEY);
    } catch (error) {
      // No storage: the default.
    }
    const small = layout.width / (window.devicePixelRatio || 1) / 80 < READABLE_WIDTH;
    showReading(chosen ? chosen === 'shown' : small, false);
  }

  // The card of keys: the line editor's and the page's, drawn with the screen's own font.
  const CARD_TITLE = ' Kryvon Calculator: keys ';
  const CARD_ROWS = [
    ['The entry line'],
    ['Enter', 'takes the line', 'Backspace', 'deletes left of the cursor'],
    ['Left, Right', 'one place left, right', 'Del', 'deletes under the cursor'],
    ['Home, End', 'start, end of the line', 'Ins', 'insert or overwrite'],
    ['Ctrl+Left', 'the word before', 'Ctrl+Right', 'the next word'],
    ['Ctrl+End', 'deletes to the end', 'Esc', 'deletes the whole line'],
    ['Tab', 'blanks to a stop of 8', 'Ctrl+T', 'key-label line on, off'],
    ['Ctrl+C', 'stops the program', 'F1', 'this card; the line stays'],
    [],
    ['The page'],
    ['F6', 'from the screen to the buttons and back; there Tab moves,'],
    ['', 'Enter or Space presses'],
    ['Text view', "the screen's text in large print, shown or hidden"],
    ['Keys', 'this card'],
    ['Full screen', 'the page fills the screen'],
    ['Copy text', "the screen's text to the clipboard"],
    ['Save PNG', 'the picture as a file, 1280 x 960'],
    ['Shift+Ins', 'pastes text into the line (line breaks left out)'],
    ['Ctrl+C', 'with text of the text view selected: copies it'],
  ];
  const CARD_CLOSE = 'F1 or Esc closes this card';
  const KEY = 59, WORDS = 63, HEADING = 62, FRAME = 63, GROUND = 1;  // EGA colour numbers

  function egaColour(number) {
    const part = (low, high) => ((number >> low) & 1) * 170 + ((number >> high) & 1) * 85;
    return [part(2, 5), part(1, 4), part(0, 3)];
  }

  // The card as 25 rows of 80 cells, each {character, colour}; the text a screen reader hears.
  function cardCells() {
    const cells = Array.from({length: 25}, () => Array.from({length: 80}, () => [' ', WORDS]));
    const put = (row, column, words, colour) => {
      [...words].forEach((character, n) => { cells[row][column + n] = [character, colour]; });
    };
    put(0, 0, '\u2554' + '\u2550'.repeat(78) + '\u2557', FRAME);
    put(24, 0, '\u255a' + '\u2550'.repeat(78) + '\u255d', FRAME);
    for (let row = 1; row < 24; ++row) {
      put(row, 0, '\u2551', FRAME);
      put(row, 79, '\u2551', FRAME);
    }
    put(0, 40 - Math.floor(CARD_TITLE.length / 2), CARD_TITLE, HEADING);
    const lines = [];
    CARD_ROWS.forEach((parts, n) => {
      const row = n + 2;
      if (parts.length === 1) {
        put(row, 3, parts[0], HEADING);
      } else {
        for (let pair = 0; pair < parts.length; pair += 2) {
          const column = 3 + pair * 19;  // two columns: keys at 3 and 41
          put(row, column, parts[pair], KEY);
          put(row, column + 12, parts[pair + 1], WORDS);
        }
      }
      lines.push(parts.join('  '));
    });
    put(22, 40 - Math.floor(CARD_CLOSE.length / 2), CARD_CLOSE, HEADING);
    return {cells, words: [CARD_TITLE.trim(), ...lines, CARD_CLOSE].join('\n')};
  }

  // Drawn once the program's module has come: its font and code page.
  function makeCard(module) {
    const font = module.HEAPU8.slice(module._kryvon_font(), module._kryvon_font() + 256 * 14);
    const {cells, words} = cardCells();
    const drawn = document.createElement('canvas');
    drawn.width = WIDTH;
    drawn.height = HEIGHT;
    const context = drawn.getContext('2d');
    const image = context.createImageData(WIDTH, HEIGHT);
    cells.forEach((columns, row) => columns.forEach(([character, colour], column) => {
      const code = Math.max(0, module._kryvon_cp437(character.codePointAt(0)));
      const fore = egaColour(colour), back = egaColour(GROUND);
      for (let line = 0; line < 14; ++line) {
        const bits = font[code * 14 + line];
        for (let bit = 0; bit < 8; ++bit) {
          const at = ((row * 14 + line) * WIDTH + column * 8 + bit) * 4;
          image.data.set((bits >> (7 - bit)) & 1 ? fore : back, at);
          image.data[at + 3] = 255;
        }
      }
    }));
    context.putImageData(image, 0, 0);
    document.getElementById('card-text').textContent = words;
    return drawn;
  }

  // The card is drawn when it is first asked for: not before the first menu.
  function showCard(shown) {
    if (shown && !cardPicture && program) cardPicture = call(makeCard, null);
    if (shown && !cardPicture) return;
    cardShown = shown;
    card.hidden = !shown;
    keysButton.setAttribute('aria-pressed', String(shown));
    draw(0, 0, WIDTH, HEIGHT);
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

  // The screen has the focus: its hidden text input, the canvas, or nothing in particular.
  function onScreen(element) {
    return element === typing || element === view || element === document.body ||
           element === document.documentElement;
  }

  function focusScreen() {
    if (coarse) view.focus({preventScroll: true});
    else typing.focus({preventScroll: true});
  }

  // Ctrl+C or Ctrl+Insert with page text selected (in the text view): the browser's copy.
  function copiesSelection(event) {
    return event.ctrlKey && ['c', 'C', 'Insert'].includes(event.key) &&
           String(window.getSelection()) !== '';
  }

  function onKeyDown(event) {
    allowSound();
    const plain = !(event.shiftKey || event.ctrlKey || event.altKey || event.metaKey);
    // F6 moves between the screen and the buttons; the line editor has no use for it.
    if (event.key === 'F6' && plain) {
      event.preventDefault();
      if (onScreen(event.target)) toolbar[0].focus();
      else focusScreen();
      return;
    }
    if (!onScreen(event.target) || copiesSelection(event)) return;  // the browser's
    if (cardShown && (event.key === 'Escape' || event.key === 'F1')) {
      showCard(false);
      if (event.key === 'Escape') {
        event.preventDefault();
        return;  // the Esc that closes the card goes no further
      }
    } else if (event.key === 'F1' && plain) {
      showCard(true);
    }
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

  // The worker that keeps the page's files starts once the first menu is shown (or the program
  // could not be loaded): its downloads do not compete with the program's.
  let workerRegistered = false;
  function registerWorker() {
    if (workerRegistered || !('serviceWorker' in navigator)) return;
    workerRegistered = true;
    navigator.serviceWorker.register('sw.js').catch(() => {});
  }

  function focusTyping() {
    if (!coarse) typing.focus({preventScroll: true});
  }

  // The page's buttons and keyboard input are laid out once the first menu is painted, the program
  // has ended, or a slow start has taken a second: their text is most of the page's first layout,
  // and holds the first menu back. Until then the keys reach the program from the page itself.
  let revealed = false;
  function reveal() {
    if (revealed) return;
    revealed = true;
    document.body.classList.remove('starting');
    typing.hidden = false;
    if (document.activeElement === document.body) focusTyping();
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
      if (typeof KryvonModule === 'undefined') {
        showEnd('The program could not be loaded (kryvon.js).');
        registerWorker();
        return;
      }
      loading = true;
      const options = {
        kryvonPresent: present,
        kryvonBell: bell,
        onAbort: (what) => stopped(options, what),
      };
      // The code that the page's head began to compile; a start after a failure fetches it anew.
      const code = window.kryvonCode;
      window.kryvonCode = null;
      if (code) {
        options.instantiateWasm = (imports, receive) => {
          code.then((compiled) => WebAssembly.instantiate(compiled, imports)
                                      .then((instance) => receive(instance, compiled)))
            .catch((error) => {
              loading = false;
              showEnd(`The program could not be loaded (${error}).`);
              registerWorker();
            });
          return {};
        };
      }
      KryvonModule(options).then((module) => {
        loading = false;
        program = module;
        start();
      }, (error) => {
        loading = false;
        showEnd(`The program could not be loaded (${error}).`);
        registerWorker();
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
    pictureContext.fillStyle = '#000';
    pictureContext.fillRect(0, 0, WIDTH, HEIGHT);
    draw(0, 0, WIDTH, HEIGHT);
    const reason = error instanceof Error ? error.message : error;
    showEnd(`The program stopped after an error (${reason}).`);
  }

  function showEnd(message) {
    reveal();
    ending.textContent = message;
    spoken.textContent = message;
    spokenRows = null;
    ended.classList.add('shown');
    document.getElementById('again').focus({preventScroll: true});
  }

  function snapshot() {
    const copy = document.createElement('canvas');
    copy.width = WIDTH;
    copy.height = HEIGHT;
    copy.getContext('2d').drawImage(picture, 0, 0);
    return copy.toDataURL('image/png');
  }

  // The 25 rows, each ending in a line feed, with the cells that are no character (box lines,
  // circles) in the form named: 'braille' (as the transcript reads them), 'ascii' or 'blank'.
  function text(form = 'braille') {
    if (!program || !(form in FORMS)) return '';
    return call((module) => module.UTF8ToString(module._kryvon_screen_text(FORMS[form])), '');
  }

  // The screen's text as a person pastes it into a work order: the text view's rows.
  function plainText() {
    const rows = readable(screenRows('blank'), 0);
    return rows.length > 0 ? rows.map(({text: line}) => line).join('\n') + '\n' : '';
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
    const rows = plainText();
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
    link.href = scaledPicture(SAVED_WIDTH, SAVED_HEIGHT).toDataURL('image/png');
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
    if (cardShown) showCard(false);
    typing.focus({preventScroll: true});  // on a touch screen: the system keyboard, for letters
  });
  typing.addEventListener('focus', () => area.classList.add('focused'));
  typing.addEventListener('blur', () => area.classList.remove('focused'));
  view.addEventListener('focus', () => area.classList.add('focused'));
  view.addEventListener('blur', () => area.classList.remove('focused'));
  // A key acts on its click: a tap, a mouse click, or Enter or Space while it has the focus.
  for (const button of document.querySelectorAll('#keypad button')) {
    button.addEventListener('pointerdown', (event) => {
      event.preventDefault();  // keeps the focus, and the system keyboard away
      allowSound();
    });
    button.addEventListener('click', () => {
      allowSound();
      if (button.dataset.key) sendKey(button.dataset.key, 0);
      else sendText(button.dataset.text);
    });
  }
  const buttons = {
    'reading-button': () => showReading(!document.body.classList.contains('reading'), true),
    keys: () => showCard(!cardShown),
    full: fullScreen,
    copy: copyText,
    save: savePicture,
    again: start,
  };
  for (const [id, action] of Object.entries(buttons)) {
    document.getElementById(id).addEventListener('click', (event) => {
      action();
      // A press with Enter or Space (no pointer: detail 0) leaves the focus on the button.
      if (id !== 'again' && event.detail > 0) focusTyping();
    });
  }
  new ResizeObserver(fit).observe(area);
  new ResizeObserver(fitReading).observe(reading);
  // A new device pixel ratio (zoom, another monitor) may leave the area's size as it was.
  (function watchRatio() {
    window.matchMedia(`(resolution: ${window.devicePixelRatio}dppx)`)
        .addEventListener('change', () => {
          fit();
          watchRatio();
        }, {once: true});
  })();
  fit();
  chooseReading();
  // Shown, the text view takes part of the picture's space: the first menu is drawn at the size left.
  if (document.body.classList.contains('reading')) fit();
  setTimeout(reveal, REVEAL_AT_MOST_MS);
  // The program's script came before this one: the run starts from here, with the code that the
  // page's head began to compile, in this very task (before the page's first frame) if it is there.
  start();

  if ('serviceWorker' in navigator) {
    navigator.serviceWorker.addEventListener('message', onWorkerMessage);
    navigator.serviceWorker.addEventListener('controllerchange', askWorker);
    navigator.serviceWorker.startMessages();
    askWorker();
  }

  return {
    start,
    snapshot,
    text,
    plainText,
    // For tests and tools: whether a run is on, whether it waits for a key with none waiting (and
    // its screen's text is read), and how many snapshot moments (entry starts, report waits, the
    // last picture) it has reached.
    state: () => ({
      running,
      waiting: Boolean(running && program && program.kryvonKeyArrived && !rereading),
      moments,
      firstMenuMs,
    }),
  };
})();
