#include "cli/convert.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string_view>
#include <string>
#include <unordered_map>

#include "cli/jobs.h"
#include "cli/smallgroups.h"
#include "cli/motif.h"
#include "cli/notes.h"
#include "cli/preview.h"
#include "cli/progress.h"
#include "cli/resample.h"
#include "cli/tally.h"
#include "cli/tones.h"
#include "cli/trim.h"
#include "conversion/outline.h"
#include "conversion/pcbfile.h"
#include "generated/version.h"
#include "platform/codepage.h"
#include "platform/errors.h"
#include "platform/filenames.h"
#include "platform/files.h"
#include "image/load.h"
#include "platform/processors.h"
#include "platform/stringlist.h"

namespace cli {

using platform::U;
using platform::UString;

namespace {

const char* KindName(image::PictureKind kind) {
  switch (kind) {
    case image::PictureKind::Metafile: return "a metafile, ";
    case image::PictureKind::Icon: return "an icon, ";
    case image::PictureKind::Tiff: return "a TIFF image, ";
    default: return "";
  }
}

// The kinds this build converts, for the message about a file of another kind.
#ifdef _WIN32
constexpr const char* kKindsRead = "BMP, PNG, JPEG and GIF";
#else
constexpr const char* kKindsRead = "BMP, PNG, JPEG, GIF and SVG";
#endif

// The message for a file of a kind that is not converted.
platform::Exception NotConverted(const UString& input, image::PictureKind kind) {
  return platform::Exception(U("The file \"" + platform::Utf16ToUtf8(input) + "\" is " + KindName(kind) +
                               "not a picture this program converts; it converts " + kKindsRead + " files"));
}

// The picture file, refused with a message that says which kinds are read
// when neither its content nor its name is that of a kind.
image::PictureFile OpenPicture(const UString& input) {
  try {
    return image::PictureFile(input);
  } catch (const platform::EInvalidGraphicFormat&) {
    throw NotConverted(input, image::PictureKind::None);
  }
}

// Refuses a picture file of a kind that is only known by its header, checked
// by it as the window checks it, for the window's message when the file is
// not even that.
void CheckConverted(const image::PictureFile& file, const UString& input) {
  if (!file.Decodable() && file.Kind() != image::PictureKind::Svg)
    throw NotConverted(input, image::LoadPictureFromFile(input).Kind());
}

// Transparency counts unless --no-alpha, but a bitmap's only with --alpha, as
// the window ignores it; what it would change is then counted for a note.
AlphaUse AlphaFor(const image::PictureFile& file, const ConvertRequest& request) {
  if (request.alpha) return *request.alpha ? AlphaUse::Apply : AlphaUse::Ignore;
  return file.Kind() == image::PictureKind::Bitmap ? AlphaUse::Count : AlphaUse::Apply;
}

// What reading a picture found out about its size.
struct Reading {
  int32_t SourceWidth = 0, SourceHeight = 0;
  int32_t BoardWidth = 0, BoardHeight = 0;  // the board's pixels: the rows' unless they are the outline's grid
  bool Resampled = false;
  bool Drawn = false;  // from a vector (an SVG), at the size asked for
};

// The rows of the picture, or of the part of it inside `crop` (in the pixels
// of its own size), sized as `size` asks, into `sink`. A raster picture is
// resampled; an SVG is drawn at that size from the vector.
Reading ReadPicture(image::PictureFile& file, const ConvertRequest& request, AlphaUse alpha, const SizeRequest& size,
                    const Box* crop, image::RowSink& sink, Resampler::Grid grid) {
  const int pitch = request.settings.Scale;
  if (file.Kind() == image::PictureKind::Svg) {
    const image::svg::Document svg = file.ReadSvg();
    image::svg::Area area{0, 0, svg.Width(), svg.Height()};
    if (crop) {
      const PixelSize own = DrawingSize(SizeRequest{}, pitch, svg.Width(), svg.Height());
      const double x = svg.Width() / static_cast<double>(own.Width), y = svg.Height() / static_cast<double>(own.Height);
      area = {crop->Left * x, crop->Top * y, crop->Width() * x, crop->Height() * y};
    }
    const PixelSize drawn = DrawingSize(size, pitch, area.Width, area.Height);
    // An outline's grid: the board drawn at two samples a board unit.
    const PixelSize rendered = grid == Resampler::Grid::Outline ? OutlineGrid(drawn, pitch, 0, 0) : drawn;
    svg.Render(rendered.Width, rendered.Height, sink, request.max_pixels, 0, area);
    const int32_t w = static_cast<int32_t>(drawn.Width), h = static_cast<int32_t>(drawn.Height);
    return {w, h, w, h, false, true};
  }
  Resampler resampler(sink, size, pitch, alpha == AlphaUse::Apply, grid);
  std::optional<CropSink> cropper;
  if (crop) cropper.emplace(resampler, *crop);
  file.Decode(cropper ? static_cast<image::RowSink&>(*cropper) : resampler, request.max_pixels);
  return {resampler.SourceWidth(), resampler.SourceHeight(), static_cast<int32_t>(resampler.Board().Width),
          static_cast<int32_t>(resampler.Board().Height), resampler.Resampled(), false};
}

// The motif as it is hatched, and what reading it found out on the way.
struct Motif {
  conversion::DarkMask Mask;
  int32_t SourceWidth = 0, SourceHeight = 0;
  int32_t BoardWidth = 0, BoardHeight = 0;  // the board's pixels; the mask's unless --outline
  bool Resampled = false;
  bool Drawn = false;  // from a vector
  uint64_t TransparentInMotif = 0;  // with opacity ignored
  RemovedGroups Despeckled;
  // With --trim, when it cut margins: the part of the picture kept, in its
  // own pixels, and the picture's size.
  std::optional<Box> Trimmed;
  int32_t PictureWidth = 0, PictureHeight = 0;
  // The part of the sized mask kept when the margins the sizing left were
  // cut from it (BoardWidth and BoardHeight are still the sized mask's).
  std::optional<Box> CutTo;
};

// The motif under `rule` of the picture, or of the part of it inside `crop`,
// sized as `size` asks (the part alone), before despeckling.
Motif ReadMotif(const UString& input, const ConvertRequest& request, image::DarkRule rule, const SizeRequest& size,
                const Box* crop = nullptr, std::optional<Resampler::Grid> grid = std::nullopt) {
  image::PictureFile file = OpenPicture(input);
  CheckConverted(file, input);
  const AlphaUse alpha = AlphaFor(file, request);
  MotifMaskBuilder builder(rule, alpha);
  const Reading reading = ReadPicture(file, request, alpha, size, crop, builder,
                                      grid.value_or(request.outline ? Resampler::Grid::Outline : Resampler::Grid::Board));
  Motif m;
  m.Mask = std::move(builder.Mask());
  m.SourceWidth = reading.SourceWidth;
  m.SourceHeight = reading.SourceHeight;
  m.BoardWidth = reading.BoardWidth;
  m.BoardHeight = reading.BoardHeight;
  m.Resampled = reading.Resampled;
  m.Drawn = reading.Drawn;
  m.TransparentInMotif = builder.TransparentInMotif();
  return m;
}

// The samples of the mask a pixel of the board holds: 1 but for an outline.
double SamplesPerPixel(const ConvertRequest& request, const Motif& m) {
  if (!request.outline || !m.BoardWidth || !m.BoardHeight) return 1;
  return static_cast<double>(m.Mask.Width()) * m.Mask.Height() / (static_cast<double>(m.BoardWidth) * m.BoardHeight);
}

// What --despeckle N removes: groups of fewer than N pixels of the board,
// counted in the samples of the mask (finer with --outline), so that the
// specks removed are as large on the board either way.
uint32_t DespeckleSamples(const ConvertRequest& request, const Motif& m) {
  const double per_pixel = SamplesPerPixel(request, m);
  if (per_pixel == 1) return request.despeckle;
  return static_cast<uint32_t>(std::clamp(std::llround(request.despeckle * per_pixel), 1LL, 4294967295LL));
}

// Removes what --despeckle asks from the motif. The pixels removed are
// counted in the board's pixels whatever grid the mask is, at least one
// where anything was.
void Despeckle(const ConvertRequest& request, Motif& m) {
  m.Despeckled = RemoveSmallGroups(m.Mask, DespeckleSamples(request, m));
  const double per_pixel = SamplesPerPixel(request, m);
  if (per_pixel != 1 && m.Despeckled.Pixels)
    m.Despeckled.Pixels =
        std::max<uint64_t>(1, static_cast<uint64_t>(std::llround(static_cast<double>(m.Despeckled.Pixels) / per_pixel)));
}

// The tones the dark test meets in the picture: at its own pixels, or sized
// as `size` asks.
ToneHistogram ReadTones(const UString& input, const ConvertRequest& request, const SizeRequest& size) {
  image::PictureFile file = OpenPicture(input);
  CheckConverted(file, input);
  const AlphaUse alpha = AlphaFor(file, request);
  ToneHistogram tones(alpha == AlphaUse::Apply);
  ReadPicture(file, request, alpha, size, nullptr, tones, Resampler::Grid::Board);
  return tones;
}

// The motif cut to its bounding box. At the picture's own size the box is
// that of the despeckled motif. To be sized, the picture is read twice: at
// its own pixels for the box, then the box alone is sized, despeckled and cut
// once more to what the sizing left of its edges. Specks at the box's edges
// that the sizing lost or --despeckle removed (whose groups count pixels of
// the sized motif) leave margins there; then the motif's box within what is
// drawn is sized once more. An outline's mask is the board's grid of samples:
// it is not cut, its board is the sized box's. The box is found on the
// board's pixels whatever grid the motif is traced on.
Motif TrimmedMotif(const UString& input, const ConvertRequest& request, image::DarkRule rule) {
  Motif own = ReadMotif(input, request, rule, SizeRequest{}, nullptr, Resampler::Grid::Board);
  const Box whole{0, 0, own.Mask.Width(), own.Mask.Height()};
  // At its own size a raster picture's outline is traced on its pixels, so
  // the box is cut from them; an SVG's outline is drawn finer, from the box.
  if (request.size.mode == SizeRequest::Mode::Pixels && !(request.outline && own.Drawn)) {
    if (request.despeckle) Despeckle(request, own);
    const Box box = MotifBox(own.Mask);
    if (!box.Empty() && !(box == whole)) {
      own.Mask = Cut(own.Mask, box);
      own.BoardWidth = box.Width(), own.BoardHeight = box.Height();
      own.Trimmed = box;
      own.PictureWidth = whole.Right, own.PictureHeight = whole.Bottom;
    }
    return own;
  }
  Box box = MotifBox(own.Mask);
  if (box.Empty()) {
    Motif plain = ReadMotif(input, request, rule, request.size);
    if (request.despeckle) Despeckle(request, plain);
    return plain;
  }
  for (bool again = true;; again = false) {
    Motif sized = ReadMotif(input, request, rule, request.size, &box);
    if (request.despeckle) Despeckle(request, sized);
    const Box drawn = MotifBox(sized.Mask);
    const int32_t w = sized.Mask.Width(), h = sized.Mask.Height();
    if (!(box == whole) || !(drawn == Box{0, 0, w, h})) {
      sized.Trimmed = box;
      sized.PictureWidth = whole.Right, sized.PictureHeight = whole.Bottom;
    }
    if (drawn.Empty()) return sized;
    // An edge of the motif that covers a new pixel only in part may leave it
    // light: a margin of one pixel is the sizing's, a wider one lost specks.
    const bool margins = drawn.Left > 1 || drawn.Top > 1 || w - drawn.Right > 1 || h - drawn.Bottom > 1;
    if (again && margins) {
      // What is drawn, in the picture's pixels (rounded outward), and the
      // motif's box inside it.
      const auto back = [](int32_t from, int32_t length, int32_t at, int32_t of, bool up) {
        const int64_t scaled = static_cast<int64_t>(length) * at;
        return from + static_cast<int32_t>((scaled + (up ? of - 1 : 0)) / of);
      };
      const Box part{back(box.Left, box.Width(), drawn.Left, w, false), back(box.Top, box.Height(), drawn.Top, h, false),
                     back(box.Left, box.Width(), drawn.Right, w, true),
                     back(box.Top, box.Height(), drawn.Bottom, h, true)};
      const Box inside = MotifBox(Cut(own.Mask, part));
      if (!inside.Empty()) {
        box = Box{part.Left + inside.Left, part.Top + inside.Top, part.Left + inside.Right, part.Top + inside.Bottom};
        continue;
      }
    }
    if (!request.outline && !(drawn == Box{0, 0, w, h})) {
      sized.Mask = Cut(sized.Mask, drawn);
      sized.CutTo = drawn;
    }
    return sized;
  }
}

// A message as it is printed: the names in it cannot drive the terminal.
std::string Message(const platform::Exception& e) {
  UString message = e.Message();
  if (!e.Detail().empty()) message += U(" (" + e.Detail() + ")");
  return platform::Printable(platform::Utf16ToUtf8(platform::WithFullStop(message)));
}

// A name as it is printed.
std::string Shown(const UString& name) { return platform::Printable(platform::Utf16ToUtf8(name)); }

// The files one input of the run writes, or why it writes none.
struct Target {
  UString output;
  std::optional<UString> preview;
  std::string refusal;  // why the input is not converted; empty: it is
  std::string output_key, preview_key;  // the files decided for them
};

}  // namespace

// The files of a run by their identity (platform::IdentifyFile's Key): its
// inputs, the files decided for its targets, and the files it makes, each
// with whose it is. Shared by the conversions of a batch.
class RunFiles {
 public:
  struct Owner {
    size_t input;
    bool is_input;  // else one of the input's targets
    std::string name;
  };

  // The first owner of a file stays its owner.
  void Add(const std::string& key, const Owner& owner) {
    std::lock_guard<std::mutex> lock(mutex_);
    owners_.emplace(key, owner);
  }
  std::optional<Owner> Find(const std::string& key) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = owners_.find(key);
    if (it == owners_.end()) return std::nullopt;
    return it->second;
  }

  // The check of one target of input k: what it resolves to must be the
  // file decided for it, or a file that is no other file of the run.
  platform::TargetCheck CheckFor(size_t k, const char* role, const UString& path, const std::string& decided) const {
    return [this, k, role, path, decided](const platform::FileIdentity& resolved) {
      if (resolved.Key == decided) return;
      const std::optional<Owner> owner = Find(resolved.Key);
      if (!owner || (!owner->is_input && owner->input == k)) return;
      throw platform::Exception(U(std::string("the ") + role + " \"" + platform::Utf16ToUtf8(path) + "\" now names " +
                                  (owner->is_input ? "the input \"" + owner->name + "\""
                                                   : "\"" + owner->name + "\", a target of another input") +
                                  ", and is not replaced"));
    };
  }

 private:
  mutable std::mutex mutex_;
  std::unordered_map<std::string, Owner> owners_;
};

namespace {

// Whether -o or --preview names a folder to write into: with several inputs
// always; with one, when it ends in a delimiter or is a folder.
bool NamesFolder(const UString& path, bool batch) {
  return !path.empty() && (batch || platform::ExtractFileName(path).empty() || platform::IsFolder(path));
}

// Makes the folders that -o and --preview name where they are to be made:
// with several inputs, or when the name ends in a delimiter.
void MakeOutputFolders(const Options& o) {
  for (const std::optional<UString>* given : {&o.output, &o.preview})
    if (*given && !(*given)->empty() && (o.inputs.size() > 1 || platform::ExtractFileName(**given).empty()))
      platform::MakeFolders(**given);
}

// The files of every input, decided before any is converted and in input
// order, so that of two inputs with one target the later one fails whichever
// would finish first.
// Whether a file is a picture of a kind known by its content or name.
bool IsPicture(const UString& path) {
  try {
    const image::PictureFile file(path);
    return true;
  } catch (const platform::Exception&) {
    return false;
  }
}

std::vector<Target> DecideTargets(const Options& o, RunFiles& files) {
  // An input's output and preview are files, or go into the folders that -o
  // and --preview name, each named after its input.
  const bool batch = o.inputs.size() > 1;
  const bool output_folder = o.output && NamesFolder(*o.output, batch);
  const bool preview_folder = o.preview && NamesFolder(*o.preview, batch);
  std::vector<Target> targets(o.inputs.size());
  std::vector<platform::FileIdentity> sources;
  for (size_t k = 0; k < o.inputs.size(); ++k) {
    sources.push_back(platform::IdentifyFile(o.inputs[k]));
    if (sources.back().Exists) files.Add(sources.back().Key, {k, true, platform::Utf16ToUtf8(o.inputs[k])});
  }
  for (size_t k = 0; k < o.inputs.size(); ++k) {
    const UString& input = o.inputs[k];
    Target& t = targets[k];
    t.output = conversion::DefaultOutputPath(input);
    if (o.output)
      t.output = output_folder ? platform::InFolder(*o.output, platform::ExtractFileName(t.output)) : *o.output;
    if (o.preview)
      t.preview = preview_folder
                      ? platform::InFolder(*o.preview, platform::ExtractFileName(platform::ChangeFileExt(input, u".svg")))
                      : *o.preview;
    std::vector<UString> paths = {t.output};
    if (t.preview) paths.push_back(*t.preview);
    try {
#ifndef _WIN32
      // A pipe or a device keeps no file beside it: its output is named.
      // (On Windows neither is read: opening it as an input fails.)
      if (!o.output && platform::IsStream(input))
        throw platform::Exception(U("the input \"" + platform::Utf16ToUtf8(input) +
                                    "\" is a pipe or a device, not a file to write the output beside; name the "
                                    "output (or a folder for it) with -o"));
#endif
      // No file of the run may replace another: neither output this input
      // or the other output, and none what an earlier input claimed. Files
      // are compared as the system knows them, however they are spelled.
      const platform::FileIdentity& source = sources[k];
      t.output_key = platform::IdentifyFile(t.output).Key;
      if (source.Exists && t.output_key == source.Key)
        throw platform::Exception(U("the output \"" + platform::Utf16ToUtf8(t.output) + "\" would replace the input"));
      std::vector<std::string> keys = {t.output_key};
      if (t.preview) {
        t.preview_key = platform::IdentifyFile(*t.preview).Key;
        const bool replaces_input = source.Exists && t.preview_key == source.Key;
        if (replaces_input || t.preview_key == t.output_key)
          throw platform::Exception(U("the preview \"" + platform::Utf16ToUtf8(*t.preview) + "\" would replace the " +
                                      (replaces_input ? "input" : "output")));
        keys.push_back(t.preview_key);
      }
      for (size_t i = 0; i < keys.size(); ++i) {
        const std::optional<RunFiles::Owner> owner = files.Find(keys[i]);
        if (owner && !owner->is_input)
          throw platform::Exception(
              U("\"" + platform::Utf16ToUtf8(paths[i]) + "\" is also the target of an earlier input in this batch"));
        // Another input that is a picture is read while the run goes on, and
        // is the user's art: it is never replaced. One that is no picture
        // (an old PCB file among the inputs of "*") may be.
        if (owner && owner->is_input && IsPicture(o.inputs[owner->input]))
          throw platform::Exception(U(std::string(i == 0 ? "the output" : "the preview") + " \"" +
                                      platform::Utf16ToUtf8(paths[i]) + "\" would replace the input \"" + owner->name +
                                      "\" of this batch"));
      }
      for (size_t i = 0; i < keys.size(); ++i) files.Add(keys[i], {k, false, platform::Utf16ToUtf8(paths[i])});
    } catch (const platform::Exception& e) {
      t.refusal = Message(e);
    }
  }
  return targets;
}

}  // namespace

ConvertResult ConvertFile(const UString& input, const UString& output, const conversion::ConversionSettings& settings) {
  ConvertRequest request;
  request.settings = settings;
  return ConvertFile(input, output, request);
}

ConvertResult ConvertFile(const UString& input, const UString& output, const ConvertRequest& request) {
  const conversion::ConversionSettings& settings = request.settings;
  image::DarkRule rule = request.motif;
  std::optional<ToneSplit> split;
  if (request.auto_threshold) {
    const ToneHistogram tones = ReadTones(input, request, SizeRequest{});
    split = SplitTones(tones);
    // One tone has nothing to split: on a transparent ground it is the art
    // itself, every pixel of it at most the limit, or with --invert above it
    // (which black art cannot be); alone it is as dark as the window's limit
    // says.
    const bool on_ground = tones.Counted() < tones.Pixels();
    if (split) rule.Limit = split->Limit;
    else if (!on_ground) rule.Limit = image::DarkRule::kDefaultLimit;
    else if (!rule.Invert || !tones.Counted()) rule.Limit = image::DarkRule::kMaxLimit;
    else rule.Limit = tones.Darkest() > 0 ? tones.Darkest() - 1 : image::DarkRule::kDefaultLimit;
  }
  Motif motif;
  if (request.trim) {
    motif = TrimmedMotif(input, request, rule);
  } else {
    motif = ReadMotif(input, request, rule, request.size);
    if (request.despeckle) Despeckle(request, motif);
  }
  const RemovedGroups& despeckled = motif.Despeckled;
  conversion::DarkMask& mask = motif.Mask;
  // The row hatch's board is its mask, whatever trimming cut from it; the
  // picture was sized to the mask before the cut.
  const int32_t sized_width = motif.BoardWidth, sized_height = motif.BoardHeight;
  if (!request.outline) motif.BoardWidth = mask.Width(), motif.BoardHeight = mask.Height();

  // Both files are made before anything is written and put in place only
  // once both are complete, so a failed run touches neither. The records go
  // into the PCB file, and the preview into its own, as they are made.
  platform::OutputFile pcb(output, request.check_output);
  if (request.made) request.made(pcb.NewIdentity(), output);
  std::optional<platform::OutputFile> svg;
  if (request.preview) {
    svg.emplace(*request.preview, request.check_preview);
    if (request.made) request.made(svg->NewIdentity(), *request.preview);
  }

  // What the motif itself gives reason to note, before the tally below turns
  // it into its uncovered pixels.
  std::vector<std::string> motif_notes =
      // A motif cut to its box touches every edge: its corners tell nothing.
      Notes({0, motif.Trimmed ? nullptr : &mask, request.motif.Invert, motif.TransparentInMotif,
             !split || split->Separation >= kTwoTones});
  // Margins that --trim would cut, on the side that was asked for.
  const bool width_asked = request.size.mode == SizeRequest::Mode::Width;
  if (!request.trim && (width_asked || request.size.mode == SizeRequest::Mode::Height)) {
    const Box drawn = MotifBox(mask);
    const conversion::BoardMap map(settings.Scale, mask.Height());
    // The mask's pixels in mm; an outline's finer grid in proportion.
    auto mm = [&](int32_t pixels, int32_t of, int32_t board) {
      return request.outline ? map.PixelsMm(board) * pixels / of : map.PixelsMm(pixels);
    };
    const std::optional<std::string> note =
        drawn.Empty() ? std::nullopt
        : width_asked ? MarginNote("width", mm(drawn.Width(), mask.Width(), motif.BoardWidth),
                                   mm(mask.Width(), mask.Width(), motif.BoardWidth))
                      : MarginNote("height", mm(drawn.Height(), mask.Height(), motif.BoardHeight),
                                   mm(mask.Height(), mask.Height(), motif.BoardHeight));
    if (note) motif_notes.push_back(*note);
  }

  // An outline is drawn on the mask's samples; the plain hatch's pen is
  // checked on them too when statistics or a preview are asked for and the
  // picture was resampled (at the board's own pixels nothing is narrower
  // than a pixel).
  std::optional<conversion::FineGrid> grid;
  std::optional<conversion::OutlineDrawing> drawing;
  if (request.outline) {
    grid = conversion::FineGrid{mask.Width(), mask.Height(), motif.BoardWidth, motif.BoardHeight, settings.Scale};
    drawing = conversion::DrawOutline(mask, *grid, request.threads);
    if (drawing->TooDetailed)
      throw platform::EConversionError(
          u"The motif has too many edges to be drawn as outlines (noise or dithering rather than art); --despeckle "
          u"or a smaller --width gives fewer, or leave out --outline");
  }
  std::optional<conversion::PenCheck> check;
  std::optional<conversion::FineGrid> check_grid;
  if (drawing) {
    check = drawing->Check;
    check_grid = grid;
  } else if ((request.stats || request.preview) && (motif.Resampled || motif.Drawn)) {
    Motif fine = ReadMotif(input, request, rule, request.size, motif.Trimmed ? &*motif.Trimmed : nullptr,
                           Resampler::Grid::Outline);
    if (request.despeckle) {
      ConvertRequest own = request;
      own.outline = true;
      RemoveSmallGroups(fine.Mask, DespeckleSamples(own, fine));
    }
    // The fine mask spans the motif as it was sized, margins and all.
    check_grid = conversion::FineGrid{fine.Mask.Width(), fine.Mask.Height(), sized_width, sized_height, settings.Scale};
    check = conversion::CheckPen(fine.Mask, *check_grid, request.threads);
  }

  // Watching the records costs only when a preview or statistics are asked for.
  std::optional<Preview> preview;
  std::optional<RecordTally> tally;
  if (request.preview) {
    const double line_width =
        request.line_width_mm > 0 ? conversion::BoardMap::Units(request.line_width_mm) : settings.Scale;
    PenMarks marks{check ? &*check : nullptr, check_grid ? &*check_grid : nullptr};
    if (motif.CutTo && !drawing) marks.Left = motif.CutTo->Left, marks.Below = sized_height - motif.CutTo->Bottom;
    preview.emplace(mask, settings.Scale, line_width, platform::Utf16ToUtf8(platform::ExtractFileName(input)), *svg,
                    grid ? &*grid : nullptr, marks);
  }
  // The tally turns the motif into the uncovered pixels behind the hatching.
  if (!drawing && (request.preview || request.stats)) tally.emplace(mask, preview ? &*preview : nullptr);

  platform::StringList list;
  list.StreamTo(pcb, platform::AnsiCodePage());
  conversion::PcbLinesResult lines;
  std::optional<conversion::DarkMask> uncovered;  // of an outline
  if (drawing) {
    lines = conversion::BuildPcbLines(motif.BoardWidth, motif.BoardHeight, settings, settings.SegmentLayer(), output,
                                      list, platform::PathRules::Host, [&](platform::StringList& l, int layer) {
                                        return conversion::WriteOutline(*drawing, layer, l, preview ? &*preview : nullptr);
                                      });
    if (request.preview || request.stats) uncovered = conversion::UncoveredSamples(mask, *grid, drawing->Records);
  } else {
    lines = conversion::BuildPcbLines(mask, settings, output, list, platform::PathRules::Host, tally ? &*tally : nullptr);
  }
  list.Flush();
  if (tally) tally->Finish();
  if (preview) {
    preview->Finish(uncovered ? *uncovered : mask);
    svg->Finish();
  }
  if (svg) platform::CommitTogether({&pcb, &*svg});
  else pcb.Commit();

  ConvertResult result;
  result.Segments = lines.Segments;
  const conversion::BoardMap map(settings.Scale, motif.BoardHeight);
  result.WidthMm = map.PixelsMm(motif.BoardWidth);
  result.HeightMm = map.PixelsMm(motif.BoardHeight);
  result.Notes = Notes({lines.Segments, nullptr, request.motif.Invert, 0});
  result.Notes.insert(result.Notes.end(), motif_notes.begin(), motif_notes.end());
  // Where nothing was written nothing prints wider: the note on the empty
  // result says why.
  if (check && lines.Segments)
    if (const std::optional<std::string> note = PenNote(*check, map.PitchMm(), request.outline)) result.Notes.push_back(*note);
  if (lines.Segments == 0) {
    // No segment covers anything, so the tally left the motif as it was.
    EmptyFacts facts;
    facts.Rule = rule;
    facts.MotifPixels = CountPixels(mask);
    facts.DespeckleBelow = request.despeckle;
    facts.DespeckledGroups = despeckled.Groups;
    facts.DespeckledPixels = despeckled.Pixels;
    // The picture is read once more, only now, for what it holds instead.
    // The files are in place already: a picture that cannot be read again
    // (changed or gone meanwhile, memory short) only makes the note say less.
    std::optional<ToneHistogram> tones;
    if (!facts.MotifPixels && !facts.DespeckledPixels) {
      try {
        tones.emplace(ReadTones(input, request, request.size));
      } catch (const platform::Exception&) {
      } catch (const std::bad_alloc&) {
      }
    }
    facts.Tones = tones ? &*tones : nullptr;
    result.Notes.push_back(EmptyMotifNote(facts));
  }
  if (request.auto_threshold) result.Threshold = rule.Limit;

  if (request.stats) {
    Statistics s;
    if (drawing) {
      s.Outline = true;
      for (const conversion::OutlineRecord& r : drawing->Records) {
        if (r.Kind == conversion::SegmentKind::ContourStroke) ++s.ContourStrokes;
        if (r.Kind == conversion::SegmentKind::InsideRow) ++s.InsideRows;
        if (r.Kind == conversion::SegmentKind::MiddleLine) ++s.MiddleLines;
      }
      s.MotifPixels = drawing->Check.MotifSamples;
      s.UncoveredPixels = CountPixels(*uncovered);
      s.SampleWidth = grid->SampleWidth();
      s.SampleHeight = grid->SampleHeight();
    } else {
      s.HorizontalRuns = tally->Count(conversion::SegmentKind::HorizontalRun);
      s.ElongatedSinglePixels = tally->Count(conversion::SegmentKind::ElongatedSinglePixel);
      s.VerticalJoins = tally->Count(conversion::SegmentKind::VerticalJoin);
      s.DiagonalJoins = tally->Count(conversion::SegmentKind::DiagonalJoin);
      s.MotifPixels = tally->MotifPixels();
      s.UncoveredPixels = tally->UncoveredPixels();
    }
    if (check) {
      s.Checked = true;
      s.NarrowPercent = check->MotifSamples ? 100.0 * double(check->NarrowSamples) / double(check->MotifSamples) : 0;
      s.NarrowParts = check->NarrowParts;
      s.NarrowGaps = check->NarrowGaps;
      s.PenMm = map.PitchMm();
    }
    s.LightMotif = request.motif.Invert;
    s.WidthMm = result.WidthMm;
    s.HeightMm = result.HeightMm;
    s.FileBytes = pcb.Size();  // what was written, in the code page used
    s.Resampled = motif.Resampled ||
                  (!motif.Drawn && (sized_width != motif.SourceWidth || sized_height != motif.SourceHeight));
    s.SourceWidth = motif.SourceWidth;
    s.SourceHeight = motif.SourceHeight;
    s.Width = sized_width;
    s.Height = sized_height;
    s.TracedWidth = mask.Width();
    s.TracedHeight = mask.Height();
    if (motif.Trimmed) {
      s.Trimmed = true;
      s.PictureWidth = motif.PictureWidth;
      s.PictureHeight = motif.PictureHeight;
      s.TrimmedWidth = motif.Trimmed->Width();
      s.TrimmedHeight = motif.Trimmed->Height();
    }
    s.DespeckleBelow = request.despeckle;
    s.DespeckledGroups = despeckled.Groups;
    s.DespeckledPixels = despeckled.Pixels;
    result.Stats = s;
  }
  return result;
}

int Run(const std::vector<UString>& args, std::ostream& out, std::ostream& err) {
  return Run(args, out, err, Prompt{});
}

int Run(const std::vector<UString>& args, std::ostream& out, std::ostream& err, const Prompt& prompt) {
  Options o;
  try {
    o = ParseOptions(args, prompt.expand_input);
  } catch (const UsageError& e) {
    err << "vesmark-convert: " << platform::Printable(e.message) << "\n"
        << UsageText() << "Try 'vesmark-convert --help' for more.\n";
    return kExitUsage;
  }
  if (o.help) {
    out << HelpText();
    return kExitOk;
  }
  if (o.version) {
    out << "vesmark-convert " VESMARK_VERSION "\n";
    return kExitOk;
  }

  ConvertRequest request;
  request.settings = o.settings;
  request.motif = o.motif;
  request.line_width_mm = o.line_width_mm.value_or(0);
  request.stats = o.stats;
  request.size = o.size;
  request.despeckle = o.despeckle;
  request.alpha = o.alpha;
  request.auto_threshold = o.auto_threshold;
  request.trim = o.trim;
  request.outline = o.outline;
  // One file's geometry may take the processors -j gives (up to 8 by
  // default); the files of a batch take them one each.
  request.threads = o.inputs.size() != 1 ? 1 : o.jobs ? o.jobs : std::min(8u, platform::ProcessorCount());

  // A folder to write into is made once, before anything is converted; one
  // that cannot be made is one failure, not one for each input.
  try {
    MakeOutputFolders(o);
  } catch (const platform::Exception& e) {
    err << "vesmark-convert: " << Message(e) << "\n";
    return kExitFailed;
  }
  // A failure of one input is the window's message alone; in a batch it
  // names its input.
  const bool batch = o.inputs.size() > 1;
  const bool show_progress =
      o.progress == ProgressMode::On || (o.progress == ProgressMode::Auto && prompt.err_is_terminal && batch && !o.quiet);
  // Standard output's messages clear the line too unless they are known to
  // go elsewhere: both redirected may well be one file ("2>&1").
  const bool out_apart = prompt.err_is_terminal && !prompt.out_is_terminal;
  const auto progress = show_progress ? std::make_unique<Progress>(err, o.inputs.size(), prompt.err_columns, !out_apart)
                                      : std::make_unique<Progress>();
  RunFiles files;
  const std::vector<Target> targets = DecideTargets(o, files);
  struct Outcome {
    std::optional<ConvertResult> result;
    std::string failure;  // the message without its prefix
  };
  std::vector<Outcome> outcomes(o.inputs.size());
  size_t converted = 0, failed = 0;
  BatchSteps steps;
  steps.start = [&](size_t k) { progress->Started(k, o.inputs[k]); };
  steps.convert = [&](size_t k, bool last_try) {
    const Target& target = targets[k];
    Outcome& outcome = outcomes[k];
    if (!target.refusal.empty()) {
      outcome.failure = target.refusal;
    } else {
      ConvertRequest own = request;
      own.preview = target.preview;
      own.check_output = files.CheckFor(k, "output", target.output, target.output_key);
      if (target.preview) own.check_preview = files.CheckFor(k, "preview", *target.preview, target.preview_key);
      own.made = [&files, k](const std::string& identity, const UString& path) {
        files.Add(identity, {k, false, platform::Utf16ToUtf8(path)});
      };
      try {
        outcome.result = ConvertFile(o.inputs[k], target.output, own);
      } catch (const platform::EOutOfMemory& e) {
        // Memory that ran out beside other conversions may be there for
        // this one alone.
        if (!last_try) throw std::bad_alloc();
        outcome.failure = Message(e);
      } catch (const platform::Exception& e) {
        // So may files, which are there again once fewer conversions run.
        if (e.ProcessLimit() && !last_try) throw OutOfFiles();
        outcome.failure = Message(e);
      } catch (const std::bad_alloc&) {
        if (!last_try) throw;
        outcome.failure = "Out of memory.";
      }
    }
    progress->Finished(k, outcome.result.has_value());
  };
  steps.report = [&](size_t k) {
    const Outcome& outcome = outcomes[k];
    const std::string prefix =
        batch ? "vesmark-convert: " + Shown(o.inputs[k]) + ": " : "vesmark-convert: ";
    // Each file's lines are flushed as they come, so that they keep their
    // place among the messages of the other stream.
    if (!outcome.result) {
      ++failed;
      progress->Print(Channel::Err, [&] { err << prefix << outcome.failure << "\n" << std::flush; });
      return;
    }
    ++converted;
    const ConvertResult& r = *outcome.result;
    if (o.quiet && !r.Stats) return;
    progress->Print(Channel::Out, [&] {
      if (!o.quiet) {
        out << "Wrote " << r.Segments << (r.Segments == 1 ? " segment" : " segments") << ", board " << Mm(r.WidthMm)
            << " by " << Mm(r.HeightMm) << " mm, ";
        if (o.pitch_in_mm)
          out << "pitch " << o.settings.Scale << " board units (" << Mm(o.settings.Scale * 0.0254) << " mm), ";
        if (r.Threshold) out << "threshold " << *r.Threshold << ", ";
        out << "to " << Shown(targets[k].output) << "\n";
      }
      if (r.Stats) out << FormatStatistics(*r.Stats);
      out << std::flush;
    });
    if (!o.quiet && !r.Notes.empty())
      progress->Print(Channel::Err, [&] {
        for (const std::string& note : r.Notes) err << prefix << "note: " << platform::Printable(note) << "\n";
        err << std::flush;
      });
  };
  // Never more at once than the files the process may open allow: each
  // conversion holds its input, its two outputs and, a moment, one more.
  constexpr unsigned kFilesPerConversion = 4;
  const unsigned jobs = std::min(o.jobs ? o.jobs : platform::ProcessorCount(),
                                 platform::WorkersWithinFileLimit(kFilesPerConversion));
  RunBatch(o.inputs.size(), jobs, steps);
  progress->End();
  if (batch && !(o.quiet && failed == 0)) {
    out << o.inputs.size() << " files: " << converted << " converted, " << failed << " failed\n";
  }
  return failed ? kExitFailed : kExitOk;
}

}  // namespace cli
