#!/usr/bin/env bash
# Keys already down when a game starts count for nothing until they are let
# go and pressed again: the X server repeats a held key to the window that
# gains the focus, and a repeat is not a press. Escape held while the
# scrolling shooter starts and across a focus change, let go during its
# question, then N: the game plays on. A key held while the arena shooter
# starts, and across a focus change, leaves its title up.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
build="$1"

# focus window: gives it the input focus, as a player's click would.
focus() { xdotool windowactivate --sync "$1" 2>/dev/null || xdotool windowfocus --sync "$1"; }

# refocus window: takes the focus away from the window and gives it back.
# The game may still be opening its display when it first gains the focus,
# and what it hears then is dropped; this focus change comes once it runs.
refocus() {
  xdotool windowfocus --sync "$(xwininfo -root | awk '/Window id:/ {print $4}')"
  sleep 0.3
  focus "$1"
}

e2e_start_x
export SDL_AUDIODRIVER=dummy

# --- Scrolling shooter: Escape held from before the start ----------------
# Without --window xdotool presses the key in the server itself, so it is
# down for whatever window gets the focus, and the server repeats it there.
xdotool keydown Escape
e2e_launch "$build/scroll_shooter/scroll_shooter"
win="$(e2e_window "Corvane Application")"
focus "$win"
refocus "$win"
# The server repeats the key every 40 ms or so once it has been down 660 ms.
sleep 1
e2e_running || fail "scroll: the game ended while Escape was held at the question"
xdotool keyup Escape
sleep 0.2
xdotool key n
# A key can be lost while the window is being replaced: press N again if
# the question stays up.
e2e_until 8 e2e_question_gone || xdotool key n
shown=""
for i in $(seq 100); do
  e2e_running || break
  e2e_shot "$win" "$E2E_TMP/title.png" 2>/dev/null || break
  if [ "$(e2e_white_count "$E2E_TMP/title.png" 360 24 140 336)" -gt 200 ]; then
    shown=yes
    break
  fi
  sleep 0.1
done
# Frames run on from the title: a counted Escape would end the game at the
# end of the first one.
sleep 1
e2e_running || fail "scroll: Escape held from before the start and across a focus change, let go, then N: the game quit by itself"
[ -n "$shown" ] || fail "scroll: no title after N"
# A fresh press of Escape still ends it.
xdotool key Escape
e2e_wait_exit 10
[ "$GAME_STATUS" = "0" ] || fail "scroll: a new Escape gave status $GAME_STATUS ($(cat "$E2E_TMP/game.err"))"

# --- Arena shooter: a key held while it starts ---------------------------
xdotool keydown a
e2e_launch "$build/arena_shooter/arena_shooter"
win="$(e2e_window "Corvane Application")"
focus "$win"
refocus "$win"
sleep 1
e2e_shot "$win" "$E2E_TMP/held.png"
xdotool keyup a
sleep 0.3
e2e_shot "$win" "$E2E_TMP/released.png"
for shot in held released; do
  [ "$(e2e_white_count "$E2E_TMP/$shot.png" 200 16 320 10)" -eq 0 ] ||
    fail "arena: a key held from before the start and across a focus change started a game ($shot)"
  [ "$(e2e_white_count "$E2E_TMP/$shot.png" 104 16 342 300)" -gt 40 ] || fail "arena: no title text ($shot)"
done
# A fresh press ends the wait.
xdotool key b
in_play() { e2e_shot "$win" "$E2E_TMP/play.png" && [ "$(e2e_white_count "$E2E_TMP/play.png" 160 16 320 10)" -gt 40 ]; }
e2e_until 10 in_play || fail "arena: a new key did not start a game"
xdotool keydown Escape sleep 0.2 keyup Escape
e2e_wait_exit 10
[ "$GAME_STATUS" = "0" ] || fail "arena: Escape gave status $GAME_STATUS ($(cat "$E2E_TMP/game.err"))"
echo "held keys e2e passed"
