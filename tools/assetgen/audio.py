"""Synthesised music loop and sound effects, written as MP3 through the lame encoder."""

import os
import subprocess
import tempfile
import wave

import numpy as np

RATE = 44100


def note_hz(name):
    """Frequency of a note such as 'A4', 'F#3' or 'Bb5'."""
    names = {"C": 0, "D": 2, "E": 4, "F": 5, "G": 7, "A": 9, "B": 11}
    n = names[name[0]]
    rest = name[1:]
    if rest[0] in "#b":
        n += 1 if rest[0] == "#" else -1
        rest = rest[1:]
    octave = int(rest)
    midi = 12 * (octave + 1) + n
    return 440.0 * 2 ** ((midi - 69) / 12)


def t_axis(dur):
    return np.arange(int(dur * RATE)) / RATE


def tail(x, secs=0.08):
    """Fade a voice's last moments out so that cutting it off never clicks."""
    n = min(len(x) // 3, int(secs * RATE))
    if n > 0:
        x[-n:] *= 0.5 + 0.5 * np.cos(np.linspace(0, np.pi, n))
    return x


def pluck(freq, dur, bright=0.35, decay=3.0):
    """A soft plucked tone: a few harmonics, the higher ones fading faster."""
    t = t_axis(dur)
    out = np.zeros_like(t)
    for k, amp in ((1, 1.0), (2, bright), (3, bright * 0.4), (4, bright * 0.15)):
        out += amp * np.sin(2 * np.pi * freq * k * t) * np.exp(-t * decay * (1 + 0.7 * (k - 1)))
    attack = np.clip(t / 0.004, 0, 1)
    return tail(out * attack / 1.6)


def bell(freq, dur, decay=2.2):
    """A small glassy bell: slightly inharmonic partials."""
    t = t_axis(dur)
    out = np.zeros_like(t)
    for ratio, amp, dk in ((1.0, 1.0, 1.0), (2.01, 0.45, 1.6), (3.02, 0.22, 2.4), (4.17, 0.12, 3.2),
                           (5.43, 0.06, 4.0)):
        out += amp * np.sin(2 * np.pi * freq * ratio * t) * np.exp(-t * decay * dk)
    return tail(out * np.clip(t / 0.002, 0, 1) / 1.8)


def pad_tone(freq, dur, attack=0.8, release=0.9, rng=None):
    """A warm sustained tone of three slightly detuned voices with a slow swell."""
    t = t_axis(dur + release)
    out = np.zeros_like(t)
    for det, ph in ((1.0, 0.0), (1.0022, 1.3), (0.9978, 2.1)):
        f = freq * det
        out += np.sin(2 * np.pi * f * t + ph) + 0.22 * np.sin(4 * np.pi * f * t + ph) \
            + 0.08 * np.sin(6 * np.pi * f * t + ph)
    env = np.clip(t / attack, 0, 1) ** 1.5
    rel = np.clip((dur + release - t) / release, 0, 1)
    rel = np.where(t > dur, rel, 1.0)
    return out * env * rel / 4.0


def noise(dur, rng):
    return rng.uniform(-1, 1, int(dur * RATE))


def lowpass(x, cutoff):
    """A gentle low-pass filter done in the frequency domain (no phase smear worth hearing)."""
    n = len(x)
    spectrum = np.fft.rfft(x)
    f = np.fft.rfftfreq(n, 1 / RATE)
    spectrum *= 1 / np.sqrt(1 + (f / cutoff) ** 4)
    return np.fft.irfft(spectrum, n)


def reverb_ir(length, decay, rng, tone=5000):
    """A synthetic room: decaying noise, darker as it fades."""
    t = t_axis(length)
    ir = rng.normal(0, 1, len(t)) * np.exp(-t * decay)
    ir = lowpass(ir, tone)
    ir[0] = 0
    return ir / np.sqrt(np.sum(ir ** 2))


def convolve(x, ir, circular=False):
    """Convolve through the FFT; circular wraps the tail back to the start (for a loop)."""
    if circular:
        n = len(x)
        irp = np.zeros(n)
        m = min(n, len(ir))
        irp[:m] = ir[:m]
        return np.fft.irfft(np.fft.rfft(x) * np.fft.rfft(irp), n)
    n = len(x) + len(ir) - 1
    size = 1 << int(np.ceil(np.log2(n)))
    y = np.fft.irfft(np.fft.rfft(x, size) * np.fft.rfft(ir, size), size)[:n]
    return y


def add(buf, sig, at, gain=1.0, wrap=False):
    """Mix sig into buf starting at time at (seconds); wrap folds what passes the end back to the start."""
    i = int(at * RATE)
    n = len(buf)
    if wrap:
        idx = (np.arange(len(sig)) + i) % n
        np.add.at(buf, idx, sig * gain)
        return
    end = min(n, i + len(sig))
    if end > i:
        buf[i:end] += sig[:end - i] * gain


def fade_edges(x, fade_in=0.004, fade_out=0.02):
    n_in, n_out = int(fade_in * RATE), int(fade_out * RATE)
    x = x.copy()
    if n_in:
        x[:n_in] *= np.linspace(0, 1, n_in)
    if n_out:
        x[-n_out:] *= np.linspace(1, 0, n_out)
    return x


def normalise(x, peak=0.8):
    m = np.max(np.abs(x))
    return x if m == 0 else x * (peak / m)


# ---- the music loop -------------------------------------------------------------------------

def music(seed=11):
    """A calm 30 s loop: warm pads, a soft arpeggio, a round bass and a sparse bell tune (F major)."""
    rng = np.random.default_rng(seed)
    bpm = 96.0
    beat = 60.0 / bpm
    bar = 4 * beat
    bars = 12
    length = bars * bar  # 30 s
    n = int(round(length * RATE))
    buf_pad = np.zeros(n)
    buf_arp = np.zeros(n)
    buf_bass = np.zeros(n)
    buf_bell = np.zeros(n)
    chords = [
        ("F3", "A3", "C4", "E4"), ("A2", "C4", "E4", "G4"), ("Bb2", "D4", "F4", "A4"), ("C3", "E4", "G4", "D4"),
        ("D3", "F3", "A3", "C4"), ("A2", "C4", "E4", "G4"), ("Bb2", "D4", "F4", "A4"), ("C3", "E4", "G4", "Bb4"),
        ("F3", "A3", "C4", "E4"), ("A2", "C4", "E4", "G4"), ("G2", "Bb3", "D4", "F4"), ("C3", "E4", "G4", "C5"),
    ]
    for b, ch in enumerate(chords):
        t0 = b * bar
        root = note_hz(ch[0])
        for nm in ch[1:]:
            add(buf_pad, pad_tone(note_hz(nm), bar, attack=0.9, release=1.1), t0, 0.28, wrap=True)
        # round bass on beats one and three
        for k in (0, 2):
            add(buf_bass, pluck(root, beat * 2.2, bright=0.12, decay=1.3), t0 + k * beat, 0.55, wrap=True)
        # arpeggio in eighths over the upper chord tones
        tones = [note_hz(x) * 2 for x in ch[1:]]
        pattern = [0, 1, 2, 1, 0, 2, 1, 2] if b % 2 == 0 else [0, 2, 1, 2, 0, 1, 2, 1]
        for k, idx in enumerate(pattern):
            vel = 0.22 if k % 2 == 0 else 0.15
            add(buf_arp, pluck(tones[idx], 0.9, bright=0.3, decay=4.0), t0 + k * beat / 2, vel, wrap=True)
    # a sparse tune on the bells: (bar, beat, note, length in beats)
    tune = [(0, 0, "C6", 2), (0, 2, "A5", 2), (1, 0, "G5", 3), (2, 0, "F5", 1.5), (2, 1.5, "A5", 1.5),
            (2, 3, "C6", 1), (3, 0, "D6", 3), (4, 0, "F5", 2), (4, 2, "A5", 2), (5, 0, "E5", 2),
            (5, 2.5, "G5", 1.5), (6, 0, "D5", 1.5), (6, 1.5, "F5", 1.5), (6, 3, "A5", 1), (7, 0, "G5", 4),
            (8, 0, "C6", 2), (8, 2, "A5", 2), (9, 0, "C6", 1.5), (9, 1.5, "E6", 2.5), (10, 0, "D6", 2),
            (10, 2, "Bb5", 2), (11, 0, "G5", 2), (11, 2, "E5", 2)]
    for bb, bt, nm, ln in tune:
        add(buf_bell, bell(note_hz(nm), max(1.5, ln * beat + 0.8), decay=1.6), bb * bar + bt * beat, 0.2,
            wrap=True)
    # a faint airy texture keeps the pads alive
    air = lowpass(noise(length, rng), 1800) * 0.012
    air = air * (0.6 + 0.4 * np.sin(2 * np.pi * np.arange(n) / n * 3))
    dry = buf_pad * 0.9 + buf_arp + buf_bass + buf_bell + air[:n]
    ir = reverb_ir(2.6, 2.2, rng, 4500)
    wet = convolve(buf_pad * 0.5 + buf_arp + buf_bell * 1.2, ir, circular=True)
    mix = dry * 0.78 + wet * 0.42
    mix = lowpass(mix, 9000)
    mix = normalise(mix, 0.7)
    # the loop is seamless by construction; the short ramps only guard against encoder padding clicks
    return fade_edges(mix, 0.01, 0.01)


# ---- effects --------------------------------------------------------------------------------

def _finish_effect(x, rng, room=0.18, peak=0.8, tail=0.0):
    if room > 0:
        ir = reverb_ir(0.6, 7.0, rng, 6000)
        x = np.concatenate([x, np.zeros(int(tail * RATE))])
        wet = convolve(x, ir)[:len(x)]
        x = x + wet * room
    return fade_edges(normalise(x, peak), 0.002, 0.03)


def fx_button(rng):
    t = t_axis(0.11)
    f = 880 * np.exp(-t * 18) + 520
    ph = 2 * np.pi * np.cumsum(f) / RATE
    x = np.sin(ph) * np.exp(-t * 45) + 0.25 * np.sin(2 * ph) * np.exp(-t * 70)
    click = lowpass(noise(0.11, rng), 3000) * np.exp(-t * 300) * 0.3
    return _finish_effect(x + click, rng, room=0.08, peak=0.6)


def fx_eat(rng):
    t = t_axis(0.16)
    f = 420 + 900 * (1 - np.exp(-t * 45))
    ph = 2 * np.pi * np.cumsum(f) / RATE
    env = np.clip(t / 0.003, 0, 1) * np.exp(-t * 30)
    x = (np.sin(ph) + 0.2 * np.sin(2 * ph)) * env
    return _finish_effect(x, rng, room=0.1, peak=0.55)


def _run(notes, step, voice=pluck, gain=1.0, dur=0.8, at=0.0, buf=None, length=1.0, **kw):
    if buf is None:
        buf = np.zeros(int(length * RATE))
    for i, nm in enumerate(notes):
        add(buf, voice(note_hz(nm), dur, **kw), at + i * step, gain)
    return buf


def fx_change(rng):
    length = 1.0
    buf = _run(["F5", "G5", "A5", "C6", "D6", "F6", "G6", "A6", "C7"], 0.045, bell, 0.35, 0.6, length=length,
               decay=3.0)
    t = t_axis(length)
    sweep = lowpass(noise(length, rng), 2500) * np.sin(np.pi * np.clip(t / 0.7, 0, 1)) ** 2 * 0.25
    return _finish_effect(buf + sweep, rng, room=0.3, peak=0.7)


def fx_clear(rng):
    length = 1.3
    buf = _run(["F5", "A5", "C6", "F6"], 0.08, bell, 0.5, 1.1, length=length, decay=1.8)
    buf = _run(["C7", "A6", "F6", "C7"], 0.05, bell, 0.15, 0.5, at=0.36, buf=buf, decay=4.0)
    return _finish_effect(buf, rng, room=0.3, peak=0.75)


def fx_combo(level, rng):
    """Combo sounds 1..4: longer, higher and brighter as the combo grows."""
    runs = {
        1: (["C5", "F5"], 0.09),
        2: (["C5", "E5", "A5"], 0.075),
        3: (["E5", "G5", "C6", "E6"], 0.065),
        4: (["C5", "E5", "G5", "C6", "E6", "G6"], 0.055),
    }
    notes, step = runs[level]
    length = 0.45 + 0.2 * level
    buf = _run(notes, step, pluck, 0.55, 0.6, length=length, bright=0.45 + 0.1 * level, decay=5.0)
    last = notes[-1]
    # the top note rings on a bell, with a chord bloom for the biggest combos
    add(buf, bell(note_hz(last), length - step * len(notes), decay=2.5), step * len(notes), 0.45)
    if level >= 3:
        for nm in (["C6", "E6", "G6"] if level == 4 else ["G5", "C6"]):
            add(buf, bell(note_hz(nm) * 2, 0.5, decay=4.5), step * len(notes) + 0.05, 0.12)
    if level == 4:
        # a scatter of tiny high pings as a sparkle on top
        for k in range(8):
            at = 0.3 + 0.08 * k + rng.uniform(0, 0.04)
            nm = ("C7", "E7", "G7", "C8")[int(rng.integers(0, 4))]
            add(buf, bell(note_hz(nm), 0.3, decay=7.0), at, 0.05)
    return _finish_effect(buf, rng, room=0.22, peak=0.55 + 0.06 * level)


def fx_fail(rng):
    length = 1.6
    buf = np.zeros(int(length * RATE))
    for i, (nm, at) in enumerate((("A4", 0.0), ("F4", 0.22), ("D4", 0.44), ("C#4", 0.7))):
        add(buf, pluck(note_hz(nm), 0.9 if i < 3 else 0.9, bright=0.15, decay=2.6), at, 0.5)
    for nm in ("D3", "A3"):
        add(buf, pad_tone(note_hz(nm), 0.6, attack=0.2, release=0.6), 0.7, 0.25)
    return _finish_effect(lowpass(buf, 2500), rng, room=0.3, peak=0.6)


def fx_win(rng):
    length = 1.9
    buf = _run(["C5", "E5", "G5"], 0.1, pluck, 0.5, 0.5, length=length, bright=0.5, decay=5.0)
    for nm in ("C5", "E5", "G5", "C6"):
        add(buf, pad_tone(note_hz(nm), 0.9, attack=0.05, release=0.7), 0.32, 0.22)
        add(buf, pluck(note_hz(nm), 1.2, bright=0.4, decay=2.2), 0.32, 0.3)
    buf = _run(["G6", "C7", "E7", "G7"], 0.07, bell, 0.12, 0.5, at=0.45, buf=buf, decay=4.0)
    return _finish_effect(buf, rng, room=0.3, peak=0.75)


EFFECTS = {
    "so-button": fx_button, "so-change": fx_change, "so-clear": fx_clear,
    "so-combo-1": lambda r: fx_combo(1, r), "so-combo-2": lambda r: fx_combo(2, r),
    "so-combo-3": lambda r: fx_combo(3, r), "so-combo-4": lambda r: fx_combo(4, r),
    "so-eat": fx_eat, "so-fail": fx_fail, "so-win": fx_win,
}


def write_mp3(samples, path, bitrate=96):
    """Encode mono float samples (-1..1) to an MP3 file with lame."""
    pcm = (np.clip(samples, -1, 1) * 32767).astype("<i2")
    with tempfile.TemporaryDirectory() as td:
        wav = os.path.join(td, "in.wav")
        with wave.open(wav, "wb") as w:
            w.setnchannels(1)
            w.setsampwidth(2)
            w.setframerate(RATE)
            w.writeframes(pcm.tobytes())
        subprocess.run(["lame", "--quiet", "--noreplaygain", "-m", "m", "-b", str(bitrate), "-q", "2",
                        wav, path], check=True)


def build_all(raw_dir):
    """Write the music loop and the ten effects into raw_dir; returns {name: seconds}."""
    out = {}
    m = music()
    write_mp3(m, os.path.join(raw_dir, "mu-common.mp3"), 112)
    out["mu-common"] = len(m) / RATE
    for i, (name, fn) in enumerate(sorted(EFFECTS.items())):
        x = fn(np.random.default_rng(100 + i))
        write_mp3(x, os.path.join(raw_dir, name + ".mp3"), 96)
        out[name] = len(x) / RATE
    return out
