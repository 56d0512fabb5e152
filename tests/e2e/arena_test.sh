#!/usr/bin/env bash
# The real arena shooter in a real X window: title, play, shots, a window
# manager close, game over, a new game, and Escape.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
build="$1"
E2E_BUILD="$build"

e2e_start_x
export SDL_AUDIODRIVER=dummy
e2e_launch "$build/arena_shooter/arena_shooter"
win="$(e2e_window "Corvane Application")"

e2e_shot "$win" "$E2E_TMP/title.png"
[ "$(e2e_size "$E2E_TMP/title.png")" = "800x600" ] || fail "window is $(e2e_size "$E2E_TMP/title.png"), not 800x600"
[ "$(e2e_pixel "$E2E_TMP/title.png" 5 5)" = "32,32,32" ] || fail "title background is $(e2e_pixel "$E2E_TMP/title.png" 5 5)"
[ "$(e2e_white_count "$E2E_TMP/title.png" 104 16 342 300)" -gt 40 ] || fail "no white text at (342, 300)"
[ "$(e2e_white_count "$E2E_TMP/title.png" 200 16 320 10)" -eq 0 ] || fail "HUD already on the title"

# A window-manager close request changes nothing.
wmctrl -c "Corvane Application"
sleep 0.5
e2e_running || fail "the game ended on a window-manager close"

# in_play name: a screenshot shows the HUD line at (320, 10).
in_play() {
  e2e_shot "$win" "$E2E_TMP/$1.png" && [ "$(e2e_white_count "$E2E_TMP/$1.png" 160 16 320 10)" -gt 40 ]
}

# A key starts the game; held space fires. A short right turn sends the
# ship and its shots across the arena, for the README's picture.
xdotool key --window "$win" a
e2e_until 10 in_play start || fail "no HUD at (320, 10) after a key"
xdotool keydown --window "$win" space
xdotool keydown --window "$win" Right sleep 0.35 keyup --window "$win" Right
sleep 0.4
in_play play || fail "no HUD at (320, 10)"
# The first frame of a game is drawn over the title; the next ones on a
# cleared screen.
# On a busy machine the game can be over before a clean frame is caught
# ("GAMEOVER" also sits at y 300): then a key starts the next one.
title_gone() {
  in_play play || return 1
  if [ "$(e2e_white_count "$E2E_TMP/play.png" 104 16 342 332)" -gt 40 ]; then
    xdotool key --window "$win" a
    return 1
  fi
  [ "$(e2e_white_count "$E2E_TMP/play.png" 104 16 342 300)" -lt 40 ]
}
e2e_until 10 title_gone || fail "title text still shown in play"
e2e_keep "$E2E_TMP/play.png" arena

# Without more steering the ship ends at an edge, where an enemy reaches it:
# "GAMEOVER" at (360, 300) within a minute.
over=""
for i in $(seq 120); do
  e2e_shot "$win" "$E2E_TMP/over.png"
  if [ "$(e2e_white_count "$E2E_TMP/over.png" 64 16 360 300)" -gt 30 ] &&
    [ "$(e2e_white_count "$E2E_TMP/over.png" 104 16 342 332)" -gt 30 ]; then
    over=yes
    break
  fi
  sleep 0.5
done
xdotool keyup --window "$win" space
[ -n "$over" ] || fail "no GAMEOVER within 60 seconds"

# A key starts the next game: the game-over texts go.
sleep 0.3
xdotool key --window "$win" b
over_gone() {
  e2e_shot "$win" "$E2E_TMP/again.png" && [ "$(e2e_white_count "$E2E_TMP/again.png" 104 16 342 332)" -lt 30 ]
}
e2e_until 10 over_gone || fail "no new game after a key"
e2e_running || fail "the game ended unexpectedly"

e2e_arena_quit "$win"
[ "$GAME_STATUS" = "0" ] || fail "Escape: exit status $GAME_STATUS (game output: $(cat "$E2E_TMP/game.err"))"
echo "arena e2e passed"
