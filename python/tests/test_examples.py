"""The examples of examples/: the C program's facts and picture, the Python GIF converter."""

import os
import subprocess
import sys

import pytest

from conftest import SOURCE_DIR, flitool_frames

import flic


@pytest.fixture
def distinct_flc(tmp_path):
    """A 24x10 FLC of four different pictures, each with its own palette, 30 ms a frame."""
    pictures = []
    for index in range(4):
        pixels = bytes((x + y * 24 + index * 9) % 256 for y in range(10) for x in range(24))
        palette = bytes((i * 3 + c * 50 + index * 17) % 256 for i in range(256) for c in range(3))
        pictures.append((pixels, palette, 24, 10))
    path = tmp_path / "distinct.flc"
    flic.write(path, pictures, delay_ms=30)
    return path


def rgb(pixels, palette):
    return b"".join(palette[3 * index:3 * index + 3] for index in pixels)


def test_the_c_example_prints_the_facts_and_writes_frame_n(distinct_flc, tmp_path):
    program = os.environ.get("FLIC_EXAMPLE_INFO")
    if not program:
        pytest.fail("set FLIC_EXAMPLE_INFO to the built examples/flic_info")
    ppm = tmp_path / "frame.ppm"
    result = subprocess.run([program, str(distinct_flc), "2", str(ppm)], capture_output=True,
                            text=True)
    assert result.returncode == 0, result.stderr
    assert result.stdout.splitlines() == [
        "variant FLC", "size    24x10", "frames  4", "delay   30 ms", "aspect  1:1",
        "pass    4 frames, 120 ms"]
    # A PPM read as its format says: "P6", width, height, 255, then red, green, blue a pixel.
    data = ppm.read_bytes()
    assert data.startswith(b"P6\n24 10\n255\n")
    pixels, palette = flitool_frames(distinct_flc, tmp_path)[2]
    assert data[len(b"P6\n24 10\n255\n"):] == rgb(pixels, palette)

    result = subprocess.run([program, str(tmp_path / "none.flc")], capture_output=True, text=True)
    assert result.returncode == 1
    assert "No such file or directory" in result.stderr


def test_the_python_example_converts_to_gif(distinct_flc, tmp_path):
    from PIL import Image

    gif = tmp_path / "out.gif"
    env = dict(os.environ, PYTHONPATH=str(SOURCE_DIR / "python"))
    result = subprocess.run([sys.executable, str(SOURCE_DIR / "examples" / "to_gif.py"),
                             str(distinct_flc), str(gif)], capture_output=True, text=True, env=env)
    assert result.returncode == 0, result.stderr
    reference = flitool_frames(distinct_flc, tmp_path)[:4]
    with Image.open(gif, formats=["GIF"]) as image:
        assert image.n_frames == 4
        for index, (pixels, palette) in enumerate(reference):
            image.seek(index)
            assert image.info["duration"] == 30
            assert image.convert("RGB").tobytes() == rgb(pixels, palette), index

    result = subprocess.run([sys.executable, str(SOURCE_DIR / "examples" / "to_gif.py"),
                             str(tmp_path / "none.flc"), str(gif)], capture_output=True,
                            text=True, env=env)
    assert result.returncode == 1
    assert result.stderr.startswith("to_gif.py: %s: " % (tmp_path / "none.flc"))
