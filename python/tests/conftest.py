"""What the module's tests share: flitool (the reference reading), the test data, sources."""

import builtins
import contextlib
import io
import os
import shutil
import subprocess
import sys
from pathlib import Path

import pytest

# The module from this source tree, over the library FLIC_LIBRARY names.
sys.path.insert(0, str(Path(__file__).resolve().parent.parent))

import flic  # noqa: E402

SOURCE_DIR = Path(__file__).resolve().parents[2]


def flitool_path():
    path = os.environ.get("FLITOOL") or shutil.which("flitool")
    if not path:
        pytest.fail("set FLITOOL to the flitool program (the tests compare with its frames)")
    return path


def real_file(relative):
    # The variable when set as the tests run, else the build's folder.
    root = os.environ.get("FLI_TESTDATA_DIR") or os.environ.get("FLI_TESTDATA_DEFAULT")
    if not root or not Path(root, relative).is_file():
        pytest.skip("test data %s absent (FLI_TESTDATA_DIR)" % relative)
    return Path(root, relative)


def flitool(*args):
    return subprocess.run([flitool_path(), *map(str, args)], capture_output=True, text=True)


def read_png(path):
    """(pixels, palette) of an indexed PNG; the palette padded to 768 bytes."""
    from PIL import Image

    # Only as PNG: Pillow never reads an FLI or FLC file here.
    with Image.open(path, formats=["PNG"]) as image:
        assert image.mode == "P", "%s is %s, not indexed" % (path, image.mode)
        palette = bytes(image.getpalette())
        return image.tobytes(), palette + bytes(768 - len(palette))


_frames_cache = {}


def flitool_frames(path, workdir):
    """The pictures `flitool frames` writes for each record of the first pass, in order."""
    key = (str(path), Path(path).stat().st_mtime_ns)
    if key not in _frames_cache:
        out = Path(workdir) / ("frames-%d" % len(_frames_cache))
        result = flitool("frames", path, out)
        assert result.returncode == 0, result.stderr
        _frames_cache[key] = [read_png(png) for png in sorted(out.glob("frame_*.png"))]
        shutil.rmtree(out)
    return _frames_cache[key]


def flitool_fault(path):
    """The words after 'flitool: FILE: ' of flitool check's line for a faulty file."""
    result = flitool("check", path)
    assert result.returncode != 0, "flitool finds no fault in %s" % path
    prefix = "flitool: %s: " % path
    lines = [line for line in result.stderr.splitlines() if line.startswith(prefix)]
    assert len(lines) == 1, result.stderr
    return lines[0][len(prefix):]


class Trickle(io.RawIOBase):
    """A stream that gives at most 7 bytes a call and cannot seek."""

    def __init__(self, data):
        self.data = data
        self.position = 0

    def readable(self):
        return True

    def seekable(self):
        return False

    def readinto(self, buffer):
        count = min(len(buffer), 7, len(self.data) - self.position)
        buffer[:count] = self.data[self.position:self.position + count]
        self.position += count
        return count


SOURCES = ["path", "bytes", "file", "stream"]


@contextlib.contextmanager
def opened(kind, path):
    """flic.open over `path` given as a path, bytes, an open binary file or a trickling stream."""
    with contextlib.ExitStack() as stack:
        if kind == "path":
            source = str(path)
        elif kind == "bytes":
            source = Path(path).read_bytes()
        elif kind == "file":
            source = stack.enter_context(builtins.open(path, "rb"))
        else:
            source = Trickle(Path(path).read_bytes())
        yield stack.enter_context(flic.open(source))


@pytest.fixture(scope="session")
def session_dir(tmp_path_factory):
    return tmp_path_factory.mktemp("flitool")
