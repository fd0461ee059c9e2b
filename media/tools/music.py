# SPDX-License-Identifier: GPL-3.0-or-later
"""The show's background music: an arrangement of Pachelbel's Canon in D (public domain)
written here note by note, rendered with FluidSynth and the FluidR3 General MIDI sound
font, made loop-seamless by folding the reverb tail back onto the start, and encoded
with LAME at 192 kbit/s CBR (stereo, 44.1 kHz) keeping the LAME/Xing header.

Six passes of the eight-beat ground at 60 beats per minute give exactly 48 s."""

import os
import struct
import subprocess
import tempfile

import numpy as np

RATE = 44100
TPB = 480            # MIDI ticks per beat
BPM = 60
BEATS = 48           # 6 passes x 8 beats
TAIL = 6.0           # seconds rendered past the loop end (reverb and releases)
SOUNDFONT = "/usr/share/sounds/sf2/FluidR3_GM.sf2"

NOTE = {"C": 0, "D": 2, "E": 4, "F": 5, "G": 7, "A": 9, "B": 11}


def midi_note(name):
    """'F#5' -> MIDI number."""
    semis = NOTE[name[0]] + name.count("#") - name[1:].count("b")
    return 12 * (int(name[-1]) + 1) + semis


# chords of the ground, one per beat: root and chord tones
GROUND = ["D3", "A2", "B2", "F#2", "G2", "D2", "G2", "A2"]
CHORDS = [("D", "F#", "A"), ("A", "C#", "E"), ("B", "D", "F#"), ("F#", "A", "C#"),
          ("G", "B", "D"), ("D", "F#", "A"), ("G", "B", "D"), ("A", "C#", "E")]
MELODY1 = ["F#5", "E5", "D5", "C#5", "B4", "A4", "B4", "C#5"]
MELODY2 = ["D5", "C#5", "B4", "A4", "G4", "F#4", "G4", "E4"]
EIGHTHS = ["D5", "F#5", "A5", "G5", "F#5", "D5", "F#5", "E5", "D5", "B4", "D5", "A5", "G5", "B5", "A5", "G5"]

PIANO, HARP, CELLO, VIOLIN, STRINGS, FLUTE, CELESTA = 0, 46, 42, 40, 49, 73, 8


class Track:
    def __init__(self, channel, program, volume=100, pan=64, reverb=70):
        self.ch = channel
        self.events = []  # (tick, order, bytes)
        self.add(0, [0xC0 | channel, program])
        self.add(0, [0xB0 | channel, 7, volume])
        self.add(0, [0xB0 | channel, 10, pan])
        self.add(0, [0xB0 | channel, 91, reverb])

    def add(self, tick, data, order=1):
        self.events.append((int(round(tick)), order, bytes(data)))

    def note(self, beat, length, name, vel):
        n = midi_note(name)
        self.add(beat * TPB, [0x90 | self.ch, n, vel], 1)
        self.add((beat + length) * TPB - 1, [0x80 | self.ch, n, 0], 0)

    def chunk(self):
        out = bytearray()
        last = 0
        for tick, _, data in sorted(self.events, key=lambda e: (e[0], e[1])):
            out += varlen(tick - last) + data
            last = tick
        out += varlen(0) + b"\xff\x2f\x00"
        return b"MTrk" + struct.pack(">I", len(out)) + bytes(out)


def varlen(v):
    out = [v & 0x7F]
    v >>= 7
    while v:
        out.insert(0, (v & 0x7F) | 0x80)
        v >>= 7
    return bytes(out)


def pc(letter):
    return NOTE[letter[0]] + letter.count("#")


def tone(letter, octave):
    return f"{letter}{octave}"


def arrangement():
    piano = Track(0, PIANO, 92, 50, 60)
    cello = Track(1, CELLO, 88, 64, 70)
    violin = Track(2, VIOLIN, 96, 80, 80)
    strings = Track(3, STRINGS, 70, 40, 90)
    flute = Track(4, FLUTE, 80, 90, 80)
    harp = Track(5, HARP, 80, 64, 70)
    tempo = Track(9, 0)
    tempo.events = [(0, 0, b"\xff\x51\x03" + (60_000_000 // BPM).to_bytes(3, "big"))]

    for p in range(6):
        base = p * 8
        for b in range(8):
            beat = base + b
            # ground bass: cello, legato, always
            cello.note(beat, 1.0, GROUND[b], 72 if p else 64)
            root, third, fifth = CHORDS[b]
            low = int(GROUND[b][-1]) + 1
            # flowing piano arpeggio in sixteenths: root, fifth, octave, third
            pat = [tone(root, low), tone(fifth, low if pc(fifth) > pc(root) else low + 1),
                   tone(root, low + 1), tone(third, low + 1 if pc(third) > pc(root) else low + 2)]
            for k, nm in enumerate(pat):
                piano.note(beat + k * 0.25, 0.5, nm, [62, 50, 56, 50][k] - (6 if p in (0, 5) else 0))
            # sustained string pad from the third pass on
            if p >= 2:
                for nm in (tone(third, 4), tone(fifth, 4 if pc(fifth) >= 5 else 5)):
                    strings.note(beat, 1.0, nm, 46)
        if p == 1:
            for b, nm in enumerate(MELODY1):
                violin.note(base + b, 1.0, nm, 78)
        elif p == 2:
            for b, nm in enumerate(MELODY2):
                violin.note(base + b, 1.0, nm, 80)
            for b, nm in enumerate(MELODY1):
                flute.note(base + b, 1.0, nm, 62)
        elif p == 3:
            for k, nm in enumerate(EIGHTHS):
                violin.note(base + k * 0.5, 0.5, nm, 84 if k % 2 == 0 else 74)
            for b, nm in enumerate(MELODY2):
                flute.note(base + b, 1.0, nm, 58)
        elif p == 4:
            for b, nm in enumerate(MELODY1):
                violin.note(base + b, 1.0, nm[:-1] + str(int(nm[-1]) + 1), 80)
                violin.note(base + b, 1.0, nm, 60)
            for k, nm in enumerate(EIGHTHS):
                harp.note(base + k * 0.5, 0.6, nm, 64)
        elif p == 5:
            for k, nm in enumerate(EIGHTHS):
                flute.note(base + k * 0.5, 0.5, nm, 66 if k % 2 == 0 else 58)
            for b, nm in enumerate(MELODY2):
                violin.note(base + b, 1.0, nm, 64 - b * 2)
    tracks = [tempo, piano, cello, violin, strings, flute, harp]
    head = b"MThd" + struct.pack(">IHHH", 6, 1, len(tracks), TPB)
    return head + b"".join(t.chunk() for t in tracks)


def render(midi_path, raw_path):
    subprocess.run(["fluidsynth", "-n", "-i", "-q", "-g", "0.5", "-r", str(RATE),
                    "-o", "audio.file.type=raw", "-o", "audio.file.format=float",
                    "-o", "audio.file.endian=little", "-o", "synth.cpu-cores=1",
                    "-F", raw_path, SOUNDFONT, midi_path], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    data = np.fromfile(raw_path, dtype="<f4").astype(np.float64)
    return data.reshape(-1, 2)


def build(out_path, work):
    os.makedirs(work, exist_ok=True)
    with tempfile.TemporaryDirectory(dir=work) as d:
        midi = os.path.join(d, "canon.mid")
        with open(midi, "wb") as f:
            f.write(arrangement())
        audio = render(midi, os.path.join(d, "canon.raw"))
        n = BEATS * 60 // BPM * RATE
        need = n + int(TAIL * RATE)
        if len(audio) < need:
            audio = np.concatenate([audio, np.zeros((need - len(audio), 2))])
        loop = audio[:n].copy()
        tail = audio[n:need]
        loop[:len(tail)] += tail          # what sounds past the end continues at the start
        loop *= 0.89 / np.max(np.abs(loop))
        pcm = np.round(loop * 32767).astype("<i2")
        wav = os.path.join(d, "canon.wav")
        import wave
        with wave.open(wav, "wb") as w:
            w.setnchannels(2)
            w.setsampwidth(2)
            w.setframerate(RATE)
            w.writeframes(pcm.tobytes())
        os.makedirs(os.path.dirname(out_path), exist_ok=True)
        subprocess.run(["lame", "--quiet", "-b", "192", "--cbr", "-m", "s", "-q", "2",
                        "--noreplaygain", wav, out_path], check=True)
