#include "cli/convert.h"

#include <memory>
#include <new>
#include <optional>
#include <string_view>
#include <string>
#include <unordered_set>

#include "cli/jobs.h"
#include "cli/despeckle.h"
#include "cli/motif.h"
#include "cli/notes.h"
#include "cli/preview.h"
#include "cli/progress.h"
#include "cli/resample.h"
#include "cli/tally.h"
#include "conversion/outline.h"
#include "conversion/pcbfile.h"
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
    case image::PictureKind::Metafile: return "a metafile";
    case image::PictureKind::Icon: return "an icon";
    case image::PictureKind::Tiff: return "a TIFF image";
    default: return "not a bitmap";
  }
}

// The motif as it is hatched, and what reading it found out on the way.
struct Motif {
  conversion::DarkMask Mask;
  int32_t SourceWidth = 0, SourceHeight = 0;
  int32_t BoardWidth = 0, BoardHeight = 0;  // the board's pixels; the mask's unless --outline
  bool Resampled = false;
  uint64_t TransparentInMotif = 0;  // with opacity ignored
};

Motif ReadMotif(const UString& input, const ConvertRequest& request) {
  image::PictureFile file(input);
  if (!file.Decodable()) {
    // Checked by its header as the window checks it, for the window's message
    // when the file is not even that.
    image::Picture picture = image::LoadPictureFromFile(input);
    throw platform::Exception(U(std::string("The file \"") + platform::Utf16ToUtf8(input) + "\" is " +
                                KindName(picture.Kind()) + ", not a bitmap; only bitmaps can be converted"));
  }
  const bool png = file.Kind() == image::PictureKind::Png;
  // PNG's transparency counts unless --no-alpha; a bitmap's only with
  // --alpha, and otherwise what it would change is counted for a note.
  const AlphaUse alpha = request.alpha ? (*request.alpha ? AlphaUse::Apply : AlphaUse::Ignore)
                                       : (png ? AlphaUse::Apply : AlphaUse::Count);
  MotifMaskBuilder builder(request.motif, alpha);
  Resampler resampler(builder, request.size, request.settings.Scale, alpha == AlphaUse::Apply,
                      request.outline ? Resampler::Grid::Outline : Resampler::Grid::Board);
  file.Decode(resampler, image::kMaxMaskPixels);
  Motif m;
  m.Mask = std::move(builder.Mask());
  m.SourceWidth = resampler.SourceWidth();
  m.SourceHeight = resampler.SourceHeight();
  m.BoardWidth = static_cast<int32_t>(resampler.Board().Width);
  m.BoardHeight = static_cast<int32_t>(resampler.Board().Height);
  m.Resampled = resampler.Resampled();
  m.TransparentInMotif = builder.TransparentInMotif();
  return m;
}

std::string Message(const platform::Exception& e) {
  UString message = e.Message();
  if (!e.Detail().empty()) message += U(" (" + e.Detail() + ")");
  return platform::Utf16ToUtf8(platform::WithFullStop(message));
}

// The files one input of the run writes, or why it writes none.
struct Target {
  UString output;
  std::optional<UString> preview;
  std::string refusal;  // why the input is not converted; empty: it is
};

// The files of every input, decided before any is converted and in input
// order, so that of two inputs with one target the later one fails whichever
// would finish first.
std::vector<Target> DecideTargets(const Options& o) {
  // One input keeps the plain form: its output and preview are files.
  // Several inputs make a batch, and -o and --preview name folders.
  const bool batch = o.inputs.size() > 1;
  std::vector<Target> targets(o.inputs.size());
  std::unordered_set<std::string> claimed;  // the files this run writes, by their identity
  for (size_t k = 0; k < o.inputs.size(); ++k) {
    const UString& input = o.inputs[k];
    Target& t = targets[k];
    t.output = platform::ChangeFileExt(input, u".pcb");
    if (o.output) t.output = batch ? platform::InFolder(*o.output, platform::ExtractFileName(t.output)) : *o.output;
    if (o.preview)
      t.preview = batch ? platform::InFolder(*o.preview, platform::ExtractFileName(platform::ChangeFileExt(input, u".svg")))
                        : *o.preview;
    std::vector<UString> files = {t.output};
    if (t.preview) files.push_back(*t.preview);
    try {
      // No file of the run may replace another: neither output this input
      // or the other output, and none what an earlier input claimed. Files
      // are compared as the system knows them, however they are spelled.
      const platform::FileIdentity source = platform::IdentifyFile(input);
      const std::string output_key = platform::IdentifyFile(t.output).Key;
      if (source.Exists && output_key == source.Key)
        throw platform::Exception(U("the output \"" + platform::Utf16ToUtf8(t.output) + "\" would replace the input"));
      std::vector<std::string> keys = {output_key};
      if (t.preview) {
        const std::string key = platform::IdentifyFile(*t.preview).Key;
        const bool replaces_input = source.Exists && key == source.Key;
        if (replaces_input || key == output_key)
          throw platform::Exception(U("the preview \"" + platform::Utf16ToUtf8(*t.preview) + "\" would replace the " +
                                      (replaces_input ? "input" : "output")));
        keys.push_back(key);
      }
      for (size_t i = 0; i < keys.size(); ++i)
        if (claimed.count(keys[i]))
          throw platform::Exception(
              U("\"" + platform::Utf16ToUtf8(files[i]) + "\" is also the target of an earlier input in this batch"));
      claimed.insert(keys.begin(), keys.end());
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
  Motif motif = ReadMotif(input, request);
  DespeckleResult despeckled;
  if (request.despeckle) despeckled = Despeckle(motif.Mask, request.despeckle);
  conversion::DarkMask& mask = motif.Mask;

  // Both files are made before anything is written and put in place only
  // once both are complete, so a failed run touches neither. The records go
  // into the PCB file, and the preview into its own, as they are made.
  platform::OutputFile pcb(output);
  std::optional<platform::OutputFile> svg;
  if (request.preview) svg.emplace(*request.preview);

  // What the motif itself gives reason to note, before the tally below turns
  // it into its uncovered pixels.
  const std::vector<std::string> motif_notes = Notes({0, &mask, request.motif.Invert, motif.TransparentInMotif});

  // Watching the records costs only when a preview or statistics are asked for.
  std::optional<Preview> preview;
  std::optional<RecordTally> tally;
  if (request.preview) {
    const double line_width =
        request.line_width_mm > 0 ? conversion::BoardMap::Units(request.line_width_mm) : settings.Scale;
    preview.emplace(mask, settings.Scale, line_width, platform::Utf16ToUtf8(platform::ExtractFileName(input)), *svg);
  }
  // The tally turns the motif into the uncovered pixels behind the hatching.
  if (request.preview || request.stats) tally.emplace(mask, preview ? &*preview : nullptr);

  platform::StringList list;
  list.StreamTo(pcb, platform::AnsiCodePage());
  conversion::PcbLinesResult lines;
  if (request.outline) {
    const conversion::FineGrid grid{mask.Width(), mask.Height(), motif.BoardWidth, motif.BoardHeight, settings.Scale};
    const conversion::OutlineDrawing drawing = conversion::DrawOutline(mask, grid);
    lines = conversion::BuildPcbLines(motif.BoardWidth, motif.BoardHeight, settings, output, list,
                                      platform::PathRules::Host, [&](platform::StringList& l, int layer) {
                                        return conversion::WriteOutline(drawing, layer, l);
                                      });
  } else {
    lines = conversion::BuildPcbLines(mask, settings, output, list, platform::PathRules::Host, tally ? &*tally : nullptr);
  }
  list.Flush();
  if (tally) tally->Finish();
  if (preview) {
    preview->Finish(mask);
    svg->Finish();
  }
  pcb.Finish();
  pcb.Commit();
  if (svg) svg->Commit();

  ConvertResult result;
  result.Segments = lines.Segments;
  const conversion::BoardMap map(settings.Scale, motif.BoardHeight);
  result.WidthMm = map.PixelsMm(motif.BoardWidth);
  result.HeightMm = map.PixelsMm(motif.BoardHeight);
  result.Notes = Notes({lines.Segments, nullptr, request.motif.Invert, 0});
  result.Notes.insert(result.Notes.end(), motif_notes.begin(), motif_notes.end());

  if (request.stats) {
    Statistics s;
    s.HorizontalRuns = tally->Count(conversion::SegmentKind::HorizontalRun);
    s.ElongatedSinglePixels = tally->Count(conversion::SegmentKind::ElongatedSinglePixel);
    s.VerticalJoins = tally->Count(conversion::SegmentKind::VerticalJoin);
    s.DiagonalJoins = tally->Count(conversion::SegmentKind::DiagonalJoin);
    s.MotifPixels = tally->MotifPixels();
    s.UncoveredPixels = tally->UncoveredPixels();
    s.LightMotif = request.motif.Invert;
    s.WidthMm = result.WidthMm;
    s.HeightMm = result.HeightMm;
    s.FileBytes = pcb.Size();  // what was written, in the code page used
    s.Resampled = motif.Resampled;
    s.SourceWidth = motif.SourceWidth;
    s.SourceHeight = motif.SourceHeight;
    s.Width = mask.Width();
    s.Height = mask.Height();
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
    err << "vesmark-convert: " << e.message << "\n" << UsageText() << "Try 'vesmark-convert --help' for more.\n";
    return kExitUsage;
  }
  if (o.help) {
    out << HelpText();
    return kExitOk;
  }
  if (o.version) {
    out << "vesmark-convert 0.94.0\n";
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
  request.outline = o.outline;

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
  const std::vector<Target> targets = DecideTargets(o);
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
      try {
        outcome.result = ConvertFile(o.inputs[k], target.output, own);
      } catch (const platform::EOutOfMemory& e) {
        // Memory that ran out beside other conversions may be there for
        // this one alone.
        if (!last_try) throw std::bad_alloc();
        outcome.failure = Message(e);
      } catch (const platform::Exception& e) {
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
        batch ? "vesmark-convert: " + platform::Utf16ToUtf8(o.inputs[k]) + ": " : "vesmark-convert: ";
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
            << " by " << Mm(r.HeightMm) << " mm, to " << platform::Utf16ToUtf8(targets[k].output) << "\n";
      }
      if (r.Stats) out << FormatStatistics(*r.Stats);
      out << std::flush;
    });
    if (!o.quiet && !r.Notes.empty())
      progress->Print(Channel::Err, [&] {
        for (const std::string& note : r.Notes) err << prefix << "note: " << note << "\n";
        err << std::flush;
      });
  };
  RunBatch(o.inputs.size(), o.jobs ? o.jobs : platform::ProcessorCount(), steps);
  progress->End();
  if (batch && !(o.quiet && failed == 0)) {
    out << o.inputs.size() << " files: " << converted << " converted, " << failed << " failed\n";
  }
  return failed ? kExitFailed : kExitOk;
}

}  // namespace cli
