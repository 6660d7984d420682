// flitool sheet: every frame in one PNG, and the JSON description that
// sprite editors and game engines read.
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <span>

#include "checked_output.h"
#include "commands.h"
#include "export/sheet_job.h"
#include "fli/format.h"
#include "fli/records.h"
#include "flitool.h"
#include "formats/png/png_writer.h"
#include "progress.h"
#include "report.h"

namespace flitool {
namespace {

// OUT with .json in place of .png, or .json added to a name without it.
std::string description_name(const std::string& out) {
  const std::filesystem::path name(out);
  std::string extension = name.extension().string();
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (extension == ".png") return std::filesystem::path(name).replace_extension(".json").string();
  return out + ".json";
}

// Writes the picture and its description, each under a temporary name until
// both are complete, so that a failure leaves neither half-written.
base::Status write_both(base::OutputTarget image_target, std::span<const std::uint8_t> image,
                        base::OutputTarget json_target, const std::string& json) {
  base::Result<base::OutputFile> image_file = base::OutputFile::create(std::move(image_target));
  if (!image_file) return image_file.error();
  base::Result<base::OutputFile> json_file = base::OutputFile::create(std::move(json_target));
  if (!json_file) return json_file.error();
  if (base::Status written = image_file->write(image.data(), image.size()); !written) return written;
  if (base::Status written = json_file->write(json.data(), json.size()); !written) return written;
  if (base::Status committed = image_file->commit(); !committed) return committed;
  return json_file->commit();
}

// Plans the sheet from the file's header alone, so that a sheet too large is
// refused before any frame is decoded. A file too short for a header, of
// neither variant, or whose header gives no frame or an empty picture is left
// to the reading, which reports it as it always does.
base::Status plan_from_header(const std::string& path, const exporter::SheetRequest& request) {
  std::uint8_t bytes[fli::FLI_HEADER_BYTES];
  std::FILE* stream = std::fopen(path.c_str(), "rb");
  if (!stream) return {};
  const std::size_t got = std::fread(bytes, 1, sizeof bytes, stream);
  std::fclose(stream);
  if (got != sizeof bytes) return {};
  const fli::FliHeader header = fli::parse_fli_header(bytes);
  if (header.magic != fli::FLI_MAGIC && header.magic != fli::FLC_MAGIC) return {};
  const pictures::HeaderFacts facts{
      .variant = header.magic == fli::FLC_MAGIC ? pictures::Variant::Flc : pictures::Variant::Fli,
      .frames = header.frames,
      .width = header.width,
      .height = header.height};
  if (facts.frames == 0 || exporter::picture_width(facts) == 0 || exporter::picture_height(facts) == 0)
    return {};
  const base::Result<exporter::SheetLayout> layout = exporter::plan_sheet_for(facts, request);
  if (!layout) return exporter::naming(layout.error(), path);
  return {};
}

}  // namespace

int run_sheet(const Request& request) {
  const std::string& path = request.operands[0];
  const std::string& out = request.operands[1];
  if (out == "-" && request.json_path.empty()) {
    report(base::fail("a sheet on standard output needs --json PATH (try flitool sheet --help)"));
    return STATUS_USAGE;
  }
  const std::string json = request.json_path.empty() ? description_name(out) : request.json_path;
  if (json == out) {
    report(base::fail(out, "the sheet and its description need names of their own"));
    return STATUS_USAGE;
  }
  std::optional<base::OutputTarget> image_target = check_output_for(out, {path});
  if (!image_target) return STATUS_OUTPUT_ERROR;
  std::optional<base::OutputTarget> json_target = check_output_for(json, {path, out});
  if (!json_target || !check_input_opens(path)) return STATUS_OUTPUT_ERROR;

  exporter::SheetRequest sheet_request;
  sheet_request.columns = request.columns;
  sheet_request.scale = request.scale != 0 ? request.scale : 1;
  sheet_request.fps = request.fps;
  sheet_request.names = {.input = std::filesystem::path(path).filename().string(),
                         .image = out == "-" ? "-" : std::filesystem::path(out).filename().string(),
                         .app = "flitool",
                         .version = FLITOOL_VERSION};
  if (const base::Status planned = plan_from_header(path, sheet_request); !planned) {
    report(planned.error());
    return STATUS_OUTPUT_ERROR;
  }
  ProgressBar bar;
  const base::Result<exporter::SheetExport> made =
      exporter::export_sheet(path, sheet_request, bar.callback("sheet"));
  bar.end(!made || made->result.read_status == STATUS_PLAYED);
  if (!made) {
    report(made.error());
    return STATUS_OUTPUT_ERROR;
  }
  if (made->result.read_status != STATUS_PLAYED) return made->result.read_status;

  const exporter::Sheet& sheet = made->sheet;
  formats::PngWriter writer;
  const auto png = sheet.indexed ? writer.encode_indexed(sheet.picture.picture())
                                 : writer.encode_rgba(sheet.layout.width, sheet.layout.height, sheet.rgba);
  if (!png) {
    report(base::fail(out, png.error().what));
    return STATUS_OUTPUT_ERROR;
  }
  const base::Status written =
      write_both(std::move(*image_target), *png, std::move(*json_target), sheet.json);
  if (!written) {
    report(written.error());
    return STATUS_OUTPUT_ERROR;
  }
  std::fprintf(out == "-" ? stderr : stdout, "%s written to %s (%ux%u), described in %s\n",
               count_of(made->result.frames_written, "frame").c_str(), out.c_str(),
               static_cast<unsigned>(sheet.layout.width), static_cast<unsigned>(sheet.layout.height),
               json.c_str());
  return STATUS_PLAYED;
}

}  // namespace flitool
