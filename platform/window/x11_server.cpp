// SPDX-License-Identifier: MIT
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <poll.h>

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "platform/window/display_server.h"

namespace kryvon::display_server {
namespace {

bool EnvironmentSet(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

// How long the owner of a selection may take to answer, or to send the next piece of a large
// text (as long as desktop toolkits wait: an owner on a busy machine answers late); and how long
// a whole paste may take.
constexpr Uint64 kSelectionPatience_ms = 5000;
constexpr Uint64 kPasteLimit_ms = 10000;
// Of a pasted text, the start is kept (far more than a line takes); the rest is read and dropped,
// as the owner of a text sent in pieces waits until all of it is taken.
constexpr std::size_t kPasteKeptBytes = 64 * 1024;

// Set when a connection to the X server broke: Xlib would end the process on the spot, with the
// terminal in its mode and no last snapshot; instead the program ends as when the window is
// closed.
volatile bool x_display_lost = false;
// Armed while SDL calls run that may wait on the server (the teardown): a broken connection jumps
// back to it. Of the one thread that armed it.
thread_local std::jmp_buf* x_lost_jump = nullptr;

// Xlib's first call for any connection that breaks. SDL's second one keeps Xlib's exit handler,
// which ends the process: SDL uses it only to wake a thread waiting for events (none here) and
// when it closes, where this jump comes first.
int OnXConnectionLost(Display*) {
  x_display_lost = true;
  if (x_lost_jump != nullptr) std::longjmp(*x_lost_jump, 1);
  return 0;  // the program reports it itself, once
}

// Returning marks the display dead, and Xlib calls on it then return at once. A wait for an event
// on it (XIfEvent, as SDL waits for its window to be unmapped) would go round for ever: SDL calls
// that may wait so run armed.
void OnXConnectionLostExit(Display*, void*) {}

// Waits for an event of `type` to `window` until `deadline_ms` (SDL's ticks); SDL's own events are
// pumped meanwhile, so that the program answers when its own window owns the selection. False
// when none comes in time, or the server is gone.
bool WaitForWindowEvent(Display* display, Window window, int type, Uint64 deadline_ms,
                        XEvent& event) {
  for (;;) {
    if (XCheckTypedWindowEvent(display, window, type, &event)) return true;
    const Uint64 now = SDL_GetTicks64();
    if (x_display_lost || now >= deadline_ms) return false;
    SDL_PumpEvents();
    pollfd ready{ConnectionNumber(display), POLLIN, 0};
    poll(&ready, 1, static_cast<int>(std::min<Uint64>(deadline_ms - now, 10)));
  }
}

// Reads and deletes the property (for a text sent in pieces, that asks for the next piece). Its
// bytes go to `text` up to the kept size; `length` is how many it held. The property's type, or
// None when it could not be read.
Atom TakeProperty(Display* display, Window window, Atom property, std::string& text,
                  unsigned long& length) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long remaining = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, window, property, 0, LONG_MAX / 4, True, AnyPropertyType, &type,
                         &format, &count, &remaining, &data) != Success) {
    return None;
  }
  length = count;
  if (format == 8 && data != nullptr) {
    text.append(
        reinterpret_cast<const char*>(data),
        std::min<std::size_t>(count, kPasteKeptBytes - std::min(kPasteKeptBytes, text.size())));
  }
  if (data != nullptr) XFree(data);
  return type;
}

// The text that the owner of the selection converts into `property` of `window`: whole, or in
// pieces (INCR) when it is large. Nothing when the owner refused or did not answer; what came so
// far when it stopped sending.
std::optional<std::string> ReceiveSelection(Display* display, Window window, Atom property) {
  const Uint64 end_ms = SDL_GetTicks64() + kPasteLimit_ms;
  auto deadline = [end_ms] { return std::min(SDL_GetTicks64() + kSelectionPatience_ms, end_ms); };
  XEvent event;
  if (!WaitForWindowEvent(display, window, SelectionNotify, deadline(), event) ||
      event.xselection.property == None) {
    return std::nullopt;
  }
  std::string text;
  unsigned long length = 0;
  const Atom type = TakeProperty(display, window, property, text, length);
  if (type == None) return std::nullopt;
  if (type != XInternAtom(display, "INCR", False)) return text;
  // The property held the size to come; each piece arrives as a new value, the last one empty.
  while (WaitForWindowEvent(display, window, PropertyNotify, deadline(), event)) {
    if (event.xproperty.atom != property || event.xproperty.state != PropertyNewValue) continue;
    // None: the notice of the size, which came before the answer; the piece is still to come.
    if (TakeProperty(display, window, property, text, length) != None && length == 0) break;
  }
  if (text.empty()) return std::nullopt;
  return text;
}

}  // namespace

std::string NamedDrivers(std::string& error) {
  std::string drivers;
  if (EnvironmentSet("DISPLAY")) drivers = "x11";
  if (EnvironmentSet("WAYLAND_DISPLAY")) drivers += drivers.empty() ? "wayland" : ",wayland";
  if (drivers.empty()) error = "neither DISPLAY nor WAYLAND_DISPLAY is set";
  return drivers;
}

std::string NoAnswer() {
  std::string named;
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    if (!EnvironmentSet(name)) continue;
    named += (named.empty() ? "" : " nor ") + std::string(name) + "=" + std::getenv(name);
  }
  return "no display answers at " + named;
}

Connection Attach(SDL_Window* window, int minimum_width, int minimum_height) {
  Connection connection;
  SDL_SysWMinfo system{};
  SDL_VERSION(&system.version);
  if (SDL_GetWindowWMInfo(window, &system) == SDL_TRUE && system.subsystem == SDL_SYSWM_X11) {
    connection.event_fd = ConnectionNumber(system.info.x11.display);
    connection.name = DisplayString(system.info.x11.display);
    XSetIOErrorHandler(OnXConnectionLost);
    XSetIOErrorExitHandler(system.info.x11.display, OnXConnectionLostExit, nullptr);
    // SDL keeps the least size to itself on X11: the window manager is told it here.
    if (XSizeHints* hints = XAllocSizeHints()) {
      long given = 0;
      XGetWMNormalHints(system.info.x11.display, system.info.x11.window, hints, &given);
      hints->flags |= PMinSize;
      hints->min_width = minimum_width;
      hints->min_height = minimum_height;
      XSetWMNormalHints(system.info.x11.display, system.info.x11.window, hints);
      XFree(hints);
    }
  }
  return connection;
}

bool Lost() {
  return x_display_lost;
}

void ArmLostJump(std::jmp_buf* jump) {
  x_lost_jump = jump;
}

void Wait(int event_fd, int wake_fd, int timeout_ms) {
  pollfd fds[2] = {{event_fd, POLLIN, 0}, {wake_fd, POLLIN, 0}};
  poll(fds, 2, timeout_ms);
}

// A selection's text, read through a connection of its own: SDL 2 takes no text that comes in
// pieces (INCR), as owners send a large one. Empty when the selection has no owner; nothing when
// its owner gave no text.
std::optional<std::string> ReadSelection(const std::string& display_name, bool primary_selection) {
  Display* display = XOpenDisplay(display_name.c_str());
  if (display == nullptr) return std::nullopt;
  XSetIOErrorExitHandler(display, OnXConnectionLostExit, nullptr);
  const Atom selection = primary_selection ? XA_PRIMARY : XInternAtom(display, "CLIPBOARD", False);
  std::optional<std::string> text = "";
  if (XGetSelectionOwner(display, selection) != None) {
    const Window window =
        XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    XSelectInput(display, window, PropertyChangeMask);
    const Atom property = XInternAtom(display, "KRYVON_PASTE", False);
    XConvertSelection(display, selection, XInternAtom(display, "UTF8_STRING", False), property,
                      window, CurrentTime);
    text = ReceiveSelection(display, window, property);
    XDestroyWindow(display, window);
  }
  XCloseDisplay(display);
  return text;
}

}  // namespace kryvon::display_server
