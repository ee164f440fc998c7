#!/usr/bin/env python3
"""Writes the five default event sounds into Sounds/ next to this script.

Run once by hand when a sound should change; its output is committed. Each
sound is a few soft bell-like notes: PCM 16-bit mono, 22050 Hz, well under a
second, with short fades so nothing clicks.
"""
import math
import os
import struct
import wave

RATE = 22050


def note(freq, length, start, volume=0.35):
    """One bell-like note: a short attack, then an exponential decay."""
    samples = []
    count = int(length * RATE)
    attack = int(0.005 * RATE)
    for i in range(count):
        t = i / RATE
        envelope = math.exp(-t * 6.0 / length)
        if i < attack:
            envelope *= i / attack
        tail = count - i
        if tail < attack:
            envelope *= tail / attack
        value = (math.sin(2 * math.pi * freq * t) + 0.25 * math.sin(4 * math.pi * freq * t)
                 + 0.08 * math.sin(6 * math.pi * freq * t)) / 1.33
        samples.append(volume * envelope * value)
    return start, samples


def sweep(f0, f1, length, start, volume=0.35):
    """A soft falling tone from f0 to f1."""
    samples = []
    count = int(length * RATE)
    phase = 0.0
    for i in range(count):
        t = i / RATE
        freq = f0 + (f1 - f0) * (i / count)
        phase += 2 * math.pi * freq / RATE
        envelope = math.sin(math.pi * i / count) * math.exp(-t * 3.0 / length)
        samples.append(volume * envelope * math.sin(phase))
    return start, samples


def render(parts):
    end = max(start + len(samples) / RATE for start, samples in parts)
    mix = [0.0] * (int(end * RATE) + 1)
    for start, samples in parts:
        offset = int(start * RATE)
        for i, s in enumerate(samples):
            mix[offset + i] += s
    return mix


SOUNDS = {
    # Two rising notes: something new arrived.
    "New mail 1.wav": [note(659.25, 0.22, 0.0), note(987.77, 0.30, 0.11)],
    # One note that falls a little: have a look.
    "Possible spam 1.wav": [note(587.33, 0.20, 0.0), note(554.37, 0.26, 0.12)],
    # Two low falling notes.
    "Spam 1.wav": [note(440.00, 0.20, 0.0), note(329.63, 0.30, 0.12)],
    # A short soft drop.
    "Killed spam 1.wav": [sweep(620.0, 180.0, 0.18, 0.0)],
    # Three quick notes of a major chord.
    "Friend 1.wav": [note(783.99, 0.16, 0.0, 0.3), note(987.77, 0.16, 0.08, 0.3),
                     note(1174.66, 0.26, 0.16, 0.3)],
}


def main():
    folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), "Sounds")
    os.makedirs(folder, exist_ok=True)
    for name, parts in SOUNDS.items():
        mix = render(parts)
        peak = max(1e-9, max(abs(s) for s in mix))
        scale = min(1.0, 0.6 / peak)
        frames = b"".join(struct.pack("<h", int(round(s * scale * 32767))) for s in mix)
        with wave.open(os.path.join(folder, name), "wb") as out:
            out.setnchannels(1)
            out.setsampwidth(2)
            out.setframerate(RATE)
            out.writeframes(frames)


if __name__ == "__main__":
    main()
