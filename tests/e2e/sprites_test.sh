#!/usr/bin/env bash
# Sprites whole between pixels, in the real window: the scrolling shooter's
# ship after up-left moves (2.8 px a frame on each axis) and the arena ship
# turned, each found in a screenshot and checked pixel by pixel against its
# own sprite file, so no pixel where the sprite is opaque shows anything else.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
build="$1"
fit_tool="$build/tests/e2e/e2e_sprite_fit"
[ -x "$fit_tool" ] || fail "no $fit_tool (build the e2e_sprite_fit target)"

# sprite_fit sprite.pam name handle turns box [background]: takes a
# screenshot of $win and prints the fit tool's line for it, "x y turn pixels
# mismatched background worst": the sprite placed where it fits best. A
# shot or an enemy passing over the ship spoils a picture for a moment, a
# fault of the drawing never: when pixels differ it looks twice more (with
# the box relook_box, when set, for a ship that flies on meanwhile). With
# first_shot set, the first look is at that screenshot instead of a new one.
sprite_fit() {
  local sprite="$1" name="$2" handle="$3" turns="$4" box="$5" look line
  shift 5
  for look in 1 2 3; do
    if [ "$look" = 1 ] && [ -n "${first_shot:-}" ]; then
      cp "$first_shot" "$E2E_TMP/$name.png"
    else
      e2e_shot "$win" "$E2E_TMP/$name.png"
    fi
    convert "$E2E_TMP/$name.png" -alpha off -depth 8 "pam:$E2E_TMP/shot.pam"
    line="$("$fit_tool" "$sprite" "$E2E_TMP/shot.pam" "$handle" "$turns" "$box" "$@")"
    box="${relook_box:-$box}"
    read -r _ _ _ _ mismatched _ <<<"$line"
    [ "$mismatched" = 0 ] && break
    sleep 0.2
  done
  echo "$line"
}

e2e_start_x
export SDL_AUDIODRIVER=dummy

# --- Scrolling shooter ---------------------------------------------------
convert "$build/scroll_shooter/data/gs.png" -crop 64x64+0+0 +repage -transparent "#ff00ff" -depth 8 \
  "pam:$E2E_TMP/ship.pam"
e2e_launch "$build/scroll_shooter/scroll_shooter"
win="$(e2e_window "Corvane Application")"
# title shown|gone: whether the title's prompt is on the screen.
title() {
  local n
  e2e_shot "$win" "$E2E_TMP/title.png" || return 1
  n="$(e2e_white_count "$E2E_TMP/title.png" 360 24 140 336)"
  if [ "$1" = shown ]; then [ "$n" -gt 200 ]; else [ "$n" -lt 200 ]; fi
}
e2e_answer_question n || fail "scroll: N did not answer the question"
win="$(e2e_window "Corvane Application")"
e2e_until 30 title shown || fail "scroll: no title after N ($(cat "$E2E_TMP/game.err"))"
xdotool key --window "$win" Return
e2e_until 30 title gone || fail "scroll: still the title after Enter"

# Short up-left moves from (304, 400), each checked, until both coordinates
# lie between pixels with each sample past the middle of its texel square on
# both axes, where the filter mixes the most of the far texels.
hard=""
for attempt in $(seq 20); do
  xdotool keydown --window "$win" Up Left sleep 0.01 keyup --window "$win" Up Left
  sleep 0.1
  read -r x y _ pixels mismatched _ worst <<<"$(sprite_fit "$E2E_TMP/ship.pam" scroll corner 0 138,-2,306,402)"
  [ "$pixels" -ge 500 ] || fail "scroll: the ship is not in the picture (best fit at $x, $y covers $pixels pixels)"
  [ "$mismatched" = 0 ] ||
    fail "scroll: ship at ($x, $y): $mismatched of its $pixels inside pixels differ from the sprite (worst by $worst)"
  # Diagonal steps move both axes alike and straight steps by 4, so from
  # (304, 400) x - y stays -96 give or take whole steps of 4, and both
  # coordinates keep the same fraction.
  awk -v x="$x" -v y="$y" 'BEGIN {
    d = x - y + 96; d -= 4 * int(d / 4 + (d < 0 ? -0.5 : 0.5));
    exit !(d < 0.05 && d > -0.05 && x < 304.05 && y < 400.05) }' ||
    fail "scroll: the ship at ($x, $y) is not where up-left moves from (304, 400) lead"
  if awk -v x="$x" 'BEGIN { f = x - int(x); exit !(f > 0.05 && f < 0.5) }'; then
    hard=yes
    break
  fi
  awk -v x="$x" 'BEGIN { exit !(x > 150) }' || break
done
[ -n "$hard" ] || fail "scroll: the ship never stopped between pixels past the middle (last at $x, $y)"
echo "scroll ship at ($x, $y): $pixels pixels as the sprite, worst off by $worst"
e2e_escape "$win"
e2e_wait_exit 10
[ "$GAME_STATUS" = "0" ] || fail "scroll: Escape gave status $GAME_STATUS ($(cat "$E2E_TMP/game.err"))"

# --- Arena shooter -------------------------------------------------------
convert "$build/arena_shooter/gfx/player.png" -depth 8 "pam:$E2E_TMP/player.pam"
e2e_launch "$build/arena_shooter/arena_shooter"
win="$(e2e_window "Corvane Application")"
# Right turns the ship 3 degrees a frame: any whole-frame heading but the
# quarter turns leaves its texels between pixels.
turns="$(seq -s, 0 3 357)"
# The ship starts at (400, 300) at speed 1, and each frame it speeds up by
# 1.02 to at most 4 px a frame: the frames since the start key bound how far
# it can be. A later game starts where the last one left it: search it all.
relook_box=0,0,800,600
# reach_box started_ns: the box around the start that a ship whose game
# began at started_ns can have reached by now, counting 10 frames more.
reach_box() {
  awk -v ns=$(($(date +%s%N) - $1)) 'BEGIN {
    frames = int(ns / 1e9 * 60) + 10; speed = 1; reach = 4
    for (i = 0; i < frames; ++i) { speed = speed * 1.02; if (speed > 4) speed = 4; reach += speed }
    reach = int(reach); print 400 - reach "," 300 - reach "," 400 + reach "," 300 + reach }'
}
# game_over shot: whether the shot shows the game-over text.
game_over() { [ "$(e2e_white_count "$1" 64 16 360 300)" -gt 30 ]; }
most_turned=0
checked=""
for attempt in 1 2 3 4 5; do
  started="$(date +%s%N)"
  xdotool key --window "$win" a
  sleep 0.2
  held="$(date +%s%N)"
  xdotool keydown --window "$win" Right sleep 0.25 keyup --window "$win" Right
  # Right raises the heading 3 degrees a frame, at most 60 frames a second.
  most_turned=$((most_turned + 3 * (($(date +%s%N) - held) * 60 / 1000000000 + 2)))
  sleep 0.1
  e2e_shot "$win" "$E2E_TMP/arena.png"
  # Taken after the shot: a busy machine may spend seconds on the commands
  # before it, while the game plays on.
  if [ "$attempt" = 1 ]; then box="$(reach_box "$started")"; else box=0,0,800,600; fi
  # An enemy that reached the ship covers part of it: play again.
  game_over "$E2E_TMP/arena.png" && continue
  read -r x y turn pixels mismatched background worst \
    <<<"$(first_shot="$E2E_TMP/arena.png" sprite_fit "$E2E_TMP/player.pam" arena-fit centre "$turns" "$box" 32,32,32)"
  # The enemy may reach it while the fit looks again.
  [ "$mismatched" = 0 ] || ! game_over "$E2E_TMP/arena-fit.png" || continue
  [ "$pixels" -ge 200 ] || fail "arena: the ship is not in the picture (best fit at $x, $y covers $pixels pixels)"
  # A ship partly out of the window shows too little of itself: again.
  if awk -v x="$x" -v y="$y" 'BEGIN { exit !(x < 24 || x > 776 || y < 24 || y > 576) }'; then
    continue
  fi
  [ $((turn % 90)) != 0 ] || fail "arena: the ship was not turned (heading $turn)"
  # Turned by the right arrow from heading 0 and drawn clockwise: while it
  # cannot have made half a turn, it shows less than half a turn.
  [ "$most_turned" -ge 180 ] || [ "$turn" -le "$most_turned" ] ||
    fail "arena: right turned the ship the wrong way (drawn at $turn degrees, at most $most_turned turned)"
  [ "$background" = 0 ] ||
    fail "arena: ship at ($x, $y) turned $turn: $background of its $pixels inside pixels show the background"
  [ "$mismatched" = 0 ] ||
    fail "arena: ship at ($x, $y) turned $turn: $mismatched of its $pixels inside pixels differ from the sprite (worst by $worst)"
  checked=yes
  break
done
[ -n "$checked" ] || fail "arena: every game ended before the turned ship could be seen"
echo "arena ship at ($x, $y) turned $turn: $pixels pixels as the sprite, worst off by $worst"
e2e_arena_quit "$win"
[ "$GAME_STATUS" = "0" ] || fail "arena: Escape gave status $GAME_STATUS ($(cat "$E2E_TMP/game.err"))"
echo "sprites e2e passed"
