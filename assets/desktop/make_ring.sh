#!/usr/bin/env bash
# Makes ring.wav: a soft double ring (two warbling bursts, then a pause) that loops seamlessly.
# Each burst trills between two notes a major third apart, twenty times a second; every 25 ms
# piece holds whole cycles of its note, so the trill has no clicks. 16-bit PCM mono, because the
# players on both systems take it as it is. Run it again after changing a number; the WAV is what
# ships.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The work files keep floating-point samples; only the shipped file is 16-bit.
work_format=(-r 22050 -c 1 -b 32 -e floating-point)

sox -n "${work_format[@]}" "$work/low.wav" synth 0.025 sine 880
sox -n "${work_format[@]}" "$work/high.wav" synth 0.025 sine 1120
sox "$work/low.wav" "$work/high.wav" "$work/trill.wav"
# 0.4 s of trill, faded in and out so the bursts start and end gently.
sox "$work/trill.wav" "$work/burst.wav" repeat 7 fade t 0.015 -0 0.04
sox -n "${work_format[@]}" "$work/gap.wav" trim 0 0.2
sox -n "${work_format[@]}" "$work/pause.wav" trim 0 1.6
# The low-pass takes the edge off where the trill changes note; no dither, so the pause is silent.
sox "$work/burst.wav" "$work/gap.wav" "$work/burst.wav" "$work/pause.wav" "$work/ring.wav" \
    lowpass 2500 gain -n -6
sox -D "$work/ring.wav" -b 16 -e signed-integer "$here/ring.wav"
soxi "$here/ring.wav"
