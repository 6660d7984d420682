// Many files in one command (--to DIR, --jobs N), through the real program:
// folders searched for animations by name and content, each output where
// its input's place says, the lines in input order whatever the jobs, faults
// gone past, names that would collide refused, and an interrupted run
// leaving only whole outputs.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "encode/simple_coders.h"
#include "flitool_support.h"
#include "gif_read.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using fixture::run_flitool;
using fixture::ToolRun;
using writer::Bytes;

fs::path fresh_folder(const std::string& name) {
  const fs::path path = fs::path(fixture::write_temp_file({}, name + ".placeholder")).parent_path() / name;
  fs::remove_all(path);
  fs::create_directories(path);
  return path;
}

void write(const fs::path& path, const Bytes& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Every name under `folder`, hidden ones (temporary files) included,
// relative to it; folders end in '/'.
std::set<std::string> everything_in(const fs::path& folder) {
  std::set<std::string> names;
  if (!fs::exists(folder)) return names;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    names.insert(entry.path().lexically_relative(folder).string() + (entry.is_directory() ? "/" : ""));
  }
  return names;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end - start));
    start = end == std::string::npos ? text.size() : end + 1;
  }
  return lines;
}

// A small FLC of its own: `frames` 16x8 frames, each a byte-run picture,
// the first with a palette, then the ring record.
Bytes generated_flc(std::uint16_t frames = 3) {
  using Picture = std::vector<std::uint8_t>;
  std::vector<Bytes> records;
  for (std::uint16_t n = 0; n < frames; ++n) {
    Picture picture(16 * 8);
    for (std::size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<std::uint8_t>((i + n * 5u) % 7);
    std::vector<Bytes> chunks;
    if (n == 0) {
      std::vector<std::uint8_t> rgb;
      for (std::uint8_t c = 0; c < 7; ++c)
        rgb.insert(rgb.end(), {static_cast<std::uint8_t>(c * 36), 40, 200});
      chunks.push_back(writer::chunk(fli::FLC_COLOR_256, writer::color_payload({{0, rgb}})));
    }
    chunks.push_back(writer::chunk(fli::FLI_BRUN, fli::encode::brun_picture(picture, 16)));
    records.push_back(writer::frame(chunks));
  }
  records.push_back(records.front());
  return writer::flc_file({.frames = frames, .width = 16, .height = 8, .speed_ms = 50}, records);
}

// A game's folder: an FLI, the same bytes under a name that
// says nothing, an FLC in a subfolder, a cut file found by its header, a
// text file named as an animation and an empty file.
fs::path game_folder(const std::string& name, const Bytes& fli, const Bytes& flc) {
  const fs::path in = fresh_folder(name);
  write(in / "a.fli", fli);
  write(in / "INTRO.DAT", fli);
  write(in / "sub" / "2422.flc", flc);
  write(in / "cut.dat", Bytes(fli.begin(), fli.begin() + static_cast<std::ptrdiff_t>(fli.size() / 3)));
  write(in / "x.fli",
        Bytes{'n', 'o', 't', ' ', 'a', 'n', ' ', 'a', 'n', 'i', 'm', 'a', 't', 'i', 'o', 'n', '\n'});
  write(in / "y.dat", {});
  EXPECT_GT(fli.size() / 3, 134u);
  return in;
}

// The frames a single-file gif command writes for `input`, and its file.
std::pair<std::string, Bytes> single_gif(const fs::path& input) {
  const std::string out = fixture::write_temp_file({}, "single.gif");
  const ToolRun run = run_flitool({"gif", input.string(), out});
  EXPECT_EQ(run.status, 0) << run.err;
  return {run.out.substr(0, run.out.find(' ')), fixture::read_file(out)};
}

void converts_the_game_folder(const fs::path& in) {
  const auto [fli_frames, fli_gif] = single_gif(in / "a.fli");
  const auto [flc_frames, flc_gif] = single_gif(in / "sub" / "2422.flc");
  std::optional<ToolRun> first;
  for (const char* jobs : {"1", "2"}) {
    SCOPED_TRACE(std::string("--jobs ") + jobs);
    const fs::path out = fresh_folder(std::string("batch_out_") + jobs);
    const ToolRun run = run_flitool({"gif", "--jobs", jobs, "--to", out.string(), in.string()});
    EXPECT_EQ(run.status, 255);
    const auto line = [&](const fs::path& input, const std::string& frames, const fs::path& output) {
      return (in / input).string() + ": " + frames + " frames written to " + (out / output).string();
    };
    EXPECT_EQ(lines_of(run.out),
              (std::vector<std::string>{line("INTRO.DAT", fli_frames, "INTRO.gif"),
                                        line("a.fli", fli_frames, "a.gif"),
                                        line("sub/2422.flc", flc_frames, "sub/2422.gif")}));
    const std::vector<std::string> faults = lines_of(run.err);
    ASSERT_EQ(faults.size(), 2u) << run.err;
    EXPECT_TRUE(faults[0].starts_with("flitool: " + (in / "cut.dat").string() + ": ")) << faults[0];
    EXPECT_TRUE(faults[1].starts_with("flitool: " + (in / "x.fli").string() + ": ")) << faults[1];
    // Nothing else: no temporary file, nothing of the cut file or the others.
    EXPECT_EQ(everything_in(out), (std::set<std::string>{"INTRO.gif", "a.gif", "sub/", "sub/2422.gif"}));
    // Each as the single-file command writes it, and a GIF a viewer reads.
    EXPECT_EQ(fixture::read_file(out / "a.gif"), fli_gif);
    EXPECT_EQ(fixture::read_file(out / "INTRO.gif"), fli_gif);
    EXPECT_EQ(fixture::read_file(out / "sub" / "2422.gif"), flc_gif);
    const Shown shown = decode_gif((out / "sub" / "2422.gif").string());
    EXPECT_TRUE(shown.read);
    EXPECT_EQ(std::to_string(shown.frames.size()), flc_frames);
    if (first) {
      EXPECT_EQ(run.out.size(), first->out.size());
      EXPECT_EQ(run.err, first->err);
    }
    first = run;
  }
}

TEST(Batch, ConvertsAFolderOfGeneratedFilesFoundByNameOrContent) {
  converts_the_game_folder(game_folder("batch_generated", fixture::read_file(DEMO_PATH), generated_flc()));
}

TEST(Batch, ConvertsAFolderOfRealFilesFoundByNameOrContent) {
  SKIP_WITHOUT_TESTDATA();
  converts_the_game_folder(game_folder("batch_real", fixture::read_file(fixture::testdata_path("real/a.fli")),
                                       fixture::read_file(fixture::testdata_path("flc/2422.flc"))));
}

TEST(Batch, EachCommandNamesItsOutputsAfterItsInputs) {
  const fs::path in = fresh_folder("batch_kinds_in");
  write(in / "deep" / "er" / "SCENE1", generated_flc());
  struct Case {
    std::vector<std::string> command;
    std::set<std::string> written;
  };
  const Case cases[] = {
      {{"frames"},
       {"deep/", "deep/er/", "deep/er/SCENE1/", "deep/er/SCENE1/frame_0000.png",
        "deep/er/SCENE1/frame_0001.png", "deep/er/SCENE1/frame_0002.png", "deep/er/SCENE1/frame_0003.png"}},
      {{"gif", "--once"}, {"deep/", "deep/er/", "deep/er/SCENE1.gif"}},
      {{"webp"}, {"deep/", "deep/er/", "deep/er/SCENE1.webp"}},
      {{"sheet", "--columns", "2"}, {"deep/", "deep/er/", "deep/er/SCENE1.png", "deep/er/SCENE1.json"}},
      {{"video"}, {"deep/", "deep/er/", "deep/er/SCENE1.mkv"}},
      {{"video", "--format", "webm"}, {"deep/", "deep/er/", "deep/er/SCENE1.webm"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command.front());
    const fs::path out = fresh_folder("batch_kinds_out");
    std::vector<std::string> arguments = c.command;
    arguments.insert(arguments.end(), {"--to", out.string(), in.string()});
    const ToolRun run = run_flitool(arguments);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(everything_in(out), c.written);
    EXPECT_TRUE(run.out.starts_with((in / "deep" / "er" / "SCENE1").string() + ": ")) << run.out;
  }
}

// An FLC whose first record is a prefix record.
Bytes flc_with_prefix() {
  Bytes flc = generated_flc();
  const Bytes prefix = writer::frame({Bytes(6, 0)}, {.magic = fli::PREFIX_TYPE, .chunks = 0});
  const std::vector<Bytes> records = {prefix, Bytes(flc.begin() + 128, flc.end())};
  return writer::flc_file({.frames = 3, .width = 16, .height = 8, .speed_ms = 50}, records);
}

TEST(Batch, FilesGivenAreInputsWhateverTheyHoldAndFoldersAreSearchedWithoutLinks) {
  const fs::path in = fresh_folder("batch_links_in");
  write(in / "films" / "one.flc", generated_flc());
  write(in / "films" / "HEAD.BIN", flc_with_prefix());
  // An FLI's magic before a prefix record, which only an FLC has.
  Bytes not_fli = fixture::read_file(DEMO_PATH);
  not_fli[132] = 0x00;
  not_fli[133] = 0xF1;
  write(in / "films" / "ODD.BIN", not_fli);
  fs::create_directory_symlink(in / "films", in / "films_again");
  fs::create_symlink(in / "films" / "one.flc", in / "linked.flc");
  write(in / "loose" / "notes.txt", {'h', 'i', '\n'});
  const fs::path out = fresh_folder("batch_links_out");
  const ToolRun run =
      run_flitool({"gif", "--to", out.string(), in.string(), (in / "loose" / "notes.txt").string(),
                   (in / "missing.fli").string(), (in / "linked.flc").string()});
  // The text file given by name is read and found at fault; the missing
  // file cannot be read, which outweighs the fault.
  EXPECT_EQ(run.status, 1);
  const auto written = [&](const fs::path& input, const fs::path& output) {
    return (in / input).string() + ": 3 frames written to " + (out / output).string();
  };
  EXPECT_EQ(lines_of(run.out), (std::vector<std::string>{written("films/HEAD.BIN", "films/HEAD.gif"),
                                                         written("films/one.flc", "films/one.gif"),
                                                         written("linked.flc", "linked.gif")}));
  const std::vector<std::string> errors = lines_of(run.err);
  ASSERT_EQ(errors.size(), 2u) << run.err;
  EXPECT_TRUE(errors[0].starts_with("flitool: " + (in / "loose" / "notes.txt").string() + ": ")) << errors[0];
  EXPECT_EQ(errors[1], "flitool: " + (in / "missing.fli").string() + ": No such file or directory");
  EXPECT_EQ(everything_in(out),
            (std::set<std::string>{"films/", "films/HEAD.gif", "films/one.gif", "linked.gif"}));
}

TEST(Batch, ATerminalShowsABarOverTheFiles) {
  const fs::path in = fresh_folder("batch_bar_in");
  for (const char* name : {"one.flc", "two.flc"}) write(in / name, generated_flc());
  const fs::path out = fresh_folder("batch_bar_out");
  int status = -1;
  const std::string shown =
      fixture::run_flitool_on_a_terminal({"gif", "--to", out.string(), in.string()}, status);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << shown;
  EXPECT_NE(shown.find("files [" + std::string(40, '.') + "] 0/2"), std::string::npos) << shown;
  // Wiped at the end.
  EXPECT_TRUE(shown.ends_with(std::string(50, ' ') + "\r")) << shown;
  EXPECT_EQ(everything_in(out), (std::set<std::string>{"one.gif", "two.gif"}));
}

TEST(Batch, NamesThatWouldCollideAreRefusedBeforeAnyWork) {
  const fs::path in = fresh_folder("batch_collide_in");
  write(in / "a.fli", fixture::read_file(DEMO_PATH));
  write(in / "b" / "Scene.FLC", generated_flc());
  write(in / "b" / "Scene.dat", generated_flc());
  const fs::path out = fresh_folder("batch_collide_out");
  fs::remove(out);
  const ToolRun run = run_flitool({"gif", "--to", out.string(), in.string()});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "flitool: " + (in / "b" / "Scene.FLC").string() + " and " +
                         (in / "b" / "Scene.dat").string() + " would both be written to " +
                         (out / "b" / "Scene.gif").string() + "; convert them apart\n");
  EXPECT_FALSE(fs::exists(out));
  // A file and a folder given whose animations share a place.
  write(in / "c" / "a.fli", fixture::read_file(DEMO_PATH));
  const ToolRun again =
      run_flitool({"frames", "--to", out.string(), (in / "a.fli").string(), (in / "c").string()});
  EXPECT_EQ(again.status, 1);
  EXPECT_NE(again.err.find("would both be written to " + (out / "a").string()), std::string::npos)
      << again.err;
  EXPECT_FALSE(fs::exists(out));
}

TEST(Batch, MistakesOfTheCommandLineAreUsage) {
  const fs::path out = fresh_folder("batch_usage_out");
  fs::remove(out);
  const std::string to = out.string();
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"gif", "--to", to}, "gif --to needs FILE or FOLDER"},
      {{"gif", "--to="}, "--to needs a folder"},
      {{"gif", "--to"}, "--to needs a folder"},
      {{"gif", "--jobs", "2", DEMO_PATH, "x.gif"}, "--jobs goes with --to DIR"},
      {{"webp", "--to", to, "--jobs", "0", DEMO_PATH}, "--jobs needs a whole number from 1 to 256, not '0'"},
      {{"sheet", "--to", to, "--json", "x.json", DEMO_PATH}, "--json names one description"},
      {{"thumbnail", "--to", to, DEMO_PATH}, "unknown option '--to' for thumbnail"},
      {{"video", "--to", to, "--format", "mp4", "--crf", "60", DEMO_PATH},
       "--crf needs a whole number from 0 to 51 for H.264"},
  };
  for (const auto& [arguments, message] : cases) {
    SCOPED_TRACE(arguments.front() + " " + arguments[1]);
    const ToolRun run = run_flitool(arguments);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find(message), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(out));
  }
}

// Whether a process is running with `word` among its arguments.
bool a_process_names(const std::string& word) {
  for (const auto& entry : fs::directory_iterator("/proc")) {
    std::ifstream file(entry.path() / "cmdline", std::ios::binary);
    const std::string cmdline((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (cmdline.find(word) != std::string::npos && entry.path().filename() != std::to_string(getpid()))
      return true;
  }
  return false;
}

TEST(Batch, AnInterruptSentToFlitoolAloneEndsEveryWorkerAndLeavesOnlyWholeOutputs) {
  // A quick file first, then files whose conversion takes many seconds.
  const fs::path in = fresh_folder("batch_interrupt_in");
  write(in / "0.flc", generated_flc());
  for (const char* slow : {"1.flc", "2.flc", "3.flc"}) write(in / slow, generated_flc(2000));
  const fs::path out = fresh_folder("batch_interrupt_out");
  const std::string single = fixture::write_temp_file({}, "interrupt_single.gif");
  ASSERT_EQ(run_flitool({"gif", "--scale", "64", (in / "0.flc").string(), single}).status, 0);

  const pid_t child = fork();
  if (child == 0) {
    // In a process group of its own, as a shell's job is: the signal goes to
    // flitool alone, not to the workers beside it.
    setpgid(0, 0);
    execl(FLITOOL_PATH, FLITOOL_PATH, "gif", "--scale", "64", "--jobs", "2", "--to", out.c_str(), in.c_str(),
          nullptr);
    _exit(121);
  }
  ASSERT_GT(child, 0);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!fs::exists(out / "0.gif") && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(fs::exists(out / "0.gif"));
  kill(child, SIGINT);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGINT);
  // Each worker has its output's folder among its arguments. Left running,
  // one would go on for many seconds more.
  const auto ended = std::chrono::steady_clock::now() + std::chrono::seconds(4);
  while (a_process_names(out.string()) && std::chrono::steady_clock::now() < ended) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_FALSE(a_process_names(out.string()));
  EXPECT_EQ(everything_in(out), std::set<std::string>{"0.gif"});
  EXPECT_EQ(fixture::read_file(out / "0.gif"), fixture::read_file(single));
}

}  // namespace
