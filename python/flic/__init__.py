"""Read and write FLI and FLC animations through libflic.

    with flic.open("intro.flc") as f:          # a path, bytes, or a binary file
        print(f.width, f.height, f.frame_count, f.delay_ms, f.aspect)
        for frame in f:                          # one pass, the ring record aside
            image = frame.to_image()             # Pillow, mode "P"
            array = frame.to_array()             # numpy, (height, width) uint8

    flic.write("out.flc", images, delay_ms=71)   # Pillow "P" images or
                                                 # (pixels, palette, width, height)

Faults raise FlicError, whose message is flitool's words for them.
The module is plain ctypes over libflic.so.0: it loads the library from
FLIC_LIBRARY when that is set, else from the path recorded when it was
installed, else by its soname.
"""

import ctypes
import os

__all__ = ["FlicError", "Flic", "Frame", "open", "write", "library_version",
           "FLI", "FLC"]

_OK, _END = 0, 1
_ERR_IO, _ERR_FORMAT, _ERR_MEMORY, _ERR_ARGUMENT, _ERR_UNSUPPORTED = -1, -2, -3, -4, -5
FLI, FLC = 1, 2
_SONAME = "libflic.so.0"


def _library_paths():
    env = os.environ.get("FLIC_LIBRARY")
    if env:
        # Asked for by name: no other copy may stand in for it.
        return [env]
    paths = []
    try:
        from ._library import PATH  # written by the install
    except ImportError:
        PATH = None
    if PATH and os.path.exists(PATH):
        paths.append(PATH)
    paths.append(_SONAME)
    return paths


def _load():
    reasons = []
    for path in _library_paths():
        try:
            return ctypes.CDLL(path)
        except OSError as error:
            reasons.append(str(error))
    raise ImportError("flic: cannot load libflic: " + "; ".join(reasons))


_lib = _load()

_read_fn = ctypes.CFUNCTYPE(ctypes.c_ssize_t, ctypes.c_void_p, ctypes.c_void_p, ctypes.c_size_t)
_seek_fn = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_uint64)


class _Io(ctypes.Structure):
    _fields_ = [("read", _read_fn), ("seek", _seek_fn)]


class _Info(ctypes.Structure):
    _fields_ = [
        ("width", ctypes.c_uint32), ("height", ctypes.c_uint32), ("frames", ctypes.c_uint32),
        ("magic", ctypes.c_uint16), ("delay_ms", ctypes.c_uint32),
        ("aspect_x", ctypes.c_uint32), ("aspect_y", ctypes.c_uint32),
        ("header", ctypes.c_uint8 * 128),
    ]


class _Frame(ctypes.Structure):
    _fields_ = [
        ("number", ctypes.c_uint32), ("pixels", ctypes.POINTER(ctypes.c_uint8)),
        ("stride", ctypes.c_size_t), ("palette", ctypes.POINTER(ctypes.c_uint8)),
        ("palette_changed", ctypes.c_int), ("delay_ms", ctypes.c_uint32),
        ("changed_x", ctypes.c_uint32), ("changed_y", ctypes.c_uint32),
        ("changed_width", ctypes.c_uint32), ("changed_height", ctypes.c_uint32),
    ]


def _declare(name, restype, *argtypes):
    function = getattr(_lib, name)
    function.restype = restype
    function.argtypes = list(argtypes)
    return function


_handle = ctypes.c_void_p
_version_string = _declare("flic_version_string", ctypes.c_char_p)
_open = _declare("flic_open", ctypes.c_int, ctypes.c_char_p, ctypes.POINTER(_handle))
_open_memory = _declare("flic_open_memory", ctypes.c_int, ctypes.c_void_p, ctypes.c_size_t,
                        ctypes.POINTER(_handle))
_open_io = _declare("flic_open_io", ctypes.c_int, ctypes.POINTER(_Io), ctypes.c_void_p,
                    ctypes.POINTER(_handle))
_get_info = _declare("flic_get_info", ctypes.c_int, _handle, ctypes.POINTER(_Info))
_next_frame = _declare("flic_next_frame", ctypes.c_int, _handle, ctypes.POINTER(_Frame))
_rewind = _declare("flic_rewind", ctypes.c_int, _handle)
_seek_frame = _declare("flic_seek_frame", ctypes.c_int, _handle, ctypes.c_uint32)
_error_message = _declare("flic_error_message", ctypes.c_char_p, _handle)
_close = _declare("flic_close", None, _handle)
_writer_open = _declare("flic_writer_open", ctypes.c_int, ctypes.c_char_p, ctypes.c_int,
                        ctypes.c_uint32, ctypes.c_uint32, ctypes.c_uint32, ctypes.POINTER(_handle))
_writer_add = _declare("flic_writer_add", ctypes.c_int, _handle, ctypes.c_char_p, ctypes.c_size_t,
                       ctypes.c_char_p)
_writer_finish = _declare("flic_writer_finish", ctypes.c_int, _handle)
_writer_error_message = _declare("flic_writer_error_message", ctypes.c_char_p, _handle)
_writer_close = _declare("flic_writer_close", None, _handle)


def _text(raw):
    return (raw or b"").decode("utf-8", "replace")


def library_version():
    """The version of the libflic that was loaded."""
    return _text(_version_string())


class FlicError(Exception):
    """A fault in a file, or a call the library refused; str() gives flitool's words.

    `status` is the library's status: FLIC_ERR_IO (-1), FLIC_ERR_FORMAT (-2),
    FLIC_ERR_MEMORY (-3), FLIC_ERR_ARGUMENT (-4) or FLIC_ERR_UNSUPPORTED (-5).
    """

    def __init__(self, message, status=_ERR_FORMAT):
        super().__init__(message)
        self.status = status


class Frame:
    """One frame: its own copy of the picture, so it outlives the next read."""

    __slots__ = ("number", "width", "height", "pixels", "palette", "palette_changed",
                 "delay_ms", "changed")

    def __init__(self, raw, width, height):
        self.number = raw.number
        self.width = width
        self.height = height
        stride = raw.stride
        base = ctypes.addressof(raw.pixels.contents)
        if stride == width:
            self.pixels = ctypes.string_at(base, width * height)
        else:
            self.pixels = b"".join(ctypes.string_at(base + row * stride, width)
                                   for row in range(height))
        self.palette = ctypes.string_at(ctypes.addressof(raw.palette.contents), 768)
        self.palette_changed = bool(raw.palette_changed)
        self.delay_ms = raw.delay_ms
        self.changed = (raw.changed_x, raw.changed_y, raw.changed_width, raw.changed_height)

    def to_image(self):
        """The frame as a Pillow image in mode "P" with its palette."""
        from PIL import Image

        image = Image.frombytes("P", (self.width, self.height), self.pixels)
        image.putpalette(self.palette)
        return image

    def to_array(self):
        """The frame's colour indices as a numpy array (height, width) of uint8."""
        import numpy

        return numpy.frombuffer(self.pixels, dtype=numpy.uint8).reshape(
            self.height, self.width).copy()

    def __repr__(self):
        return "<flic.Frame %d %dx%d, %d ms>" % (self.number, self.width, self.height,
                                                 self.delay_ms)


class _Stream:
    """A binary file read through the library's callbacks."""

    def __init__(self, file):
        self.file = file
        self.error = None
        seekable = getattr(file, "seekable", None)
        self.start = file.tell() if seekable is not None and seekable() else None
        # The callback objects live as long as the handle: the library calls them.
        self.read = _read_fn(self._read)
        self.seek = _seek_fn(self._seek) if self.start is not None else _seek_fn()
        self.io = _Io(self.read, self.seek)

    def _read(self, user, buffer, size):
        try:
            data = self.file.read(size)
            if data is None:  # a non-blocking file with nothing yet
                data = b""
            if not isinstance(data, (bytes, bytearray)):
                raise TypeError("the file gives %s, not bytes: open it in binary mode"
                                % type(data).__name__)
            count = min(len(data), size)
            ctypes.memmove(buffer, bytes(data[:count]), count)
            return count
        except Exception as error:  # the library cannot take an exception
            self.error = error
            return -1

    def _seek(self, user, offset):
        try:
            self.file.seek(self.start + offset)
            return 0
        except Exception as error:
            self.error = error
            return -1


class Flic:
    """An open FLI or FLC file. Use flic.open()."""

    def __init__(self, source):
        self._handle = _handle()
        self._keep = None
        self._stream = None
        self._started = False
        if isinstance(source, (str, os.PathLike)):
            status = _open(os.fsencode(source), ctypes.byref(self._handle))
        elif isinstance(source, (bytes, bytearray, memoryview)):
            # The library keeps a pointer into the data until close.
            self._keep = ctypes.create_string_buffer(bytes(source), len(source)) if source else None
            status = _open_memory(self._keep, len(source), ctypes.byref(self._handle))
        elif hasattr(source, "read"):
            self._stream = _Stream(source)
            status = _open_io(ctypes.byref(self._stream.io), None, ctypes.byref(self._handle))
        else:
            raise TypeError("flic.open takes a path, bytes or a binary file, not %s"
                            % type(source).__name__)
        if not self._handle:
            raise FlicError(_text(_error_message(None)), _ERR_MEMORY)
        info = _Info()
        try:
            self._check(status)
            self._check(_get_info(self._handle, ctypes.byref(info)))
        except BaseException:
            self.close()
            raise
        self.width = info.width
        self.height = info.height
        self.frame_count = info.frames
        self.magic = info.magic
        self.variant = "fli" if info.magic == 0xAF11 else "flc"
        self.delay_ms = info.delay_ms
        self.aspect = (info.aspect_x, info.aspect_y)
        self.header = bytes(info.header)

    def _check(self, status):
        if status in (_OK, _END):
            return status
        message = _text(_error_message(self._handle))
        error = FlicError(message, status)
        if self._stream is not None and self._stream.error is not None:
            cause, self._stream.error = self._stream.error, None
            raise error from cause
        raise error

    def _live(self):
        if not self._handle:
            raise ValueError("the file is closed")
        return self._handle

    def read_frame(self):
        """The next frame of the pass, or None after its last."""
        raw = _Frame()
        status = self._check(_next_frame(self._live(), ctypes.byref(raw)))
        self._started = True
        if status == _END:
            return None
        return Frame(raw, self.width, self.height)

    def rewind(self):
        """Starts the pass over: frame 0 comes next, as a loop shows it."""
        self._check(_rewind(self._live()))
        self._started = False

    def seek(self, frame):
        """Makes frame `frame` (whole) the next one read."""
        self._check(_seek_frame(self._live(), frame))
        self._started = True

    def __iter__(self):
        # A second loop is a second pass.
        if self._started:
            self.rewind()
        while True:
            frame = self.read_frame()
            if frame is None:
                return
            yield frame

    def close(self):
        if self._handle:
            _close(self._handle)
            self._handle = _handle()
        self._keep = None
        self._stream = None

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False

    def __del__(self):
        # At the interpreter's exit the module's globals may be gone already.
        if _close is not None and getattr(self, "_handle", None):
            self.close()

    def __repr__(self):
        return "<flic.Flic %s %dx%d, %d frames>" % (self.variant.upper(), self.width,
                                                    self.height, self.frame_count)


def open(source):  # noqa: A001 - the module's reading entry, as io.open is
    """Opens an FLI or FLC file: a path, bytes, or a binary file (read from where it stands)."""
    return Flic(source)


def _frame_parts(frame, index):
    """(pixels, palette, width, height) of a Pillow "P" image or such a tuple."""
    if hasattr(frame, "mode") and hasattr(frame, "getpalette"):
        if frame.mode != "P":
            raise ValueError("frame %d: a Pillow image in mode P is needed, not %s"
                             % (index, frame.mode))
        width, height = frame.size
        palette = bytes(frame.getpalette() or b"")
        return frame.tobytes(), palette + bytes(768 - len(palette)), width, height
    try:
        pixels, palette, width, height = frame
    except (TypeError, ValueError):
        raise TypeError("frame %d: a Pillow image in mode P or (pixels, palette, width, height)"
                        % index) from None
    pixels = pixels.tobytes() if hasattr(pixels, "tobytes") else bytes(pixels)
    palette = palette.tobytes() if hasattr(palette, "tobytes") else bytes(palette)
    if len(palette) != 768:
        raise ValueError("frame %d: the palette holds %d bytes, not 768 (256 x red, green, blue)"
                         % (index, len(palette)))
    if width <= 0 or height <= 0 or len(pixels) != width * height:
        raise ValueError("frame %d: %d pixels for %dx%d" % (index, len(pixels), width, height))
    return pixels, palette, width, height


def write(path, frames, delay_ms, variant="flc"):
    """Writes `frames` as an FLI or FLC file at `path`, which takes its name only when complete.

    frames: Pillow images in mode "P", or (pixels, palette, width, height) tuples with
    width x height colour indices and 768 palette bytes (red, green, blue, 0-255), all one size.
    variant "fli" needs 320x200 pictures and keeps 6 bits of each colour; its speed is
    delay_ms in 1/70 s, rounded.
    """
    kinds = {"fli": FLI, "flc": FLC}
    if variant not in kinds:
        raise ValueError("variant is 'fli' or 'flc', not %r" % (variant,))
    writer = _handle()
    size = None
    try:
        for index, frame in enumerate(frames):
            pixels, palette, width, height = _frame_parts(frame, index)
            if size is None:
                size = (width, height)
                status = _writer_open(os.fsencode(path), kinds[variant], width, height,
                                      int(delay_ms), ctypes.byref(writer))
                if not writer:
                    raise FlicError(_text(_writer_error_message(None)), _ERR_MEMORY)
                _writer_check(writer, status)
            elif (width, height) != size:
                raise ValueError("frame %d is %dx%d, the first %dx%d"
                                 % (index, width, height, size[0], size[1]))
            _writer_check(writer, _writer_add(writer, pixels, width, palette))
        if size is None:
            raise ValueError("no frames to write")
        _writer_check(writer, _writer_finish(writer))
    finally:
        # Frees the writer; a file not finished is discarded.
        if writer:
            _writer_close(writer)


def _writer_check(writer, status):
    if status != _OK:
        raise FlicError(_text(_writer_error_message(writer)), status)
