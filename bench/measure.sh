#!/usr/bin/env bash
# Measures the real programs in a private X server: CPU per wall second at
# the waits and in play, start-up time to the first shown frame, and peak
# resident memory in play. Usage: bench/measure.sh [build-dir] [start-up runs]
# The build should be a Release build; the figures are printed as lines of
# "name: value".
source "$(dirname "${BASH_SOURCE[0]}")/../tests/e2e/lib.sh"
build="$(cd "${1:-$(dirname "${BASH_SOURCE[0]}")/../build-rel}" && pwd)"
runs="${2:-5}"
arena="$build/arena_shooter/arena_shooter"
scroll="$build/scroll_shooter/scroll_shooter"
[ -x "$arena" ] || fail "no $arena"
[ -x "$scroll" ] || fail "no $scroll"

# The mixer runs as it does on a sound card, at the pace of real time, with
# the samples thrown away.
export SDL_AUDIODRIVER=disk
export SDL_DISKAUDIOFILE=/dev/null


# The start-up probe: starts the program itself, so the clock starts at the
# exec, and reads the window's pixels every millisecond until the game has
# drawn into it (any pixel not black). With "answer", it then presses N and
# times until most of the window is drawn (the scrolling shooter's title,
# which comes after its loading). Prints "window_ms shown_ms [answer_ms]".
build_probe() {
  cat >"$E2E_TMP/probe.c" <<'EOF'
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double now_ms(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

static int ignore_errors(Display *d, XErrorEvent *e) { (void)d; (void)e; return 0; }

static Window find(Display *d, Window w, const char *name) {
  char *title = NULL;
  if (XFetchName(d, w, &title) && title) {
    int same = strcmp(title, name) == 0;
    XFree(title);
    if (same) return w;
  }
  Window root, parent, *kids = NULL;
  unsigned n = 0;
  Window found = 0;
  if (XQueryTree(d, w, &root, &parent, &kids, &n)) {
    for (unsigned i = n; i-- > 0 && !found;) found = find(d, kids[i], name);
    if (kids) XFree(kids);
  }
  return found;
}

/* The share of the pixels in the window's top `rows` rows (all rows when 0)
   that are not black, -1 if unreadable. Polling only a strip keeps the X
   server free for the game while it starts. */
static double drawn(Display *d, Window w, int rows) {
  XWindowAttributes a;
  if (!XGetWindowAttributes(d, w, &a) || a.map_state != IsViewable) return -1;
  int h = rows > 0 && rows < a.height ? rows : a.height;
  XImage *img = XGetImage(d, w, 0, 0, a.width, h, AllPlanes, ZPixmap);
  if (!img) return -1;
  long lit = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < a.width; ++x)
      if (XGetPixel(img, x, y) & 0xFFFFFF) ++lit;
  XDestroyImage(img);
  return (double)lit / ((double)a.width * h);
}

static void press(Display *d, Window w, KeySym sym) {
  XKeyEvent e;
  memset(&e, 0, sizeof e);
  e.display = d;
  e.window = w;
  e.root = DefaultRootWindow(d);
  e.time = CurrentTime;
  e.same_screen = True;
  e.keycode = XKeysymToKeycode(d, sym);
  e.type = KeyPress;
  XSendEvent(d, w, True, KeyPressMask, (XEvent *)&e);
  XFlush(d);
  usleep(30000);
  e.type = KeyRelease;
  XSendEvent(d, w, True, KeyReleaseMask, (XEvent *)&e);
  XFlush(d);
}

int main(int argc, char **argv) {
  int answer = argc > 1 && strcmp(argv[1], "answer") == 0;
  char **program = argv + 1 + answer;
  Display *d = XOpenDisplay(NULL);
  if (!d) return 2;
  XSetErrorHandler(ignore_errors);
  double start = now_ms();
  pid_t child = fork();
  if (child == 0) {
    if (!freopen("/dev/null", "w", stdout) || !freopen("/dev/null", "w", stderr)) _exit(126);
    execv(program[0], program);
    _exit(127);
  }
  double window_ms = -1, shown_ms = -1, answer_ms = -1;
  Window w = 0;
  while (now_ms() - start < 10000) {
    w = find(d, DefaultRootWindow(d), "Corvane Application");
    if (w) {
      /* Both first frames show something in the top 32 rows: the
         arena's grey floor, the scrolling shooter's question at (9, 9). */
      double share = drawn(d, w, 32);
      if (share >= 0 && window_ms < 0) window_ms = now_ms() - start;
      if (share > 0) {
        shown_ms = now_ms() - start;
        break;
      }
    }
    usleep(1000);
  }
  if (answer && shown_ms >= 0) {
    usleep(200000);
    w = find(d, DefaultRootWindow(d), "Corvane Application");
    double asked = now_ms();
    press(d, w, XK_n);
    while (now_ms() - asked < 10000) {
      Window now = find(d, DefaultRootWindow(d), "Corvane Application");
      if (now && drawn(d, now, 0) > 0.5) {
        answer_ms = now_ms() - asked;
        break;
      }
      usleep(5000);
    }
  }
  kill(child, SIGTERM);
  waitpid(child, NULL, 0);
  printf("%.1f %.1f", window_ms, shown_ms);
  if (answer) printf(" %.1f", answer_ms);
  printf("\n");
  return shown_ms < 0;
}
EOF
  cc -O2 -o "$E2E_TMP/probe" "$E2E_TMP/probe.c" -lX11 || fail "the start-up probe does not build"
}

# cpu_ns pid: the CPU time its threads have run, in nanoseconds, as the
# scheduler counts it (the tick counts of /proc/pid/stat are 10 ms steps,
# too coarse for a few percent over seconds).
cpu_ns() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ns += $1} END {printf "%.0f", ns}'; }

# cpu_share pid seconds: CPU time (user + system) per wall second, in
# percent of one core.
cpu_share() {
  local pid="$1" seconds="$2" a b t0 t1
  a="$(cpu_ns "$pid")"
  t0="$(date +%s%N)"
  sleep "$seconds"
  b="$(cpu_ns "$pid")"
  t1="$(date +%s%N)"
  awk -v a="$a" -v b="$b" -v t0="$t0" -v t1="$t1" 'BEGIN { printf "%.2f%%", 100 * (b - a) / (t1 - t0) }'
}

peak_rss() { awk '/^VmHWM/ {printf "%.1f MB", $2 / 1024}' "/proc/$1/status"; }

# Median of the numbers on stdin.
median() { sort -g | awk '{v[NR] = $1} END {if (NR % 2) print v[(NR + 1) / 2]; else printf "%.1f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

quit_game() {
  xdotool keydown --window "$1" Escape 2>/dev/null || true
  sleep 0.2
  xdotool keyup --window "$1" Escape 2>/dev/null || true
  e2e_wait_exit 3
  if [ "$GAME_STATUS" = timeout ]; then kill "$GAME_PID" 2>/dev/null || true; fi
  # To a focused window xdotool presses through XTEST; a release aimed at a
  # window that has gone never arrives, and the next game would start with
  # Escape held.
  xdotool keyup Escape 2>/dev/null || true
}

e2e_start_x
build_probe
echo "display: $DISPLAY (Xvfb 1024x768x24 + openbox), audio: SDL disk driver to /dev/null"

# --- Start-up -------------------------------------------------------------
startup() {
  local label="$1" mode="$2" program="$3" i line suffix shown=() answered=()
  for i in $(seq "$runs"); do
    suffix=""
    if [ "$mode" = answer ]; then
      line="$("$E2E_TMP/probe" answer "$program")" || fail "$label: no frame shown"
      answered+=("$(echo "$line" | awk '{print $3}')")
      suffix=", title frame $(echo "$line" | awk '{print $3}') ms after N"
    else
      line="$("$E2E_TMP/probe" "$program")" || fail "$label: no frame shown"
    fi
    shown+=("$(echo "$line" | awk '{print $2}')")
    echo "  $label run $i: window viewable at $(echo "$line" | awk '{print $1}') ms, first frame at $(echo "$line" | awk '{print $2}') ms$suffix"
    sleep 0.3
  done
  echo "$label start-up to first frame (median of $runs): $(printf '%s\n' "${shown[@]}" | median) ms"
  if [ "$mode" = answer ]; then
    echo "$label N answered to title frame (loading included, median of $runs): $(printf '%s\n' "${answered[@]}" | median) ms"
  fi
}
startup arena first "$arena"
startup scroll answer "$scroll"

# The screen a measurement was taken on, checked on a screenshot so that a
# figure never comes from the wrong state. expect_white name win w h x y
# more|fewer count: white pixels in the box compared with count.
expect_white() {
  local name="$1" win="$2" n
  e2e_shot "$win" "$E2E_TMP/$name.png"
  n="$(e2e_white_count "$E2E_TMP/$name.png" "$3" "$4" "$5" "$6")"
  if [ "$7" = more ]; then
    [ "$n" -gt "$8" ] || fail "$name: not the screen expected ($n white pixels in the probe box)"
  else
    [ "$n" -lt "$8" ] || fail "$name: not the screen expected ($n white pixels in the probe box)"
  fi
}

# The arena's homing enemies end a game within seconds; play time is
# gathered in one-second slices that begin and end in play (HUD shown, no
# GAMEOVER), and a game that ends is started again with a key.
arena_in_play() {
  e2e_shot "$1" "$E2E_TMP/arena-play.png" || return 1
  [ "$(e2e_white_count "$E2E_TMP/arena-play.png" 160 16 320 10)" -gt 40 ] &&
    [ "$(e2e_white_count "$E2E_TMP/arena-play.png" 64 16 360 300)" -lt 30 ]
}

arena_play_cpu() {
  local pid="$1" win="$2" want="$3" got=0 tries=0 ran=0 wall=0 a b t0 t1
  while [ "$got" -lt "$want" ]; do
    tries=$((tries + 1))
    [ "$tries" -le $((want * 4)) ] || fail "arena: no $want seconds of play gathered"
    if ! arena_in_play "$win"; then
      xdotool key --window "$win" a
      sleep 0.3
      continue
    fi
    a="$(cpu_ns "$pid")"
    t0="$(date +%s%N)"
    sleep 1
    b="$(cpu_ns "$pid")"
    t1="$(date +%s%N)"
    if arena_in_play "$win"; then
      ran=$((ran + b - a))
      wall=$((wall + t1 - t0))
      got=$((got + 1))
    fi
  done
  awk -v ran="$ran" -v wall="$wall" 'BEGIN { printf "%.2f%%", 100 * ran / wall }'
}

# --- Arena: title wait, play -----------------------------------------------
e2e_launch "$arena"
e2e_window "Corvane Application" >/dev/null
sleep 0.5
win="$(e2e_window "Corvane Application")"
sleep 0.5
expect_white arena-title "$win" 104 16 342 300 more 40
echo "arena CPU at the title wait (5 s): $(cpu_share "$GAME_PID" 5)"
xdotool key --window "$win" a
sleep 0.3
xdotool keydown --window "$win" space
sleep 0.5
echo "arena CPU in play, space held (5 s): $(arena_play_cpu "$GAME_PID" "$win" 5)"
sleep 4
e2e_running || fail "the arena shooter ended in play"
echo "arena peak resident memory after 10 s of play: $(peak_rss "$GAME_PID")"
xdotool keyup --window "$win" space
quit_game "$win"

# --- Scrolling shooter: question, title, play ------------------------------
e2e_launch "$scroll"
e2e_window "Corvane Application" >/dev/null
# The first window can be replaced when the renderer starts: look again.
sleep 0.5
win="$(e2e_window "Corvane Application")"
sleep 0.5
expect_white scroll-question "$win" 112 16 9 9 more 40
echo "scroll CPU at the FULLSCREEN Y/N question (5 s): $(cpu_share "$GAME_PID" 5)"
xdotool key --window "$win" n
sleep 1.5
e2e_running || fail "the scrolling shooter ended after N: $(cat "$E2E_TMP/game.err")"
win="$(e2e_window "Corvane Application")"
expect_white scroll-title "$win" 360 24 140 336 more 200
echo "scroll CPU in the title frames (5 s): $(cpu_share "$GAME_PID" 5)"
xdotool key --window "$win" Return
sleep 0.3
xdotool keydown --window "$win" space
sleep 0.5
expect_white scroll-play "$win" 360 24 140 336 fewer 200
echo "scroll CPU in play, space held (5 s): $(cpu_share "$GAME_PID" 5)"
sleep 4.5
e2e_running || fail "the scrolling shooter ended in play"
echo "scroll peak resident memory after 10 s of play: $(peak_rss "$GAME_PID")"
xdotool keyup --window "$win" space
quit_game "$win"
