#include "base/signals.h"

#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <new>

namespace base {
namespace {

// The list is blocks of entries, linked, each added when the ones before are
// full and never freed: a handler may be reading one at any moment. An entry
// is claimed, filled, then listed; only a listed entry is read by a handler.
constexpr int ENTRIES_PER_BLOCK = 32;
enum EntryState : int { FREE, CLAIMED, LISTED };

struct Entry {
  std::atomic<int> state{FREE};
  SignalUndo undo;
  char path[PATH_MAX]{};  // a file to remove, for an entry with no functions
};

struct Block {
  Entry entries[ENTRIES_PER_BLOCK];
  std::atomic<Block*> next{nullptr};
};

static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free &&
                  std::atomic<Block*>::is_always_lock_free,
              "the handlers read these, and may do so only without locks");

Block first_block;

std::atomic<bool> resized{false};
std::atomic<int> interrupt_requests{0};  // how many InterruptAsRequest stand
std::atomic<bool> interrupt_asked{false};
std::atomic<bool> ending{false};

constexpr int ENDING_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};

// Claims a free entry, adding a block when every one is taken. Returns its
// number, or -1 when there is no memory for another block.
int claim() {
  int number = 0;
  for (Block* block = &first_block;;) {
    for (Entry& entry : block->entries) {
      int free = FREE;
      if (entry.state.compare_exchange_strong(free, CLAIMED)) return number;
      ++number;
    }
    Block* next = block->next.load();
    if (!next) {
      Block* added = new (std::nothrow) Block;
      if (!added) return -1;
      // Another thread may have added one meanwhile: `next` is then that one.
      if (block->next.compare_exchange_strong(next, added)) {
        next = added;
      } else {
        delete added;
      }
    }
    block = next;
  }
}

Entry* entry_at(int number) {
  Block* block = &first_block;
  for (; block && number >= ENTRIES_PER_BLOCK; number -= ENTRIES_PER_BLOCK) block = block->next.load();
  return block ? &block->entries[number] : nullptr;
}

template <typename Each>
void for_each_listed(Each each) {
  for (Block* block = &first_block; block; block = block->next.load()) {
    for (Entry& entry : block->entries) {
      if (entry.state.load() == LISTED) each(entry);
    }
  }
}

// Sets `signal_number`'s action to its default and delivers it to this
// thread: the program ends (or stops) as if it had never been caught.
void take_default_action(int signal_number) {
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  ::sigaction(signal_number, &default_action, nullptr);
  // The signal is blocked while its handler runs; unblocked, it acts now.
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal_number);
  ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(signal_number);
}

void on_ending_signal(int signal_number) {
  if (signal_number == SIGINT && interrupt_requests.load() > 0 && !interrupt_asked.exchange(true)) return;
  // Another thread took a signal first and is ending the program: it does
  // the undoing, once.
  if (ending.exchange(true)) return;
  undo_everything_now();
  take_default_action(signal_number);
  ::_exit(128 + signal_number);  // not reached: the signal ends the program
}

void install(int signal_number, void (*handler)(int));

void on_stop_signal(int) {
  const int saved_errno = errno;
  for_each_listed([](Entry& entry) {
    if (entry.undo.on_stop) entry.undo.on_stop();
  });
  take_default_action(SIGTSTP);
  // Continued.
  install(SIGTSTP, on_stop_signal);
  for_each_listed([](Entry& entry) {
    if (entry.undo.on_stop && entry.undo.on_continue) entry.undo.on_continue();
  });
  errno = saved_errno;
}

void on_resize_signal(int) { resized.store(true); }

// While one handler runs, the others wait: a stop does not come in the
// middle of giving the terminal back, nor an end in the middle of a stop.
void install(int signal_number, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  for (const int other : ENDING_SIGNALS) sigaddset(&action.sa_mask, other);
  sigaddset(&action.sa_mask, SIGTSTP);
  action.sa_flags = SA_RESTART;
  ::sigaction(signal_number, &action, nullptr);
}

void install_unless_ignored(int signal_number, void (*handler)(int)) {
  struct sigaction before {};
  if (::sigaction(signal_number, nullptr, &before) != 0) return;
  if (!(before.sa_flags & SA_SIGINFO) && before.sa_handler == SIG_IGN) return;
  install(signal_number, handler);
}

// Lists an entry; -1 when there is no memory for it.
int list(const SignalUndo& undo, const std::string& path) {
  const int number = claim();
  if (number < 0) return -1;
  Entry& entry = *entry_at(number);
  entry.undo = undo;
  std::memcpy(entry.path, path.c_str(), path.size() + 1);
  entry.state.store(LISTED);
  return number;
}

}  // namespace

void install_signal_handlers() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  for (const int signal_number : ENDING_SIGNALS) install_unless_ignored(signal_number, on_ending_signal);
  install_unless_ignored(SIGTSTP, on_stop_signal);
  install_unless_ignored(SIGWINCH, on_resize_signal);
}

Result<int> remove_on_signal(const std::string& path) {
  if (path.empty() || path.size() >= PATH_MAX) return fail(path, system_reason(ENAMETOOLONG));
  const int number = list({}, path);
  if (number < 0) return fail(path, "cannot be listed for removal on a signal: " + system_reason(ENOMEM));
  return number;
}

Result<int> undo_on_signal(const SignalUndo& undo) {
  if (!undo.on_end) return fail("an entry to undo on a signal does nothing at the end");
  const int number = list(undo, "");
  if (number < 0) return fail("cannot list what to undo on a signal: " + system_reason(ENOMEM));
  return number;
}

void forget_on_signal(int entry) {
  if (entry < 0) return;
  if (Entry* listed = entry_at(entry)) listed->state.store(FREE);
}

void undo_everything_now() {
  // Files first: giving the terminal back may wait for it.
  for_each_listed([](Entry& entry) {
    if (!entry.undo.on_end) ::unlink(entry.path);
  });
  for_each_listed([](Entry& entry) {
    if (entry.undo.on_end) entry.undo.on_end();
  });
}

bool take_terminal_resized() { return resized.exchange(false); }

InterruptAsRequest::InterruptAsRequest() { interrupt_requests.fetch_add(1); }

InterruptAsRequest::~InterruptAsRequest() {
  if (interrupt_requests.fetch_sub(1) == 1) interrupt_asked.store(false);
}

bool take_interrupt() { return interrupt_asked.exchange(false); }

}  // namespace base
