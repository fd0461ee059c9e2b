# SPDX-License-Identifier: GPL-3.0-or-later
"""The generator's three message sounds: short, gentle chimes synthesised from decaying
bell partials, written as PCM 16-bit stereo 44.1 kHz WAVE files."""

import os
import wave

import numpy as np

RATE = 44100


def bell(freq, dur, t0, total, amp=1.0, pan=0.0, bright=1.0):
    """A soft bell tone starting at t0 seconds: a few inharmonic partials with their own decays."""
    n = int(total * RATE)
    t = np.arange(n) / RATE - t0
    on = t >= 0
    tt = np.where(on, t, 0)
    partials = [(1.0, 1.0, 1.0), (2.0, 0.35 * bright, 1.6), (2.76, 0.18 * bright, 2.2), (5.4, 0.06 * bright, 3.5)]
    out = np.zeros(n)
    for ratio, a, decay_mul in partials:
        env = np.exp(-tt * decay_mul * 4.0 / dur)
        out += a * np.sin(2 * np.pi * freq * ratio * tt) * env
    attack = np.clip(tt / 0.004, 0, 1)
    out *= attack * on * amp
    left = out * np.sqrt(0.5 * (1 - pan))
    right = out * np.sqrt(0.5 * (1 + pan))
    # a few milliseconds of offset between the ears widens the sound
    shift = int(0.0007 * RATE)
    right = np.concatenate([np.zeros(shift), right[:-shift]])
    return np.stack([left, right], axis=1)


def note(name):
    names = {"C": -9, "D": -7, "E": -5, "F": -4, "G": -2, "A": 0, "B": 2}
    semis = names[name[0]] + (1 if "#" in name else 0) - (1 if "b" in name[1:] else 0)
    octave = int(name[-1])
    return 440.0 * 2 ** ((semis + 12 * (octave - 4)) / 12)


def chime(notes, total, peak):
    mix = np.zeros((int(total * RATE), 2))
    for name, t0, dur, amp, pan, bright in notes:
        mix += bell(note(name), dur, t0, total, amp, pan, bright)
    # fade the last 60 ms so the file ends on silence
    fade = int(0.06 * RATE)
    mix[-fade:] *= np.linspace(1, 0, fade)[:, None]
    mix *= peak / np.max(np.abs(mix))
    return mix


def write_wav(path, mix):
    data = np.round(np.clip(mix, -1, 1) * 32767).astype("<i2")
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with wave.open(path, "wb") as w:
        w.setnchannels(2)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(data.tobytes())


def build(outdir):
    # notice: a bright rising major third, like a friendly "ding-dong" upward
    notice = chime([("E6", 0.00, 1.0, 0.8, -0.3, 1.0), ("G#6", 0.11, 1.0, 0.7, 0.3, 1.0),
                    ("B6", 0.22, 1.1, 0.6, 0.0, 0.8)], 1.29, 0.5)
    # warning: two lower, softer knocks on a fourth
    warning = chime([("A5", 0.00, 1.1, 0.9, -0.2, 0.7), ("D5", 0.18, 1.2, 0.9, 0.2, 0.7),
                     ("D6", 0.18, 1.0, 0.25, 0.0, 0.5)], 1.36, 0.5)
    # error: a short falling minor figure
    error = chime([("C6", 0.00, 0.8, 0.8, -0.2, 0.6), ("A5", 0.12, 0.85, 0.8, 0.2, 0.6),
                   ("E5", 0.12, 0.85, 0.35, 0.0, 0.4)], 0.97, 0.5)
    write_wav(os.path.join(outdir, "notice.wav"), notice)
    write_wav(os.path.join(outdir, "warning.wav"), warning)
    write_wav(os.path.join(outdir, "error.wav"), error)
