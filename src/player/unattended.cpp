/*
 * Runs the player under a scripted console instead of a keyboard. Both entry points hand a closure
 * to one runner, which resets the system, installs the poll callback and observer, plays, and
 * turns a thrown exit into a status. Each poll advances the script, which may queue the key that
 * ends playback.
 */
#include "player/unattended.h"

#include "platform/hosts/hosts.h"
#include "platform/machine/console.h"
#include "player/fault.h"
#include "player/loader.h"

namespace fli {
namespace {

// The memory-only host's console: the observer first, so that it sees each
// poll, then the script's key.
class ScriptedConsole {
 public:
  ScriptedConsole(const ConsoleScript& script, const PlaybackObserver& observer)
      : script_(script), observer_(observer) {}

  void poll() {
    ++polls_;
    if (observer_.console_polled) observer_.console_polled(observer_.context);
    if (keyed_) return;
    const bool passes_done =
        script_.key_after_passes != 0 && playback_counts.passes_completed >= script_.key_after_passes;
    // polls_ is already at least 1 here, so a key_at_poll of 0 never matches; 3 queues the key on
    // the third poll, unless the pass rule came first.
    if (passes_done || polls_ == script_.key_at_poll) {
      keyed_ = true;
      platform::queue_key(' ');
    }
  }

 private:
  ConsoleScript script_;
  PlaybackObserver observer_;
  std::uint64_t polls_ = 0;
  bool keyed_ = false;
};

template <class Play>
int run_unattended(const ConsoleScript& script, const PlaybackObserver& observer, std::string* fault_message,
                   Play play) {
  // Must come before play(), which sets animation_file: the reset closes the old stream and zeroes
  // the pass count the script compares.
  reset_system();
  if (fault_message) fault_message->clear();
  fault_message_kept = fault_message;
  ScriptedConsole console(script, observer);
  platform::choose_hosts(platform::HostChoice::MemoryOnly, [&console] { console.poll(); });
  playback_observer = observer;
  int status = 0;
  try {
    status = play();
  } catch (const ProgramExit& exit) {
    status = exit.status;
  }
  // These refer to the caller's objects; nothing may use them from here on.
  fault_message_kept = nullptr;
  playback_observer = {};
  // The callback captured the local console by reference, so the host is chosen again without it
  // before console is destroyed.
  platform::choose_hosts(platform::HostChoice::MemoryOnly);
  return status;
}

}  // namespace

int play_unattended(const std::string& path, const ConsoleScript& script, const PlaybackObserver& observer,
                    std::string* fault_message) {
  return run_unattended(script, observer, fault_message, [&path] {
    std::string program = "fliplayer";
    std::string file = path;
    char* argv[] = {program.data(), file.data(), nullptr};
    return fliplayer_main(2, argv);
  });
}

int play_unattended(std::FILE* file, const ConsoleScript& script, const PlaybackObserver& observer,
                    std::string* fault_message) {
  return run_unattended(script, observer, fault_message, [file] {
    animation_file = file;
    return play_animation();
  });
}

}  // namespace fli
