#!/usr/bin/env bash
# The real scrolling shooter in a real X window: the fullscreen question,
# the title with its HUD and music, play with the shielded ship, Escape;
# then a second run that answers Y and covers the screen.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
build="$1"
E2E_BUILD="$build"
game="$build/scroll_shooter/scroll_shooter"
sheet="$build/scroll_shooter/data/gs.png"

# How many pixels of box (w x h at x, y) of a screenshot differ from the
# same box with the given sprite-sheet cells pasted over it (magenta is
# transparent): "cell:dx:dy" places cell at (x + dx, y + dy).
sprites_mismatch() {
  local shot="$1" w="$2" h="$3" x="$4" y="$5" placement cell dx dy
  shift 5
  convert "$shot" -crop "${w}x${h}+${x}+${y}" +repage "$E2E_TMP/box.png"
  cp "$E2E_TMP/box.png" "$E2E_TMP/expected.png"
  for placement in "$@"; do
    IFS=: read -r cell dx dy <<<"$placement"
    convert "$sheet" -crop "64x64+$(((cell % 8) * 64))+$(((cell / 8) * 64))" +repage -transparent "#ff00ff" \
      "$E2E_TMP/cell.png"
    convert "$E2E_TMP/expected.png" "$E2E_TMP/cell.png" -geometry "+${dx}+${dy}" -composite "$E2E_TMP/expected.png"
  done
  compare -metric AE "$E2E_TMP/box.png" "$E2E_TMP/expected.png" null: 2>&1 || true
}

e2e_start_x 1024x768x24
screen_size="$(xdpyinfo | awk '/dimensions:/ {print $2}')"

# --- First run: windowed -------------------------------------------------
export SDL_AUDIODRIVER=disk
export SDL_DISKAUDIOFILE="$E2E_TMP/audio.raw"
e2e_launch "$game"
e2e_window "Corvane Application" >/dev/null
# The first window can be replaced when the renderer starts: look again.
sleep 0.5
win="$(e2e_window "Corvane Application")"
e2e_shot "$win" "$E2E_TMP/question.png"
[ "$(e2e_size "$E2E_TMP/question.png")" = "640x480" ] || fail "window is $(e2e_size "$E2E_TMP/question.png"), not 640x480"
[ "$(e2e_white_count "$E2E_TMP/question.png" 112 16 9 9)" -gt 40 ] || fail "no FULLSCREEN Y/N at (9, 9)"
[ "$(e2e_white_count "$E2E_TMP/question.png" 600 440 20 30)" -eq 0 ] || fail "more than the question on its frame"

e2e_answer_question n || fail "N did not answer the question"
win="$(e2e_window "Corvane Application")"
# Loading takes a moment (longer in a sanitized build): wait for the title.
for i in $(seq 100); do
  e2e_running || fail "the game ended after N: $(cat "$E2E_TMP/game.err")"
  e2e_shot "$win" "$E2E_TMP/title.png"
  [ "$(e2e_white_count "$E2E_TMP/title.png" 360 24 140 336)" -gt 200 ] && break
  sleep 0.1
done
[ "$(e2e_size "$E2E_TMP/title.png")" = "640x480" ] || fail "N did not keep the 640x480 window"
[ "$(e2e_white_count "$E2E_TMP/title.png" 112 16 9 9)" -lt 40 ] || fail "the question is still shown"
for box in "64 48 145 2" "64 48 430 2" "64 48 145 440"; do
  # shellcheck disable=SC2086
  [ "$(e2e_white_count "$E2E_TMP/title.png" $box)" -gt 60 ] || fail "no HUD text in the box $box"
done
# The title picture's prompt, white on its dark plate.
[ "$(e2e_white_count "$E2E_TMP/title.png" 360 24 140 336)" -gt 200 ] || fail "no title picture"

# The music: the recorded output holds non-zero samples within 2 seconds.
heard=""
for i in $(seq 20); do
  # The device runs from the first sound loaded, silent until the music.
  if [ -s "$SDL_DISKAUDIOFILE" ] && [ "$(tr -d '\000' <"$SDL_DISKAUDIOFILE" | wc -c)" -gt 1000 ]; then
    heard=yes
    break
  fi
  sleep 0.1
done
[ -n "$heard" ] || fail "the recorded audio is silent"

xdotool key --window "$win" Return
title_gone() {
  e2e_shot "$win" "$E2E_TMP/play.png" && [ "$(e2e_white_count "$E2E_TMP/play.png" 360 24 140 336)" -lt 200 ]
}
e2e_until 10 title_gone || fail "still the title after Enter"
# The ship (cell 0) at (304, 400) under its shield (cell 7) at (296, 392).
mismatch="$(sprites_mismatch "$E2E_TMP/play.png" 80 80 296 392 0:8:8 7:0:0)"
[ "$mismatch" = "0" ] || fail "ship and shield not at (304, 400): $mismatch pixels differ"
# The same test fails where the ship is not.
mismatch="$(sprites_mismatch "$E2E_TMP/title.png" 80 80 296 392 0:8:8 7:0:0)"
[ "$mismatch" != "0" ] || fail "the ship probe cannot tell the title from play"

# A few seconds of play with the fire key held, for the README's picture.
xdotool keydown --window "$win" space
xdotool keydown --window "$win" Left
sleep 2
xdotool keyup --window "$win" Left
xdotool keydown --window "$win" Right
sleep 3
xdotool keyup --window "$win" Right
e2e_shot "$win" "$E2E_TMP/action.png"
xdotool keyup --window "$win" space
e2e_keep "$E2E_TMP/action.png" scroll

e2e_escape "$win"
e2e_wait_exit 3
[ "$GAME_STATUS" = "0" ] || fail "Escape: exit status $GAME_STATUS ($(cat "$E2E_TMP/game.err"))"

# --- Second run: fullscreen ----------------------------------------------
export SDL_AUDIODRIVER=dummy
# Reopening the display loads the GL driver a second time; what it leaks is
# reported after it is unloaded, under no module a suppression can name.
ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" e2e_launch "$game"
e2e_window "Corvane Application" >/dev/null
sleep 0.5
win="$(e2e_window "Corvane Application")"
# The last run's window took the focus with it: give it to the new one
# and type into the focus (an event sent to this window id is refused).
xdotool windowactivate --sync "$win" 2>/dev/null || xdotool windowfocus --sync "$win"
xdotool key y
geometry=""
for i in $(seq 30); do
  sleep 0.1
  win="$(xdotool search --name "^Corvane Application\$" 2>/dev/null | head -1 || true)"
  [ -n "$win" ] || continue
  geometry="$(xdotool getwindowgeometry "$win" | awk '/Geometry:/ {print $2}')"
  [ "$geometry" = "$screen_size" ] && break
done
[ "$geometry" = "$screen_size" ] || fail "after Y the window is $geometry, not the screen's $screen_size"
e2e_running || fail "the game ended after Y: $(cat "$E2E_TMP/game.err")"
# A hit made before the display has finished reopening is discarded, and
# the window can take its full size before that: ask again until it ends.
for i in $(seq 20); do
  xdotool key Escape
  e2e_wait_exit 1
  [ "$GAME_STATUS" = "timeout" ] || break
done
[ "$GAME_STATUS" = "0" ] || fail "Escape in fullscreen: exit status $GAME_STATUS ($(cat "$E2E_TMP/game.err"))"
echo "scroll e2e passed"
