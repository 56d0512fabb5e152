#!/usr/bin/env bash
# What a window shows is exactly the frame composed: a hand-made picture,
# drawn once and then shown frame after frame, read back from the real
# window pixel by pixel, then the next picture after Space.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
build="$1"
tool="$build/tests/e2e/e2e_present_frame"
[ -x "$tool" ] || fail "no $tool (build the e2e_present_frame target)"
width=203
height=67

# mismatches file n: how many pixels of the screenshot differ from picture
# n (worked out here, independently of the tool), and the first of them.
mismatches() {
  convert "$1" -alpha off -depth 8 txt:- | awk -F'[,: ()]+' -v n="$2" -v w="$width" -v h="$height" '
    NR == 1 { next }
    {
      x = $1; y = $2; r = $3; g = $4; b = $5
      if (x >= w || y >= h) { extra++; next }
      seen++
      want_r = (7 * x + 50 * n) % 256; want_g = (11 * y) % 256; want_b = (x + 3 * y + 17 * n) % 256
      if (r != want_r || g != want_g || b != want_b) {
        if (!bad++) first = sprintf("(%d,%d) is %d,%d,%d, not %d,%d,%d", x, y, r, g, b, want_r, want_g, want_b)
      }
    }
    END { if (seen != w * h) { print "shot has " seen " pixels of " w * h; exit } print bad + 0, first }'
}

# shows n: true once the window shows picture n exactly (a frame may be
# on its way when the shot is taken).
shows() {
  e2e_shot "$win" "$E2E_TMP/shot.png" || return 1
  result="$(mismatches "$E2E_TMP/shot.png" "$1")"
  [ "$(e2e_size "$E2E_TMP/shot.png")" = "${width}x$height" ] && [ "${result%% *}" = 0 ]
}

e2e_start_x
export SDL_AUDIODRIVER=dummy
e2e_launch "$tool" "$width" "$height"
win="$(e2e_window "Corvane Application")"
e2e_until 10 shows 0 || fail "picture 0: $result (window $(e2e_size "$E2E_TMP/shot.png"))"
# Shown again and again, not drawn again: still the same.
sleep 0.5
shows 0 || fail "picture 0, half a second on: $result"
xdotool key --window "$win" space
e2e_until 10 shows 1 || fail "picture 1 after Space: $result"
sleep 0.5
shows 1 || fail "picture 1, half a second on: $result"
e2e_escape "$win"
e2e_wait_exit 10
[ "$GAME_STATUS" = 0 ] || fail "exit status $GAME_STATUS: $(cat "$E2E_TMP/game.err")"
echo "PASS"
