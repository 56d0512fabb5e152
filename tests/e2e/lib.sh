# Shared pieces of the end-to-end tests: a private X server with a window
# manager, window lookup, key presses and pixel probes on screenshots.
# Source it; call e2e_start_x first. Everything started is stopped on exit.

set -euo pipefail

# A sanitized game that opens a window leaks inside system libraries at
# exit; the suppressions keep those out of its exit status.
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/lsan.supp:print_suppressions=0}"

E2E_TMP="$(mktemp -d)"
E2E_PIDS=()

e2e_cleanup() {
  local pid
  for pid in "${E2E_PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${E2E_PIDS[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$E2E_TMP"
}
trap e2e_cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# e2e_start_x [screen]: a private Xvfb, then openbox. The server picks a
# free display itself and reports it (-displayfd), so two runs started at
# once never reach for the same one; it admits only holders of a cookie made
# for this run, so nothing here can talk to another run's server.
e2e_start_x() {
  local screen="${1:-1024x768x24}" cookie display="" i
  cookie="$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')"
  [ "${#cookie}" = 32 ] || fail "no random cookie for the X server"
  # The server takes every cookie in its file, whatever display it names.
  : >"$E2E_TMP/server.auth"
  : >"$E2E_TMP/client.auth"
  : >"$E2E_TMP/display"
  xauth -q -f "$E2E_TMP/server.auth" add :0 MIT-MAGIC-COOKIE-1 "$cookie" ||
    fail "xauth cannot write the server's cookie"
  Xvfb -displayfd 3 -auth "$E2E_TMP/server.auth" -screen 0 "$screen" -nolisten tcp \
    3>"$E2E_TMP/display" >"$E2E_TMP/xvfb.log" 2>&1 &
  E2E_XVFB_PID=$!
  E2E_PIDS+=("$E2E_XVFB_PID")
  # The number comes as one line once the server takes connections (read
  # fails on a line without its newline).
  for i in $(seq 100); do
    if read -r display <"$E2E_TMP/display" && [[ "$display" =~ ^[0-9]+$ ]]; then break; fi
    display=""
    kill -0 "$E2E_XVFB_PID" 2>/dev/null || fail "Xvfb ended: $(cat "$E2E_TMP/xvfb.log")"
    sleep 0.1
  done
  [ -n "$display" ] || fail "Xvfb reported no display within 10 s: $(cat "$E2E_TMP/xvfb.log")"
  export DISPLAY=":$display"
  export XAUTHORITY="$E2E_TMP/client.auth"
  xauth -q -f "$XAUTHORITY" add "$DISPLAY" MIT-MAGIC-COOKIE-1 "$cookie" ||
    fail "xauth cannot write the client's cookie"
  e2e_own_server || fail "display $DISPLAY is not the Xvfb of this test"
  openbox >"$E2E_TMP/openbox.log" 2>&1 &
  E2E_PIDS+=($!)
  sleep 0.5
}

# e2e_own_server: true while the server at DISPLAY is the one e2e_start_x
# started: that Xvfb still runs, our cookie is let in, and no cookie is not.
e2e_own_server() {
  kill -0 "$E2E_XVFB_PID" 2>/dev/null || return 1
  xdpyinfo >/dev/null 2>&1 || return 1
  ! XAUTHORITY=/dev/null xdpyinfo >/dev/null 2>&1
}

# e2e_launch program: starts it in the background; sets GAME_PID.
e2e_launch() {
  "$@" >"$E2E_TMP/game.out" 2>"$E2E_TMP/game.err" &
  GAME_PID=$!
  E2E_PIDS+=("$GAME_PID")
}

# e2e_window title: waits until one window of that name is left and it shows
# something other than black, the game's first frame, and prints its id.
# Before that the window may not be mapped yet, or be one that the renderer
# replaces as it starts, and keys sent to it are lost.
e2e_window() {
  local ids deadline=$((SECONDS + 60))
  # A sanitized build on a busy machine can take seconds to its first frame.
  while [ "$SECONDS" -lt "$deadline" ]; do
    ids="$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null || true)"
    if [ -n "$ids" ] && [ "$(wc -w <<<"$ids")" = 1 ] && e2e_shot "$ids" "$E2E_TMP/window.png" 2>/dev/null &&
      [ "$(convert "$E2E_TMP/window.png" -format "%[max]" info: 2>/dev/null)" != 0 ]; then
      echo "$ids"
      return 0
    fi
    sleep 0.1
  done
  fail "no window named '$1' shows a frame"
}

e2e_running() { kill -0 "$GAME_PID" 2>/dev/null; }

# e2e_until seconds command...: runs the command every 0.1 s until it
# succeeds (true) or the time is up (false). For states a busy machine may
# take a while to reach.
e2e_until() {
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.1
  done
}

# e2e_answer_question key: answers the scrolling shooter's "FULLSCREEN Y/N"
# with key, pressing it again while the question stays up. A key can be
# lost while the window is being replaced as the renderer starts, so the
# window is looked up afresh for every press. True once the question has
# gone or the game has ended.
e2e_answer_question() {
  local key="$1" try win
  for try in 1 2 3 4 5; do
    e2e_running || return 0
    win="$(xdotool search --onlyvisible --name "^Corvane Application\$" 2>/dev/null | head -1 || true)"
    [ -n "$win" ] && xdotool key --window "$win" "$key" 2>/dev/null || true
    e2e_until 4 e2e_question_gone && return 0
  done
  return 1
}

e2e_question_gone() {
  e2e_running || return 0
  local win
  win="$(xdotool search --onlyvisible --name "^Corvane Application\$" 2>/dev/null | head -1 || true)"
  [ -n "$win" ] && e2e_shot "$win" "$E2E_TMP/answer.png" 2>/dev/null || return 1
  [ "$(e2e_white_count "$E2E_TMP/answer.png" 112 16 9 9)" -lt 40 ]
}

# e2e_wait_exit seconds: waits for the game to end and sets GAME_STATUS to
# its exit status, or to "timeout". Not for $(...): a subshell cannot wait
# for the game.
e2e_wait_exit() {
  local i state
  GAME_STATUS=timeout
  for i in $(seq $(($1 * 10))); do
    state="$(ps -o stat= -p "$GAME_PID" 2>/dev/null || true)"
    if [ -z "$state" ] || [[ "$state" == Z* ]]; then
      GAME_STATUS=0
      wait "$GAME_PID" || GAME_STATUS=$?
      return 0
    fi
    sleep 0.1
  done
}

# An import of a window that has just gone can wait for ever.
e2e_shot() { timeout 10 import -window "$1" "$2"; }

# e2e_pixel file x y: the pixel as "r,g,b".
e2e_pixel() {
  convert "$1" -crop "1x1+$2+$3" +repage -depth 8 -format "%[fx:int(255*r+.5)],%[fx:int(255*g+.5)],%[fx:int(255*b+.5)]" info:
}

# e2e_white_count file w h x y: how many pure-white pixels lie in the box.
e2e_white_count() {
  convert "$1" -crop "$2x$3+$4+$5" +repage -fill black +opaque white -fill white -opaque white \
    -format "%[fx:int(mean*w*h+.5)]" info:
}

e2e_size() { identify -format "%wx%h" "$1"; }

# e2e_keep file name: keeps a screenshot in <build>/screenshots/name.png, where
# the README's pictures come from. E2E_BUILD must be set.
e2e_keep() {
  mkdir -p "$E2E_BUILD/screenshots"
  cp "$1" "$E2E_BUILD/screenshots/$2.png"
}

# e2e_escape window: holds Escape there a moment (the arena looks for it
# held at the top of a frame). The game may end, and its window go, before
# the release is sent: a refused release is no fault.
e2e_escape() {
  xdotool keydown --window "$1" Escape
  sleep 0.2
  xdotool keyup --window "$1" Escape 2>/dev/null || true
}

# e2e_arena_quit window: ends the arena with Escape and sets GAME_STATUS as
# e2e_wait_exit does. An enemy may end the game just before: the game-over
# frame's pause swallows a key and its wait takes the next one, which starts
# a new game whose first frame finds Escape still held.
e2e_arena_quit() {
  local try
  for try in 1 2 3; do
    e2e_escape "$1"
    e2e_wait_exit 5
    [ "$GAME_STATUS" = timeout ] || return 0
  done
}
