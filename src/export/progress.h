// How a job tells of its progress.
#pragma once

#include <cstdint>
#include <functional>

namespace exporter {

// Called with the number of pictures done so far and the number the job
// expects.
using Progress = std::function<void(std::uint32_t done, std::uint32_t total)>;

}  // namespace exporter
