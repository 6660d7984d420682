"""The flic module against flitool's own reading, and its writing read back."""

import struct
from pathlib import Path

import pytest

import flic
from conftest import (SOURCES, Trickle, flitool, flitool_fault, flitool_frames, opened,
                      real_file)


def read_pass(kind, path):
    with opened(kind, path) as f:
        facts = (f.width, f.height, f.frame_count, f.delay_ms, f.aspect, f.header)
        return facts, list(f)


def assert_equal_to_flitool(frames, reference, width, height):
    """Frame i is flitool's picture i; flitool's one picture more is the ring record's."""
    assert len(reference) - len(frames) in (0, 1), (len(frames), len(reference))
    previous = None
    for index, frame in enumerate(frames):
        pixels, palette = reference[index]
        assert frame.number == index
        assert (frame.width, frame.height) == (width, height)
        assert frame.pixels == pixels, "frame %d's pictures differ" % index
        assert frame.palette == palette, "frame %d's palettes differ" % index
        if previous is not None:
            assert frame.palette_changed == (frame.palette != previous.palette), index
        previous = frame


def header_speed_ms(header):
    """The header's speed in milliseconds: FLI's in 1/70 s, FLC's in ms."""
    magic, speed_field = struct.unpack_from("<H", header, 4)[0], header[16:20]
    if magic == 0xAF11:
        return struct.unpack("<H", speed_field[:2])[0] * 1000 / 70
    return struct.unpack("<I", speed_field)[0]


def assert_delays(frames, speed_ms):
    """Each delay is the running sum's rounded end less the previous end."""
    ends = [round((index + 1) * speed_ms) for index in range(len(frames))]
    assert [frame.delay_ms for frame in frames] == [
        end - previous for end, previous in zip(ends, [0] + ends[:-1])]


REAL_FILES = [
    # file, width, height, frames, aspect
    ("real/a.fli", 320, 200, 384, (5, 6)),
    ("flc/2422.flc", 320, 200, 27, (5, 6)),
    ("flc/hopper.fli", 128, 128, 1, (1, 1)),
]


@pytest.mark.parametrize("kind", SOURCES)
@pytest.mark.parametrize("name,width,height,count,aspect", REAL_FILES)
def test_real_files_read_as_flitool_reads_them(name, width, height, count, aspect, kind,
                                               session_dir):
    path = real_file(name)
    (f_width, f_height, frame_count, delay_ms, f_aspect, header), frames = read_pass(kind, path)
    assert header == path.read_bytes()[:128]
    assert (f_width, f_height, frame_count, f_aspect) == (width, height, count, aspect)
    assert delay_ms == round(header_speed_ms(header))
    assert len(frames) == count
    assert_equal_to_flitool(frames, flitool_frames(path, session_dir), width, height)
    assert_delays(frames, header_speed_ms(header))


def make_pictures(directory, width, height, count):
    """Indexed PNGs: moving bands over a ramp, a palette changing at frame 2, an unchanged
    frame, and the last equal to the first so that the file loops back to it."""
    from PIL import Image

    directory.mkdir()
    pictures = []
    for index in range(count - 1):
        pixels = bytearray((x // 8 * 7 + y // 4 * 3) % 256 for y in range(height) for x in range(width))
        moved = min(index, 3)  # frames 3 and 4 are the same picture
        for y in range(moved * 3, min(height, moved * 3 + 5)):
            pixels[y * width:(y + 1) * width] = bytes([200 + moved]) * width
        shift = 0 if index < 2 else 40
        palette = bytes((i * (c + 1) + shift) % 256 for i in range(256) for c in range(3))
        pictures.append((bytes(pixels), palette))
    pictures.append(pictures[0])
    for index, (pixels, palette) in enumerate(pictures):
        image = Image.frombytes("P", (width, height), pixels)
        image.putpalette(palette)
        image.save(directory / ("p%02d.png" % index))
    return pictures


@pytest.mark.parametrize("kind", SOURCES)
@pytest.mark.parametrize("out,width,height", [("made.fli", 320, 200), ("made.flc", 37, 23)])
def test_made_files_read_as_flitool_reads_them(out, width, height, kind, tmp_path):
    pictures = make_pictures(tmp_path / "in", width, height, 6)
    path = tmp_path / out
    result = flitool("make", path, tmp_path / "in")
    assert result.returncode == 0, result.stderr
    _, frames = read_pass(kind, path)
    reference = flitool_frames(path, tmp_path)
    # The last picture equals the first: it is the ring record, not a frame.
    assert len(frames) == len(pictures) - 1
    assert_equal_to_flitool(frames, reference, width, height)
    assert [frame.pixels for frame in frames] == [pixels for pixels, _ in pictures[:-1]]
    if out.endswith(".flc"):
        assert [frame.palette for frame in frames] == [palette for _, palette in pictures[:-1]]


@pytest.fixture
def made_flc(tmp_path):
    pictures = make_pictures(tmp_path / "in", 40, 30, 6)
    path = tmp_path / "made.flc"
    result = flitool("make", path, tmp_path / "in")
    assert result.returncode == 0, result.stderr
    return path, pictures


def test_a_second_pass_starts_from_the_ring_record(made_flc, session_dir):
    path, _ = made_flc
    reference = flitool_frames(path, session_dir)
    for kind in ("path", "bytes", "file"):
        with opened(kind, path) as f:
            first = list(f)
            second = list(f)
        # flitool's last picture is the one the ring record leaves, frame 0 of later passes.
        assert (second[0].pixels, second[0].palette) == reference[-1]
        assert [frame.pixels for frame in second] == [frame.pixels for frame in first]
        assert second[0].changed == (0, 0, 40, 30)


def test_a_stream_that_cannot_seek_reads_one_pass(made_flc):
    path, pictures = made_flc
    with opened("stream", path) as f:
        assert [frame.pixels for frame in f] == [pixels for pixels, _ in pictures[:-1]]
        with pytest.raises(flic.FlicError) as error:
            f.rewind()
        assert error.value.status == -5


def test_seek_gives_the_frame_whole(made_flc):
    path, pictures = made_flc
    with flic.open(path) as f:
        f.seek(3)
        frame = f.read_frame()
        assert (frame.number, frame.pixels) == (3, pictures[3][0])
        assert frame.changed == (0, 0, 40, 30)
        with pytest.raises(flic.FlicError) as error:
            f.seek(5)
        assert error.value.status == -4


def test_frames_as_images_and_arrays(made_flc):
    numpy = pytest.importorskip("numpy")
    path, pictures = made_flc
    with flic.open(path) as f:
        frame = next(iter(f))
    image = frame.to_image()
    assert (image.mode, image.size) == ("P", (40, 30))
    assert image.tobytes() == pictures[0][0]
    assert bytes(image.getpalette()) == pictures[0][1]
    array = frame.to_array()
    assert (array.shape, array.dtype) == ((30, 40), numpy.uint8)
    assert array[4, 9] == pictures[0][0][4 * 40 + 9]
    array[0, 0] = 1  # a copy of its own
    assert frame.pixels == pictures[0][0]


@pytest.mark.parametrize("kind", SOURCES)
@pytest.mark.parametrize("cut", [60, 0.6])
@pytest.mark.parametrize("out,width,height", [("made.fli", 320, 200), ("made.flc", 40, 30)])
def test_a_cut_file_raises_flitools_words(tmp_path, kind, cut, out, width, height):
    make_pictures(tmp_path / "in", width, height, 6)
    result = flitool("make", tmp_path / out, tmp_path / "in")
    assert result.returncode == 0, result.stderr
    data = (tmp_path / out).read_bytes()
    cut_path = tmp_path / ("cut" + out[-4:])
    cut_path.write_bytes(data[:cut if isinstance(cut, int) else int(len(data) * cut)])
    words = flitool_fault(cut_path)
    with pytest.raises(flic.FlicError) as error:
        with opened(kind, cut_path) as f:
            list(f)
    assert str(error.value) == words
    assert error.value.status == -2


def test_a_missing_file_gives_the_systems_reason(tmp_path):
    with pytest.raises(flic.FlicError) as error:
        flic.open(tmp_path / "none.flc")
    assert error.value.status == -1
    assert "No such file or directory" in str(error.value)


def test_a_failing_stream_raises_with_its_cause(made_flc):
    path, _ = made_flc

    class Failing(Trickle):
        def readinto(self, buffer):
            if self.position > 200:
                raise OSError("the disk went away")
            return super().readinto(buffer)

    with pytest.raises(flic.FlicError) as error:
        with flic.open(Failing(path.read_bytes())) as f:
            list(f)
    assert error.value.status == -1
    assert isinstance(error.value.__cause__, OSError)


def parse_header(data):
    """The fields a reader of the format takes from the first 128 bytes."""
    size, magic, frames, width, height, depth = struct.unpack_from("<IHHHHH", data)
    return {"size": size, "magic": magic, "frames": frames, "width": width, "height": height,
            "depth": depth, "speed": data[16:20]}


@pytest.mark.parametrize("as_tuples", [False, True])
def test_written_flc_reads_back_exact(tmp_path, as_tuples, session_dir):
    from PIL import Image

    pictures = make_pictures(tmp_path / "in", 50, 17, 5)[:-1]
    if as_tuples:
        frames = [(pixels, palette, 50, 17) for pixels, palette in pictures]
    else:
        frames = []
        for pixels, palette in pictures:
            image = Image.frombytes("P", (50, 17), pixels)
            image.putpalette(palette)
            frames.append(image)
    path = tmp_path / "written.flc"
    flic.write(path, frames, delay_ms=40)
    data = path.read_bytes()
    header = parse_header(data)
    assert header == {"size": len(data), "magic": 0xAF12, "frames": 4, "width": 50,
                      "height": 17, "depth": 8, "speed": struct.pack("<I", 40)}
    reference = flitool_frames(path, session_dir)
    assert reference[:4] == pictures
    with flic.open(data) as f:
        assert [(frame.pixels, frame.palette) for frame in f] == pictures


def test_written_fli_keeps_six_bits_of_each_colour(tmp_path):
    pictures = make_pictures(tmp_path / "in", 320, 200, 3)[:-1]
    path = tmp_path / "written.fli"
    flic.write(str(path), [(p, c, 320, 200) for p, c in pictures], delay_ms=100, variant="fli")
    header = parse_header(path.read_bytes())
    assert (header["magic"], header["frames"], header["speed"][:2]) == (
        0xAF11, 2, struct.pack("<H", 7))
    reference = flitool_frames(path, tmp_path)
    with flic.open(path) as f:
        frames = list(f)
    assert [frame.pixels for frame in frames] == [pixels for pixels, _ in pictures]
    assert [(frame.pixels, frame.palette) for frame in frames] == reference[:2]
    for frame, (_, palette) in zip(frames, pictures):
        # An 8-bit value through 6 bits differs from it by less than 4.
        assert all(abs(a - b) < 4 for a, b in zip(frame.palette, palette))


def test_writing_refuses_what_it_cannot_write(tmp_path):
    from PIL import Image

    path = tmp_path / "out.fli"
    with pytest.raises(flic.FlicError):
        flic.write(path, [(bytes(64 * 64), bytes(768), 64, 64)], 50, variant="fli")
    assert not path.exists()
    with pytest.raises(ValueError, match="mode P"):
        flic.write(path, [Image.new("RGB", (320, 200))], 50)
    with pytest.raises(ValueError, match="768"):
        flic.write(path, [(bytes(4), bytes(30), 2, 2)], 50)
    with pytest.raises(ValueError, match="first"):
        flic.write(path, [(bytes(4), bytes(768), 2, 2), (bytes(6), bytes(768), 3, 2)], 50)
    assert not path.exists()
    assert list(Path(tmp_path).iterdir()) == []


def test_a_file_is_read_from_where_it_stands(made_flc, tmp_path):
    path, pictures = made_flc
    inside = tmp_path / "inside.bin"
    inside.write_bytes(b"an archive's own bytes" + path.read_bytes())
    with open(inside, "rb") as file:
        file.seek(len(b"an archive's own bytes"))
        with flic.open(file) as f:
            first = [frame.pixels for frame in f]
            f.seek(2)  # back to frame 2 through the file's own seek
            assert f.read_frame().pixels == pictures[2][0]
            second = [frame.pixels for frame in f]
    assert first == second == [pixels for pixels, _ in pictures[:-1]]


def test_threads_each_reading_their_own_file_at_once(made_flc):
    from concurrent.futures import ThreadPoolExecutor

    path, pictures = made_flc
    expected = [pixels for pixels, _ in pictures[:-1]]

    def read(kind):
        # Several passes each, so that the threads overlap in the library's calls.
        with opened(kind, path) as f:
            return [[frame.pixels for frame in f] for _ in range(1 if kind == "stream" else 20)]

    with ThreadPoolExecutor(4) as pool:
        results = list(pool.map(read, SOURCES * 2))
    assert all(passes == [expected] * len(passes) for passes in results)
