#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "decode/decoders.h"
#include "display/screen.h"
#include "fli/frame_data.h"
#include "platform/console.h"
#include "platform/video.h"
#include "player/fault.h"
#include "player/player.h"

namespace fixture {

void reset_system(platform::PollHook on_poll) {
  fli::reset_system();
  platform::choose_hosts(platform::HostChoice::MemoryOnly, std::move(on_poll));
}

namespace {
const std::filesystem::path& temp_dir() {
  static const std::filesystem::path dir = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "fli-test-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    static struct Remover {
      std::string path;
      ~Remover() { std::filesystem::remove_all(path); }
    } remover{pattern};
    return std::filesystem::path(pattern);
  }();
  return dir;
}
}  // namespace

std::string write_temp_file(const Bytes& bytes, const std::string& name) {
  const std::string path = (temp_dir() / name).string();
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return path;
}

RunResult run_player(const std::vector<std::string>& arguments) {
  std::vector<std::string> storage{"fliplayer"};
  storage.insert(storage.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& s : storage) argv.push_back(s.data());
  argv.push_back(nullptr);
  testing::internal::CaptureStderr();
  int status = 0;
  try {
    status = fli::fliplayer_main(static_cast<int>(storage.size()), argv.data());
  } catch (const fli::ProgramExit& exit) {
    status = exit.status;
  }
  return RunResult{status, testing::internal::GetCapturedStderr()};
}

RunResult run_player_on(const Bytes& bytes) { return run_player({write_temp_file(bytes)}); }

platform::PollHook key_at_poll(unsigned poll) {
  auto polls = std::make_shared<unsigned>(0);
  return [polls, poll] {
    if (++*polls == poll) platform::queue_key(' ');
  };
}

std::vector<std::uint8_t> visible_picture() {
  const std::uint8_t* memory = platform::display_memory();
  return {memory, memory + platform::VISIBLE_BYTES};
}

std::vector<std::uint8_t> dac_copy() {
  const std::uint8_t* dac = platform::dac();
  return {dac, dac + platform::DAC_BYTES};
}

std::string testdata_path(const std::string& relative) {
  return std::string(FLI_TESTDATA_DIR) + "/" + relative;
}

Bytes read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace fixture
