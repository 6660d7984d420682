// `flitool play`: a file shown at its own pace, with the controls of a media
// player, in a view that a person watches. The pictures come through the
// picture interface: FLI files through the player's own loop, FLC files
// through the FLC decoder; every record is decoded, in order, and each frame
// is shown for at least one refresh.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "base/result.h"
#include "pictures/pictures.h"
#include "platform/views/picture_view.h"

namespace viewer {

struct PlayOptions {
  std::uint32_t fps = 0;  // frames a second asked for; 0 keeps the file's pace
  bool once = false;      // each frame once, then end
};

// What the title or the status line says: "a.fli  12/384  14 fps  paused".
// `frames_per_second` 0 stands for one frame per refresh.
std::string status_text(const std::string& name, std::uint32_t frame, std::uint32_t frames,
                        double frames_per_second, bool paused);

// Opens the view once the file's header is known, given the size of the
// pictures to come (an FLI file's are 320 x 200 whatever its header says, as
// the player draws them); nullptr when none opens.
using ViewOpener = std::function<std::unique_ptr<platform::PictureView>(const pictures::HeaderFacts&)>;

// Plays the file at `path` until the user quits, or the last frame's delay is
// over with `once`. An error when the reading stops at a fault or cannot read
// the file (the reading's error), when no view opens, or when the file holds
// no frame record (a fault); nothing has been written of any of them.
base::Status play(const std::string& path, const PlayOptions& options, const ViewOpener& open_view);

}  // namespace viewer
