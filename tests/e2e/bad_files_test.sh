#!/usr/bin/env bash
# Bad input at start-up: a missing or corrupt picture, or no display, ends
# a game with one line on stderr naming what failed, and exit status 1.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
build="$1"

# expect_start_failure name needle command...: runs the command (which must
# end by itself within 30 s, for a sanitized build on a busy machine) and
# checks status 1 and one stderr line.
expect_start_failure() {
  local name="$1" needle="$2"
  shift 2
  local status=0
  timeout 30 "$@" >"$E2E_TMP/$name.out" 2>"$E2E_TMP/$name.err" || status=$?
  [ "$status" = "1" ] || fail "$name: exit status $status, not 1 ($(cat "$E2E_TMP/$name.err"))"
  # Lines from SDL's own probing of display servers are not ours.
  local ours
  ours="$(grep -v '^error: XDG_RUNTIME_DIR' "$E2E_TMP/$name.err" || true)"
  [ "$(printf '%s\n' "$ours" | grep -c .)" = "1" ] || fail "$name: not one line on stderr: $ours"
  [[ "$ours" == *"$needle"* ]] || fail "$name: '$ours' does not name '$needle'"
}

# A copy of a game beside a copy of its assets, to damage.
copy_game() {
  local game="$1" assets="$2" dir="$E2E_TMP/$3"
  mkdir -p "$dir"
  cp "$build/$game/$game" "$dir/"
  cp -r "$build/$game/$assets" "$dir/"
  echo "$dir"
}

export SDL_AUDIODRIVER=dummy

# The arena shooter loads its sprites before the title: no window needed.
dir="$(copy_game arena_shooter gfx missing)"
rm "$dir/gfx/enemy2.png"
SDL_VIDEODRIVER=dummy expect_start_failure arena_missing "gfx/enemy2.png" "$dir/arena_shooter"

dir="$(copy_game arena_shooter gfx truncated)"
head -c 300 "$build/arena_shooter/gfx/player.png" >"$dir/gfx/player.png"
SDL_VIDEODRIVER=dummy expect_start_failure arena_truncated "gfx/player.png" "$dir/arena_shooter"

dir="$(copy_game arena_shooter gfx not_png)"
echo "not a picture" >"$dir/gfx/shoot.png"
SDL_VIDEODRIVER=dummy expect_start_failure arena_not_png "gfx/shoot.png" "$dir/arena_shooter"

# A directory where a picture should be is a bad file too, not a crash.
dir="$(copy_game arena_shooter gfx directory)"
rm "$dir/gfx/player.png"
mkdir "$dir/gfx/player.png"
SDL_VIDEODRIVER=dummy expect_start_failure arena_directory "gfx/player.png: cannot read file (it is a directory)" \
  "$dir/arena_shooter"

# Nor is a FIFO waited on: nobody will ever write to it.
dir="$(copy_game arena_shooter gfx fifo)"
rm "$dir/gfx/shoot.png"
mkfifo "$dir/gfx/shoot.png"
SDL_VIDEODRIVER=dummy expect_start_failure arena_fifo "gfx/shoot.png: cannot read file (it is a FIFO)" "$dir/arena_shooter"

# Run from elsewhere, the game still finds its sprites beside itself.
(cd / && SDL_VIDEODRIVER=dummy timeout 3 "$build/arena_shooter/arena_shooter" >/dev/null 2>&1) && true
status=$?
[ "$status" = "124" ] || fail "arena from /: status $status, expected it to run until stopped"

# No display at all.
(unset DISPLAY SDL_VIDEODRIVER WAYLAND_DISPLAY; expect_start_failure no_display "display" "$build/arena_shooter/arena_shooter")

# The scrolling shooter loads after the fullscreen question: answer it.
e2e_start_x
dir="$(copy_game scroll_shooter data corrupt_sheet)"
head -c 1000 "$build/scroll_shooter/data/gs.png" >"$dir/data/gs.png"
e2e_launch "$dir/scroll_shooter"
e2e_window "Corvane Application" >/dev/null
e2e_answer_question n || fail "scroll with a corrupt sheet: N did not answer the question"
e2e_wait_exit 10
[ "$GAME_STATUS" = "1" ] || fail "scroll with a corrupt sheet: status $GAME_STATUS"
grep -q "data/gs.png" "$E2E_TMP/game.err" || fail "scroll: the message does not name data/gs.png: $(cat "$E2E_TMP/game.err")"

# Damaged sounds only silence the game.
dir="$(copy_game scroll_shooter data bad_sounds)"
echo "RIFF garbage" >"$dir/data/se.wav"
head -c 5000 "$build/scroll_shooter/data/sbg.ogg" >"$dir/data/sbg.ogg"
rm "$dir/data/sc.wav"
rm "$dir/data/ss.wav"
mkdir "$dir/data/ss.wav"
e2e_launch "$dir/scroll_shooter"
e2e_window "Corvane Application" >/dev/null
e2e_answer_question n || fail "scroll with damaged sounds: N did not answer the question"
win="$(e2e_window "Corvane Application")"
sleep 1
e2e_running || fail "scroll with damaged sounds ended: $(cat "$E2E_TMP/game.err")"
e2e_escape "$win"
e2e_wait_exit 3
[ "$GAME_STATUS" = "0" ] || fail "scroll with damaged sounds: Escape gave status $GAME_STATUS"
echo "bad files e2e passed"
