#!/usr/bin/env python3
"""Converts an FLI or FLC animation to an animated GIF with Pillow.

    to_gif.py ANIMATION OUT.gif

Each frame keeps its palette and its delay (GIF holds delays in 1/100 s).
"""

import sys

import flic


def main(argv):
    if len(argv) != 3:
        print("usage: to_gif.py ANIMATION OUT.gif", file=sys.stderr)
        return 2
    source, target = argv[1], argv[2]
    try:
        with flic.open(source) as animation:
            frames = list(animation)
    except flic.FlicError as error:
        print("to_gif.py: %s: %s" % (source, error), file=sys.stderr)
        return 1
    if not frames:
        print("to_gif.py: %s: no frames" % source, file=sys.stderr)
        return 1
    images = [frame.to_image() for frame in frames]
    images[0].save(target, save_all=True, append_images=images[1:],
                   duration=[frame.delay_ms for frame in frames], loop=0)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
