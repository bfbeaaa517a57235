#!/usr/bin/env python3
"""Writes the hand-made seeds of the fuzz corpus (libFuzzer adds its own finds beside them)."""
import os
import random
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def save(points=0, flags=0, opens=0, ratio=5, cells=b"", count=None, magic=b"mox_save", version=0):
    n = len(cells) if count is None else count
    return magic + struct.pack("<HqiiIq", version, points, flags, opens, ratio & 0xFFFFFFFF, n) + cells


def write(harness, name, data):
    folder = os.path.join(HERE, "corpus", harness)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "seed-" + name), "wb") as f:
        f.write(data)


def main():
    rnd = random.Random(5)
    field = bytes(rnd.choice([0x10, 0x10, 0x10, 0x11, 0x00, 0x20, 0x21]) for _ in range(300))
    games = {
        "empty": b"",
        "short": b"mox_s",
        "magic-case": save().replace(b"mox_save", b"MOX_save"),
        "version-1": save(version=1),
        "header-only": save(),
        "one-cell": save(cells=b"\x11"),
        "field": save(points=77, flags=3, opens=40, cells=field),
        "cut-in-cells": save(cells=field)[:-7],
        "cut-in-header": save(cells=field)[:25],
        "negative-count": save(count=-1),
        "count-at-limit": save(count=2**31),
        "count-beyond-limit": save(count=2**31 + 1),
        "trailing-bytes": save(cells=b"\x10" * 9) + b"junk",
        "points-near-max": save(points=2**63 - 3, ratio=3, cells=b"\x10" * 40),
        "ratio-zero": save(ratio=0, cells=b"\x10" * 5),
        "ratio-negative": save(ratio=-5, cells=b"\x10"),
        "ratio-one": save(ratio=1, cells=b"\x11" * 13),
        "odd-bytes": save(cells=bytes(range(256))),
        "counters-at-ends": save(flags=2**31 - 1, opens=-(2**31), cells=b"\x20\x10"),
    }
    for name, data in games.items():
        write("load_game", name, data)

    scores = {
        "empty": b"",
        "three": b"\x01\x02\x03",
        "seven": b"\xff" * 7,
        "exact": struct.pack("<q", 1234),
        "negative": struct.pack("<q", -5),
        "max": struct.pack("<q", 2**63 - 1),
        "twelve": struct.pack("<q", 99) + b"tail",
    }
    for name, data in scores.items():
        write("load_hscore", name, data)

    # Ops: tick (4 bytes), ratio, then (op, mode, coordinate bytes ...) steps.
    def ops(tick, ratio, steps):
        return struct.pack("<IB", tick, ratio) + b"".join(bytes(s) for s in steps)

    near = lambda op, x, y: [op, 0, x & 0xFF, y & 0xFF]
    far = lambda op, i, j: [op, 224 + i, 0, j]
    write("model_ops", "first-open", ops(1, 4, [near(0, 0, 0)]))
    write("model_ops", "flag-then-open", ops(2, 2, [near(3, 1, 1), near(0, 0, 0), near(3, 1, 1), near(0, 5, 5)]))
    write("model_ops", "ratio-one", ops(3, 0, [near(0, 2, 2), near(0, 4, 4), near(6, 3, 3)]))
    write("model_ops", "round-trips", ops(4, 6, [near(0, 0, 0), near(7, 0, 0) + [9, 0, 0, 0],
                                                near(15, 0, 0), near(31, 0, 0), near(0, 7, 7)]))
    write("model_ops", "restart", ops(5, 3, [near(0, 0, 0), near(23, 0, 0) + [1, 0, 0, 0, 2],
                                            near(0, 1, 1), near(7, 0, 0) + [8, 0, 0, 0]]))
    write("model_ops", "ends", ops(6, 5, [far(0, 0, 15), far(3, 8, 4), far(6, 4, 8), far(5, 13, 8),
                                         far(0, 11, 11), far(3, 15, 0), near(0, 0, 0)]))
    write("model_ops", "medium", ops(7, 6, [[0, 200, 50, 0, 60, 0], [6, 200, 0x30, 0xff, 0x10, 0]]))
    steps = []
    for _ in range(200):
        steps.append(near(rnd.randrange(8), rnd.randrange(-20, 21), rnd.randrange(-20, 21)))
    write("model_ops", "random-play", ops(8, 6, steps))


if __name__ == "__main__":
    main()
