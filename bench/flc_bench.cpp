// How fast the FLC decoder turns bytes into pictures, next to the limit set
// by the memory it writes: a plain memcpy of pictures of the same size, and of
// the very frames of the word-delta file; and, for that file, next to the two
// halves of what any decoder that goes from packet to packet must do.
//
// Counters: records/s is frame records decoded per second, painted_bytes/s
// the bytes the decoder wrote into its picture per second. Whole passes are
// timed by the clock on the wall.
#include <benchmark/benchmark.h>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "flc/decoder.h"
#include "fli/records.h"
#include "fli/writer.h"
#include "short_changes.h"

namespace {

namespace writer = fli::writer;

using bench::Picture;
using writer::Bytes;

const std::string REAL_FILE = std::string(FLI_TESTDATA_DIR) + "/flc/2422.flc";

Bytes read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

constexpr std::uint16_t W = 640, H = 480;
constexpr int WORD_DELTA_RECORDS = 8;

// The file's header gives every record as a frame.
const bench::WordDeltaAnimation& word_delta_animation() {
  static const bench::WordDeltaAnimation animation =
      bench::make_word_delta_animation(WORD_DELTA_RECORDS, W, H, WORD_DELTA_RECORDS);
  return animation;
}

// Decodes the first pass of the decoder `open()` returns, from opening it on.
template <typename Open>
void first_pass(benchmark::State& state, Open open) {
  std::uint64_t records = 0, painted_bytes = 0;
  for (auto _ : state) {
    base::Result<flc::Decoder> opened = open();
    if (!opened) throw std::runtime_error(opened.error().what);
    flc::Decoder& decoder = *opened;
    flc::Record record;
    for (base::Result<bool> read = decoder.next(record); read && *read; read = decoder.next(record)) {
      records += record.frame ? 1u : 0u;
    }
    benchmark::DoNotOptimize(decoder.indices());
    painted_bytes += decoder.painted_bytes();
  }
  state.counters["records/s"] = benchmark::Counter(static_cast<double>(records), benchmark::Counter::kIsRate);
  state.counters["painted_bytes/s"] =
      benchmark::Counter(static_cast<double>(painted_bytes), benchmark::Counter::kIsRate);
}

void BM_Flc2422FirstPassFromFile(benchmark::State& state) {
  first_pass(state, [] { return flc::Decoder::from_file(REAL_FILE); });
}
BENCHMARK(BM_Flc2422FirstPassFromFile)->UseRealTime();

void BM_Flc2422FirstPassInMemory(benchmark::State& state) {
  static const Bytes file = read_file(REAL_FILE);
  first_pass(state, [] { return flc::Decoder::from_bytes(file); });
}
BENCHMARK(BM_Flc2422FirstPassInMemory)->UseRealTime();

void BM_FlcWordDeltas640x480(benchmark::State& state) {
  const Bytes& file = word_delta_animation().file;
  first_pass(state, [&file] { return flc::Decoder::from_bytes(file); });
}
BENCHMARK(BM_FlcWordDeltas640x480)->UseRealTime();

// The limit for the one before: each of its frames' pictures copied once,
// from pictures apart in memory as the decoded ones are. Its time over this
// one's is how many memcpys of the frames decoding costs.
void BM_MemcpyWordDeltaFrames640x480(benchmark::State& state) {
  const std::vector<Picture>& pictures = word_delta_animation().pictures;
  Picture target(std::size_t{W} * H);
  std::uint64_t records = 0, painted_bytes = 0;
  for (auto _ : state) {
    for (const Picture& picture : pictures) {
      benchmark::DoNotOptimize(picture.data());
      std::memcpy(target.data(), picture.data(), picture.size());
      benchmark::ClobberMemory();
      painted_bytes += picture.size();
    }
    records += pictures.size();
  }
  state.counters["records/s"] = benchmark::Counter(static_cast<double>(records), benchmark::Counter::kIsRate);
  state.counters["painted_bytes/s"] =
      benchmark::Counter(static_cast<double>(painted_bytes), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MemcpyWordDeltaFrames640x480)->UseRealTime();

#if defined(__x86_64__)
// The word-delta file's packets with their starts found beforehand: for each
// line, where its row is and its packets' offsets in the file.
struct KnownPackets {
  struct Line {
    std::size_t row = 0;
    std::size_t first = 0;
    std::size_t count = 0;
  };
  std::vector<std::vector<Line>> records;
  std::vector<std::uint32_t> starts;
};

KnownPackets find_packets(const Bytes& file) {
  KnownPackets known;
  std::size_t record = fli::FLI_HEADER_BYTES;
  while (record + fli::FRAME_HEADER_BYTES <= file.size()) {
    const fli::FrameHeader frame = fli::parse_frame_header(&file[record]);
    std::size_t chunk = record + fli::FRAME_HEADER_BYTES;
    for (std::uint16_t c = 0; c < frame.chunks; ++c) {
      const fli::ChunkHeader header = fli::parse_chunk_header(&file[chunk]);
      if (header.type != fli::FLC_WORD_DELTA) throw std::runtime_error("not a word-delta chunk");
      std::size_t at = chunk + fli::CHUNK_HEADER_BYTES;
      const std::uint16_t lines = fli::read_u16(&file[at]);
      at += 2;
      std::vector<KnownPackets::Line>& rows = known.records.emplace_back();
      std::size_t y = 0;
      for (std::uint16_t line = 0; line < lines; ++line, ++y) {
        std::uint16_t word = fli::read_u16(&file[at]);
        for (; word >> 14 == 3; word = fli::read_u16(&file[at])) {
          y += 0x10000u - word;
          at += 2;
        }
        if (word >> 14 != 0) throw std::runtime_error("a word other than a skip or a packet count");
        at += 2;
        rows.push_back({y * W, known.starts.size(), word});
        for (std::uint16_t packet = 0; packet < word; ++packet) {
          known.starts.push_back(static_cast<std::uint32_t>(at));
          const std::uint8_t count = file[at + 1];
          at += count < 0x80 ? 2 + 2 * std::size_t{count} : 4;
        }
      }
      chunk += header.size;
    }
    record += frame.size;
  }
  return known;
}

// Each packet's run stored where it goes, as the decoder's wide runs store
// it, with nothing checked and nothing noted.
[[gnu::target("avx512bw,avx512vl,bmi2")]] void store_known_packets(const Bytes& file,
                                                                   const KnownPackets& known,
                                                                   std::size_t record,
                                                                   std::uint8_t* picture) {
  // In locals: a store into the picture could otherwise alias them.
  const std::uint8_t* const bytes = file.data();
  const std::uint32_t* const starts = known.starts.data();
  for (const KnownPackets::Line& line : known.records[record]) {
    std::uint8_t* const row = picture + line.row;
    const std::uint32_t* const end = starts + line.first + line.count;
    std::size_t x = 0;
    for (const std::uint32_t* start = starts + line.first; start != end; ++start) {
      const std::uint8_t* const packet = bytes + *start;
      // With no branch, as the decoder: which kind comes is random. All 1
      // for a repeat: n is 2 * count for a copy, 2 * (256 - count) else.
      const std::size_t count = packet[1];
      const std::size_t repeat = 0 - (count >> 7);
      const std::size_t n = ((2 * count) ^ repeat) + (repeat & 513);
      const auto copied = static_cast<__mmask32>(~repeat);
      x += packet[0];
      std::uint16_t pair;
      std::memcpy(&pair, packet + 2, 2);
      const __m256i pairs = _mm256_set1_epi16(static_cast<short>(pair));
      if (n <= 32) [[likely]] {
        const __mmask32 run = _bzhi_u32(~0u, static_cast<unsigned>(n));
        _mm256_mask_storeu_epi8(row + x, run, _mm256_mask_loadu_epi8(pairs, run & copied, packet + 2));
      } else {
        for (std::size_t done = 0; done < n; done += 32) {
          const __mmask32 run = _bzhi_u32(~0u, static_cast<unsigned>(std::min<std::size_t>(n - done, 32)));
          _mm256_mask_storeu_epi8(row + x + done, run,
                                  _mm256_mask_loadu_epi8(pairs, run & copied, packet + 2 + done));
        }
      }
      x += n;
    }
  }
}

// The least a decoder that goes from packet to packet does on the word-delta
// file: each run stored, the packets' starts found beforehand. Its time over
// BM_MemcpyWordDeltaFrames640x480's is the floor of the decoder's ratio to
// that copy on this file.
void BM_StoreKnownWordDeltaPackets640x480(benchmark::State& state) {
  __builtin_cpu_init();
  if (!__builtin_cpu_supports("avx512bw") || !__builtin_cpu_supports("avx512vl") ||
      !__builtin_cpu_supports("bmi2")) {
    state.SkipWithError("the processor has no AVX-512BW/VL and BMI2");
    return;
  }
  const bench::WordDeltaAnimation& animation = word_delta_animation();
  const KnownPackets known = find_packets(animation.file);
  Picture picture(std::size_t{W} * H);
  for (std::size_t r = 0; r < known.records.size(); ++r)
    store_known_packets(animation.file, known, r, picture.data());
  if (picture != animation.pictures.back())
    throw std::runtime_error("the stored runs are not the last picture");
  std::uint64_t records = 0, packets = 0;
  for (auto _ : state) {
    for (std::size_t r = 0; r < known.records.size(); ++r) {
      store_known_packets(animation.file, known, r, picture.data());
      benchmark::ClobberMemory();
    }
    records += known.records.size();
    packets += known.starts.size();
  }
  state.counters["records/s"] = benchmark::Counter(static_cast<double>(records), benchmark::Counter::kIsRate);
  state.counters["packets/s"] = benchmark::Counter(static_cast<double>(packets), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_StoreKnownWordDeltaPackets640x480)->UseRealTime();

// The length of the packet at `packet`, with no branch: one comparison and
// one conditional move, as the decoder finds it.
inline std::size_t packet_length(const std::uint8_t* packet) {
  const std::size_t count = packet[1];
  std::size_t length = 4;
  asm("cmpq $0x80, %[count]\n\tcmovbq %[literal], %[length]"
      : [length] "+r"(length)
      : [count] "r"(count), [literal] "r"(2 + 2 * count)
      : "cc");
  return length;
}

// The sum of where each line's packets end, found by walking from packet to
// packet from each line's first, given.
std::size_t walk_packets(const Bytes& file, const KnownPackets& known, std::size_t record) {
  const std::uint8_t* const bytes = file.data();
  std::size_t ends = 0;
  for (const KnownPackets::Line& line : known.records[record]) {
    if (line.count == 0) continue;
    const std::uint8_t* packet = bytes + known.starts[line.first];
    for (std::size_t i = 0; i < line.count; ++i) packet += packet_length(packet);
    ends += static_cast<std::size_t>(packet - bytes);
  }
  return ends;
}

// The other half of the floor: the walk alone, each line's first packet
// given and nothing stored. Each packet's start waits on the count byte of
// the packet before it.
void BM_WalkWordDeltaPackets640x480(benchmark::State& state) {
  const bench::WordDeltaAnimation& animation = word_delta_animation();
  const KnownPackets known = find_packets(animation.file);
  std::size_t expected = 0, walked = 0;
  for (std::size_t r = 0; r < known.records.size(); ++r) {
    for (const KnownPackets::Line& line : known.records[r]) {
      if (line.count == 0) continue;
      const std::uint32_t last = known.starts[line.first + line.count - 1];
      expected += last + packet_length(&animation.file[last]);
    }
    walked += walk_packets(animation.file, known, r);
  }
  if (walked != expected) throw std::runtime_error("the walk did not end where the packets do");
  std::uint64_t packets = 0;
  for (auto _ : state) {
    for (std::size_t r = 0; r < known.records.size(); ++r) {
      benchmark::DoNotOptimize(walk_packets(animation.file, known, r));
    }
    packets += known.starts.size();
  }
  state.counters["packets/s"] = benchmark::Counter(static_cast<double>(packets), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WalkWordDeltaPackets640x480)->UseRealTime();
#endif

// The limit: one picture copied, as the C library does it.
void BM_Memcpy(benchmark::State& state) {
  const auto bytes = static_cast<std::size_t>(state.range(0));
  // Written first, so that the source is real memory and not the zero page.
  std::vector<std::uint8_t> source(bytes), target(bytes);
  for (std::size_t i = 0; i < bytes; ++i) source[i] = static_cast<std::uint8_t>(i * 7);
  for (auto _ : state) {
    benchmark::DoNotOptimize(source.data());
    std::memcpy(target.data(), source.data(), bytes);
    benchmark::ClobberMemory();
  }
  state.counters["painted_bytes/s"] =
      benchmark::Counter(static_cast<double>(bytes), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_Memcpy)->Arg(320 * 200)->Arg(640 * 480);

}  // namespace

BENCHMARK_MAIN();
