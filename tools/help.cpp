/*
 * Holds flitool's usage texts as twelve constant strings, one for the program and one for each
 * command, with no code that runs. Each is a raw literal, so line breaks, indentation and quotes
 * reach the reader exactly as typed; the text starts right after the opening parenthesis and ends
 * with a newline. A namespace-scope constant is private to its source file by default, and the
 * extern declarations in help.h give these external linkage: without this include, other files
 * that use them would fail to link. The pointers refer to static storage, are ready before any
 * dynamic initialisation and are never freed.
 */
#include "help.h"

namespace flitool {

// The command list repeats in short form the synopses that open the texts below, so an option
// added or renamed has to change in both places. Rules that the --to commands share are written
// out here only; the texts of gif, frames, webp, apng, video and sheet point back with "see
// flitool --help". By the naming rule given, apng and sheet both write NAME.png, so runs of the
// two on the same inputs need different DIRs. The statuses listed are those of base/result.h,
// spelled out as numbers that do not follow a change there.
const char* const MAIN_HELP = R"HELP(usage: flitool COMMAND [OPTIONS] ARGUMENTS...
       flitool COMMAND --help
       flitool --help | --version

Looks inside FLI animations (320x200, 256 colours) and FLC animations (any
size), checks them and exports their frames: FLI files with the player's own
loader, decoders and playback loop, FLC files with a decoder of their own.
Plays them at their own speed, and makes FLI and FLC files of pictures.
Options may come before, between or after the arguments.

Commands, each with its arguments and options:
  info FILE... [--json]     the header and timing, then each frame record and
                            its chunks
  check FILE... [--passes N] [--quiet] [--time]
                            reads each file whole: one line for each file
  frames FILE OUTDIR [--force] [--frames RANGE]
                            writes the picture after each record as a PNG
  gif FILE OUT.gif [--fps N] [--scale N] [--transparent INDEX] [--once]
      [--frames RANGE]
                            writes every frame, its colours and its timing,
                            as an animated GIF
  make OUT INPUT... [--like ORIGINAL] [--variant fli|flc]
       [--fps N | --speed TICKS | --speed-ms MS]
       [--palette shared|per-frame] [--dither]
                            makes an FLI or FLC file of PNG pictures
  play FILE [--fps N] [--once] [--terminal]
       [--terminal-graphics kitty|sixel|blocks]
                            plays FILE at its own speed, with controls, in a
                            window or in the terminal
  thumbnail FILE OUT.png [--size N]
                            one picture of the animation, for file managers
  webp FILE OUT.webp [--fps N] [--scale N] [--once] [--frames RANGE]
                            every frame as a lossless animated WebP
  apng FILE OUT.png [--fps N] [--scale N] [--once] [--frames RANGE]
                            every frame as an animated PNG, exact
  video FILE OUT.mp4|OUT.webm|OUT.mkv [--crf N] [--yuv444] [--lossless]
        [--scale N] [--fps N] [--format mp4|mkv|webm] [--frames RANGE]
                            every frame as a video: H.264, VP9, or FFV1
                            (lossless)
  sheet FILE OUT.png [--columns N] [--json PATH] [--scale N] [--fps N]
        [--frames RANGE]
                            every frame in one PNG, with a JSON description
                            for sprite editors and game engines

Many files at once: frames, gif, webp, apng, video and sheet take --to DIR in
place of OUT, and then every FILE is an input, a folder searched through its
subfolders (links not followed) for files named .fli or .flc or holding an
FLI or FLC header, whatever their names (INTRO.DAT); other files are passed
over. Each goes to DIR, in its folder's place below the folder given, as
NAME.gif, NAME.webp, NAME.png (apng), NAME.mkv (or --format's), NAME.png and
NAME.json (sheet), or the folder NAME/ for frames. Names that would collide
are refused before any work. Each file is converted by a flitool of its own,
--jobs N at once (default: the machine's cores); each file's line is printed
in order, and a fault does not stop the rest. Status as for one file, the
worst of all.

  flitool gif --to gifs/ GAME/ --scale 2

'flitool COMMAND --help' explains a command; 'flitool --version' gives the
version. Every message is one line on standard error: 'flitool: FILE: WHAT'.
A FILE of - is standard input.

Exit status:
  0    done
  1    a file could not be read, or an output could not be written (a
       picture, a GIF, a WebP, an APNG, a video, a sheet, make's file or
       standard output), make could not use its input, a sheet would be too
       large, or play found no window system and no terminal
  2    a wrong command line
  255  a fault in a file's content (an animation's in the player's words,
       or a picture's or an original's for make)
)HELP";

// The speed field has a different unit in each variant, which is why the text explains both: a
// speed of 5 means 5/70 s, about 71 ms, in an FLI file but 5 ms in an FLC file. With several files
// the status is not the largest number: an unreadable file gives 1 even when another has a fault
// that would give 255. Scripts that parse --json depend on the shape changing with the argument
// count, one object for one file and an array for several.
const char* const INFO_HELP = R"HELP(usage: flitool info FILE... [--json]

Plays the first pass of each FILE, every frame record once, and prints the
file header (magic, frames, record count, width, height), the speed and the
timing that play and gif use, then one line for each frame record: its
number, file offset, size and chunk count, and each chunk's type and size. A
chunk whose decoder read other than its size field says is marked (read N).
A fault ends the listing at the record where the player stops.

An FLI file's speed counts in 1/70 s; a speed of 0 shows a frame every
refresh. In an FLC file the speed is in milliseconds, frames may give their
own delays (then their sum is shown at the end), and the aspect of its pixels
is shown; records that are not frame records (a prefix record, unknown
types) are listed by their type and size, get no number and are skipped.

  --json   one JSON object instead, for scripts; for several files, an array
           of them

Exit status: 0 when every file was read whole; 1 when a file could not be
read; else 255 when a file has a fault.

Example:
  flitool info animation.fli
  flitool info *.fli --json
)HELP";

// The sample line is consistent with an FLI speed of 5: 384 frames x 5/70 s = 27.43 s, so its two
// numbers must change together. A pass is timed by its frames, not by the ring record, which
// stands in for the first picture when playback comes round; that is also why later passes start
// at the second record. With --passes 10 a file of 384 frames and a ring record plays 385 records
// once and then 384 in each of nine passes. As with info, status 1 outranks 255.
const char* const CHECK_HELP = R"HELP(usage: flitool check FILE... [--passes N] [--quiet] [--time]

Plays each FILE with no window and no key for N passes (default 1): the
first pass plays every record, and each later pass restarts at the second
record, as the player does (in an FLC file with no ring record, at the
first). Prints one line for each file: for a good one, on standard output,

  animation.fli: ok, 384 frames, 27.43 s a pass

and for one that cannot be read or has a fault, the usual message on
standard error. It goes on past faults to the next file.

  --passes N   passes to play, at least 1
  --quiet      print only the messages of files with faults
  --time       add the records and chunks decoded, the seconds taken and the
               records a second to each good file's line

Exit status: 0 when every file played whole; 1 when a file could not be
read; else 255 when a file has a fault.

Example:
  flitool check *.fli *.flc --quiet
  flitool check animation.fli --passes 10 --time
)HELP";

// Carrying the rounding matters because GIF delays are whole hundredths of a second. At an FLI
// speed of 5 a frame lasts 7.14 hundredths, so of seven frames six get 7 and one gets 8, which
// makes exactly the 0.5 s the file asks; rounding each alone would give 49 and drift further with
// every loop. A speed of 1 is 1.43 hundredths, below the floor of 2, so such a file plays slower
// than it asks and the user is told. The --frames, --to and --jobs entries recur in other export
// texts and should stay in step.
const char* const GIF_HELP =
    R"HELP(usage: flitool gif FILE OUT.gif [--fps N] [--scale N] [--transparent INDEX]
                    [--once] [--frames RANGE]

Writes every frame of the first pass of FILE (FLI or FLC) to OUT.gif, an
animated GIF that loops for ever. The ring record, which only leads back to
the first picture, is left out. Each pixel shows exactly the colour the player
shows; frames after the first are stored as the smallest rectangle that
changed. Delays are the file's own, in GIF's 1/100 s with the rounding carried
forward; none is below 2/100 s (browsers show shorter ones at 1/10 s), and a
file or a rate faster than that is said to be. OUT.gif is checked before
FILE is read (it may not be FILE itself), is written under a temporary name
and takes its name only when complete; a device, a FIFO or - (standard
output, not a terminal) is written into directly. Shows a progress bar when
standard error is a terminal.

  --fps N              N frames a second instead of the file's delays
  --scale N            each pixel as N x N pixels
  --transparent INDEX  palette index INDEX is transparent in every frame, and
                       each frame is stored whole and cleared after its delay
  --once               plays once instead of looping
  --frames RANGE       only frames A-B, A-, -B or N, numbered from 0, each at
                       its time within the whole file; a range outside the
                       file's frames is status 2
  --to DIR             many files at once, each to DIR (see flitool --help)
  --jobs N             with --to, N files at once (default: the machine's
                       cores)

Example:
  flitool gif animation.fli animation.gif --scale 2
)HELP";

// There is one picture for each record, not for each frame, so an FLI file with a ring record
// yields one more than its frame count. The file that make_demo writes has 120 frames and 121
// records, which gives frame_0000.png to frame_0120.png, the last equal to the first. The make
// command relies on that repeated last picture to recognise the loop, so the two texts describe
// one round trip. The --frames entry differs from the other exporters' because the ring record's
// picture is included here when the range reaches the last frame.
const char* const FRAMES_HELP = R"HELP(usage: flitool frames FILE OUTDIR [--force] [--frames RANGE]

Writes the picture after each record of the first pass to OUTDIR (made if
missing) as frame_0000.png, frame_0001.png, ..., counting records from 0.
Each is a 320x200 8-bit indexed-colour PNG: the pixel values are display
memory bytes 0 to 63999 and the palette is the 256 DAC entries expanded to
8 bits. An FLC file's pictures are its width x height, with its palette,
one for each frame record. OUTDIR is checked before FILE is read: one that
already holds pictures frame_*.png is refused, so that no stale picture is
left among the new ones. Shows a progress bar when standard error is a
terminal.

  --force         removes the pictures frame_*.png OUTDIR holds, then writes
  --frames RANGE  only the pictures of frames A-B, A-, -B or N, numbered from
                  0, under their own numbers (the ring record's too when the
                  range reaches the last frame); a range outside the file's
                  frames is status 2
  --to DIR        many files at once, each to DIR (see flitool --help)
  --jobs N        with --to, N files at once (default: the machine's cores)

Example:
  flitool frames animation.fli frames/
)HELP";

// The 4:3 rule means that pixels of a 320x200 picture are taller than wide: 200 rows x 1.2 = 240,
// and 320:240 is 4:3. The thumbnail and video texts refer to this same shape, so a change here
// affects them too. Frames are timed against a steady clock rather than by waiting a delay after
// each one, since small overruns would otherwise add up over a long file. Stepping back costs more
// than stepping on: deltas cannot be undone, so the file is decoded again from its start up to the
// wanted frame.
const char* const PLAY_HELP = R"HELP(usage: flitool play FILE [--fps N] [--once] [--terminal]
                         [--terminal-graphics MODE]

Plays FILE (FLI or FLC) at its own speed, in a window, or in the terminal
when there is no window system, until you quit. Each frame shows for the
time the file asks (an FLI file's speed in 1/70 s, an FLC file's in
milliseconds, or an FLC frame's own delay), on a steady clock, so a long
file does not drift; a frame that comes late is shown at once and the ones
after it catch up. A speed of 0 shows a frame every refresh. Pictures of any
size keep their shape: 320x200 shows at 4:3 as on a VGA monitor, an FLC
file's aspect is used when it gives one, other sizes have square pixels.

fliplayer is the original player, kept exactly: it shows one record per
refresh, as fast as it can, and the first key ends it. flitool play is for
watching: the file's own pace, and these keys (typed in the window, or at
the terminal; standard input is never read for keys, so FILE may be
/dev/stdin):

  Space        pause and resume
  Right or .   one frame on, while paused
  Left or ,    one frame back (the file is decoded again up to it)
  Home         back to the first frame
  Up or +      twice as many frames a second
  Down or -    half as many
  f            fullscreen (window)
  i            integer scaling: whole window pixels for each pixel (window)
  q, Esc       quit (so do Ctrl-C and closing the window)

The window's title, or the terminal's last line, shows the file, the frame
(12/384), the frames a second and whether it is paused. A terminal that
shows pixels (the kitty graphics protocol: kitty, WezTerm, Ghostty, Konsole;
or sixel: xterm -ti vt340, foot, mlterm, WezTerm, Konsole and others) shows
every pixel; it is asked when play starts. Other terminals, and tmux or
screen, show two pixels a character cell with half blocks, in 24-bit colour
when COLORTERM says truecolor or 24bit, else in the 256-colour palette.

  --fps N                    N frames a second instead of the file's speed
  --once                     plays each frame once and ends after the last
                             one's time
  --terminal-graphics MODE   kitty, sixel or blocks: draws in the terminal
                             that way, whatever the terminal says, even
                             where a window system answers
  --terminal                 plays in the terminal even where a window
                             system answers, drawn as the terminal says

Exit status: 0 quit or played; 1 no window system and no terminal; 2 a wrong
command line; 255 a fault in the file, reported in one line as the player
reports it.

Example:
  flitool play animation.fli
  flitool play game.flc --fps 30
)HELP";

// The two default speeds are one duration in two units: 5/70 s is 71.4 ms, written as 71. Likewise
// --fps 10 comes to 7 ticks in an FLI file and 100 ms in an FLC file. The side and pixel limits
// apply together: 67108864 is 8192 x 8192, so a picture 65535 wide may be at most 1024 high.
// Dropping a last picture equal to the first keeps a directory written by frames from gaining a
// frame on each round trip. With --like, a speed option overrides the original's speed and its
// per-frame delays alike.
const char* const MAKE_HELP = R"HELP(usage: flitool make OUT INPUT... [--like ORIGINAL] [--variant fli|flc]
         [--fps N | --speed TICKS | --speed-ms MS]
         [--palette shared|per-frame] [--dither]

Makes an FLI or FLC file of PNG pictures: the INPUT files in the order
given, or the .png files of one INPUT directory in name order (as frames
writes them). When the last picture equals the first, it is the picture the
animation loops back to, not a frame of its own: a directory that frames
wrote comes back as the file it came from.

The variant is ORIGINAL's with --like, else --variant's, else OUT's
extension (.fli or .flc, in any case); another name needs one of them. An
FLI file holds 320x200 pictures, each frame at most 50000 bytes (the
player's limit). An FLC file holds pictures of one size, 1 to 65535 pixels a
side and at most 67108864 pixels.

With --like ORIGINAL (FLI or FLC) the file can take ORIGINAL's place in a
game: its variant, size and speed, every other byte of its header (the
reserved bytes engines keep their data in included), the records before its
first frame byte for byte, each frame's own delay, its kind of colour chunk,
and a ring record only when it has one. A frame count other than ORIGINAL's
is said on standard error. OUT may be ORIGINAL itself: it is read whole
first, and replaced only when the new file is complete.

Indexed pictures keep their colour indices exactly and their palette (cut to
6 bits where the file stores 6). Pictures in red, green and blue share one
palette of at most 256 colours when each looks within 1 dB (PSNR) of its
look in a palette of its own, else each frame has its own. Each frame is
stored as the smallest of the chunks readers know; every chunk is of even
length and sized exactly, so that every reader reads the file alike. OUT is
checked before any picture is read, and written only when the whole file is
made; OUT '-' is standard output, which must not be a terminal. Shows a
progress bar when standard error is a terminal.

  --like ORIGINAL   make a drop-in replacement for ORIGINAL
  --variant fli|flc the variant of a new file
  --fps N           N frames a second (1 to 1000)
  --speed TICKS     the speed in 1/70 s a frame (FLI's unit; default 5)
  --speed-ms MS     the speed in milliseconds a frame (FLC's unit; default
                    71); each is turned into the variant's own unit, and
                    with --like replaces ORIGINAL's speed and its frames'
                    own delays
  --palette shared|per-frame
                    for pictures in red, green and blue: one palette, or one
                    for each frame, whatever their look
  --dither          diffuse the error when pictures in red, green and blue
                    get a palette (finer shades, larger files)

Example:
  flitool make animation.fli frames/
  flitool make walk.flc walk1.png walk2.png walk3.png --fps 10
  flitool make INTRO.FLC edit/ --like INTRO.FLC   (edit/ as frames wrote it)
)HELP";

const char* const THUMBNAIL_HELP = R"HELP(usage: flitool thumbnail FILE OUT.png [--size N]

Writes one picture of FILE (FLI or FLC) to OUT.png for file managers: the
first frame that is not a single colour, looked for among the first 64 frame
records and the first 2 seconds, else the first frame. It is shown at the
shape play shows it (320x200 at 4:3, an FLC file at its header's aspect),
averaged down to at most N pixels on its longer side and never enlarged, as
a PNG in red, green and blue. A fault in the file before that frame is
reported as the player reports it; one after it does not stop the
thumbnail. OUT.png takes its name only when complete.

  --size N   the longer side at most, 1 to 4096 pixels (default 256)

Example:
  flitool thumbnail INTRO.DAT intro.png --size 128
)HELP";

// Durations are whole milliseconds with the remainder carried: at an FLI speed of 5 a frame lasts
// 71.43 ms, so seven frames are four of 71 and three of 72, 500 ms in all. A delay of 0 cannot be
// stored as it is, since such frames would have no time on screen; at 1/60 s, three of them make
// 50 ms. Because repeated frames are merged, the output can hold fewer frames than the source
// while its total time stays the same, so a frame count is no check of completeness.
const char* const WEBP_HELP = R"HELP(usage: flitool webp FILE OUT.webp [--fps N] [--scale N] [--once]
                          [--frames RANGE]

Writes every frame of the first pass of FILE (FLI or FLC), the ring record
left out, to OUT.webp, a lossless animated WebP that loops for ever: every
pixel is exactly the colour the player shows. Each frame lasts the file's
delay in whole milliseconds, the rounding carried forward; a delay of 0
lasts 1/60 s. Frames that change a part of the picture store that part, so
the file is usually smaller than the GIF. A frame the same as the one before
is merged into it, their durations added. OUT.webp takes its name only when
complete. Shows a progress bar when standard error is a terminal.

  --fps N     N frames a second instead of the file's delays
  --scale N   each pixel as N x N pixels
  --once      plays once instead of looping
  --frames RANGE  only frames A-B, A-, -B or N, numbered from 0, each at its
                  time within the whole file; a range outside the file's
                  frames is status 2
  --to DIR        many files at once, each to DIR (see flitool --help)
  --jobs N        with --to, N files at once (default: the machine's cores)

Example:
  flitool webp animation.fli animation.webp
)HELP";

// The choice between indexed and red, green and blue is made on the colours of all exported frames
// together, since a PNG has one palette for the whole file. Two frames of 200 colours that share
// 150 need 250 entries and stay indexed; if they share only 100 they need 300, and the file is
// stored in red, green and blue. Either way the pixels are exact, so only the size differs. Unlike
// webp, the text promises no merging of equal frames. Timing follows the same carried milliseconds
// as webp.
const char* const APNG_HELP = R"HELP(usage: flitool apng FILE OUT.png [--fps N] [--scale N] [--once]
                          [--frames RANGE]

Writes every frame of the first pass of FILE (FLI or FLC), the ring record
left out, to OUT.png, an animated PNG that loops for ever: every pixel is
exactly the colour the player shows, indexed when the colours of all its
frames fit in one palette of 256, else in red, green and blue. Each frame
lasts the file's delay in whole milliseconds, the rounding carried forward;
a delay of 0 lasts 1/60 s. Each frame stores only the rectangle that
changed. Programs that know no animation show the first frame. OUT.png
takes its name only when complete. Shows a progress bar when standard error
is a terminal.

  --fps N     N frames a second instead of the file's delays
  --scale N   each pixel as N x N pixels
  --once      plays once instead of looping
  --frames RANGE  only frames A-B, A-, -B or N, numbered from 0, each at its
                  time within the whole file; a range outside the file's
                  frames is status 2
  --to DIR        many files at once, each to DIR (see flitool --help)
  --jobs N        with --to, N files at once (default: the machine's cores)

Example:
  flitool apng animation.fli animation.png
)HELP";

// The default scale depends on the chroma format. In 4:2:0 one colour sample covers a 2x2 block,
// so at scale 2 each source pixel has a sample of its own, and at scale 1 four neighbours would
// share one; 4:4:4 and FFV1 have no such sharing and default to 1. The --crf ranges differ because
// H.264 and VP9 use separate scales, so a number does not carry over. Fragmented MP4 is used for
// pipes because an ordinary MP4 needs seeking or a second pass to complete its index. Standard
// output has no extension, hence --format in the second example.
const char* const VIDEO_HELP =
    R"HELP(usage: flitool video FILE OUT.mp4|OUT.webm|OUT.mkv [--crf N] [--yuv444] [--lossless] [--scale N] [--fps N] [--format NAME]
                    [--frames RANGE]

Writes every frame of the first pass of FILE (FLI or FLC), the ring record
left out, as a video: H.264 in MP4 (.mp4) or Matroska (.mkv), VP9 in WebM
(.webm). Every frame is one video frame with its own timestamp from the
file's delays (a delay of 0 lasts 1/60 s), none dropped or repeated. The
stream is 4:2:0 in BT.709 colours, limited range, which every browser and
phone plays, and its pixels keep the shape play shows (320x200 at 4:3).
To a pipe or a device, MKV and WebM are written as they are and MP4
fragmented; "-" or /dev/stdout is standard output, in Matroska unless
--format says otherwise. A regular file takes its name only when
complete. Shows a progress bar when standard error is a terminal.

  --crf N         quality, the least the best: 1 to 51 for H.264 (default
                  12), 0 to 63 for VP9 (default 15); colours come back
                  near the pictures', not exact
  --yuv444        full colour resolution, for editing software: still near,
                  not exact; browsers and phones mostly do not play it
  --lossless      every pixel exact: FFV1 in Matroska (.mkv), which
                  FFmpeg-based players such as mpv and VLC play, and
                  browsers and phones do not; no --crf or --yuv444
  --scale N       each pixel as N x N pixels (default 2 for 4:2:0, so that
                  colours do not bleed into their neighbours; 1 for 4:4:4
                  and --lossless)
  --fps N         N frames a second instead of the file's delays
  --format NAME   mp4, mkv or webm, whatever OUT's name is
  --frames RANGE  only frames A-B, A-, -B or N, numbered from 0, each at its
                  time within the whole file; a range outside the file's
                  frames is status 2
  --to DIR        many files at once, each to DIR (see flitool --help)
  --jobs N        with --to, N files at once (default: the machine's cores)

Example:
  flitool video animation.fli animation.mp4
  flitool video animation.fli - --format mp4 | ffplay -
  flitool video animation.fli exact.mkv --lossless
)HELP";

// The default layout takes the square root of the frame count, rounded up: 120 frames give 11
// columns and 11 rows with one empty cell, 3520x2200 pixels for 320x200 frames. The size limit can
// be tested from the frame count, frame size and options alone, so it is applied before decoding.
// With 384 frames the default is 20 columns, and --scale 3 would make the sheet 19200 pixels wide,
// over 16384, which ends with status 1; a range outside the file is status 2 instead. Importers
// find cells through the JSON, so image and description must come from the same run.
const char* const SHEET_HELP =
    R"HELP(usage: flitool sheet FILE OUT.png [--columns N] [--json PATH] [--scale N] [--fps N]
                    [--frames RANGE]

Writes every frame of the first pass of FILE (FLI or FLC), the ring record
left out, into one PNG, row by row from the top left: indexed whenever the
colours of all the frames fit in one palette of 256, else in red, green,
blue and alpha; empty cells are transparent. Beside it, OUT with .json in
place of .png (or PATH), a JSON description that sprite editors and
game-engine importers read: a frames array with each frame's name ("FILE
n", n from 0), rectangle and duration in milliseconds (a delay of 0 lasts
1/60 s), and a meta object with the image's name, format, size, scale,
palette ([[r, g, b], ...]) and transparentIndex when indexed, and length in
bytes. OUT may be - (standard output)
with --json PATH. The sheet is near square unless --columns says
otherwise. A sheet over 16384 pixels on a side is refused before any frame
is decoded, with the size it would need and the --columns or --scale that
fits (status 1). Both files take their names only when complete, the two
together when runs write the same OUT. Shows a
progress bar when standard error is a terminal.

  --columns N   N frames a row (default the square root of the frames,
                rounded up)
  --json PATH   the description's file
  --scale N     each pixel as N x N pixels
  --fps N       N frames a second instead of the file's delays
  --frames RANGE  only frames A-B, A-, -B or N, numbered from 0, each at its
                  time within the whole file; a range outside the file's
                  frames is status 2
  --to DIR        many files at once, each to DIR (see flitool --help)
  --jobs N        with --to, N files at once (default: the machine's cores)

Example:
  flitool sheet walk.flc walk.png --columns 8
)HELP";

}  // namespace flitool
