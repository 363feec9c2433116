// The window program against the command-line converter, in one process
// under Wine: opening a picture (with the first paint of what shows) and
// saving it from the main window, as the menu commands do it, against
// cli::ConvertFile for the same picture, settings and file name; then which
// part of a large picture a repaint draws.
//   window_bench.exe INPUT.bmp WORK-FOLDER [runs]
// A benchmark, not a test: it prints what it measured and asserts nothing
// (exit 1 only when it cannot do its work).
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "cli/convert.h"
#include "conversion/mask.h"
#include "image/load.h"
#include "win32/application.h"
#include "win32/controls.h"
#include "resources/resource.h"
#include "ui/mainwindow.h"
#include "ui/help.h"

namespace {

namespace fs = std::filesystem;
using platform::UString;
using win32::App;
using Clock = std::chrono::steady_clock;

std::deque<std::optional<UString>> g_answers;
std::vector<UString> g_boxes;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[(v.size() - 1) / 2];
}

std::string ReadAll(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// Paints whatever is waiting to be painted, in every window of the process.
void PaintNow(HWND form) {
  RedrawWindow(form, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
  App().ProcessMessages();
}

void Command(HWND form, int id) { SendMessageW(form, WM_COMMAND, MAKEWPARAM(id, 0), 0); }

constexpr COLORREF kMarker = 0x00FF00FF;  // magenta: no pixel of a black-and-white picture

void Mark(HWND view, const RECT& r) {
  HDC dc = GetDC(view);
  HBRUSH brush = CreateSolidBrush(kMarker);
  FillRect(dc, &r, brush);
  DeleteObject(brush);
  GdiFlush();
  ReleaseDC(view, dc);
}

// Whether every sampled pixel of r still shows the marker.
bool Marked(HWND view, const RECT& r) {
  HDC dc = GetDC(view);
  bool marked = true;
  for (int y = r.top; y < r.bottom; y += 7)
    for (int x = r.left; x < r.right; x += 7)
      if (GetPixel(dc, x, y) != kMarker) marked = false;
  ReleaseDC(view, dc);
  return marked;
}

// Whether no sampled pixel of r shows the marker.
bool Unmarked(HWND view, const RECT& r) {
  HDC dc = GetDC(view);
  bool clean = true;
  for (int y = r.top; y < r.bottom; y += 7)
    for (int x = r.left; x < r.right; x += 7)
      if (GetPixel(dc, x, y) == kMarker) clean = false;
  ReleaseDC(view, dc);
  return clean;
}

// What the picture view is asked to paint: its window procedure is wrapped,
// and each WM_PAINT's update rectangle is added up.
WNDPROC g_view_proc = nullptr;
long long g_painted_pixels = 0;
int g_paints = 0;
RECT g_last_paint{};

LRESULT CALLBACK CountingProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_PAINT) {
    RECT r;
    if (GetUpdateRect(hwnd, &r, FALSE)) {
      ++g_paints;
      g_painted_pixels += static_cast<long long>(r.right - r.left) * (r.bottom - r.top);
      g_last_paint = r;
    }
  }
  return CallWindowProcW(g_view_proc, hwnd, msg, wp, lp);
}

std::string Painted() {
  char text[160];
  std::snprintf(text, sizeof text, "%d paint(s), %lld pixels (last %ld,%ld-%ld,%ld)", g_paints, g_painted_pixels,
                g_last_paint.left, g_last_paint.top, g_last_paint.right, g_last_paint.bottom);
  g_paints = 0;
  g_painted_pixels = 0;
  g_last_paint = RECT{};
  return text;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: window_bench INPUT.bmp WORK-FOLDER [runs]\n");
    return 2;
  }
  const fs::path input = argv[1];
  const fs::path work = argv[2];
  const int runs = argc > 3 ? std::max(1, _wtoi(argv[3])) : 5;
  const fs::path gui_out = work / "window" / input.stem().concat(".pcb");
  const fs::path cli_out = work / "cli" / input.stem().concat(".pcb");
  fs::create_directories(gui_out.parent_path());
  fs::create_directories(cli_out.parent_path());

  App().Initialize();
  win32::testing::SetFileDialogRunner([](const win32::FileDialogRequest&) {
    std::optional<UString> a;
    if (!g_answers.empty()) {
      a = g_answers.front();
      g_answers.pop_front();
    }
    return a;
  });
  win32::testing::SetMessageBoxRunner([](const win32::MessageBoxRequest& r) {
    g_boxes.push_back(r.text);
    return IDOK;
  });
  App().CreateForm(ui::Form1);
  App().CreateForm(ui::Form2);
  ui::Form1->Show();
  const HWND form = ui::Form1->Handle();
  PaintNow(form);

  std::vector<double> open_ms, save_ms, window_ms, cli_ms;
  for (int i = 0; i < runs; ++i) {
    // The window: File > Open Picture, the paint of what shows, File > Save PCB File.
    const auto t0 = Clock::now();
    g_answers.push_back(UString(input.u16string()));
    Command(form, ID_OPENPICTURE);
    PaintNow(form);
    const auto t1 = Clock::now();
    g_answers.push_back(UString(gui_out.u16string()));
    Command(form, ID_SAVEPCBFILE);
    const auto t2 = Clock::now();
    // The converter on the same picture, settings (the window's at start) and file name.
    conversion::ConversionSettings settings;
    const auto t3 = Clock::now();
    cli::ConvertFile(UString(input.u16string()), UString(cli_out.u16string()), settings);
    const auto t4 = Clock::now();
    open_ms.push_back(Ms(t1 - t0));
    save_ms.push_back(Ms(t2 - t1));
    window_ms.push_back(Ms(t2 - t0));
    cli_ms.push_back(Ms(t4 - t3));
  }
  if (!g_boxes.empty()) {
    std::fprintf(stderr, "window_bench: the window showed a message: %s\n", platform::Utf16ToUtf8(g_boxes[0]).c_str());
    return 1;
  }
  const bool same = ReadAll(gui_out) == ReadAll(cli_out) && !ReadAll(gui_out).empty();
  const double window = Median(window_ms), converter = Median(cli_ms);
  std::printf("picture %s, %d runs, medians:\n", input.filename().string().c_str(), runs);
  std::printf("  window: open and first paint %.1f ms, save %.1f ms, together %.1f ms\n", Median(open_ms),
              Median(save_ms), window);
  std::printf("  converter (cli::ConvertFile): %.1f ms\n", converter);
  std::printf("  window / converter: %.3f (target <= 1.5: %s); the two files %s\n", window / converter,
              window / converter <= 1.5 ? "holds" : "MISSED", same ? "are byte for byte the same" : "DIFFER");

  // The parts of the window's work, each alone.
  {
    std::vector<double> load_ms, mask_ms;
    for (int i = 0; i < runs; ++i) {
      const auto a = Clock::now();
      image::Picture picture = image::LoadPictureFromFile(UString(input.u16string()));
      const auto b = Clock::now();
      conversion::DarkMask mask = conversion::DarkMask::FromPicture(picture);
      const auto c = Clock::now();
      load_ms.push_back(Ms(b - a));
      mask_ms.push_back(Ms(c - b));
    }
    std::printf("  parts: loading the picture %.1f ms, its dark mask %.1f ms\n", Median(load_ms), Median(mask_ms));
  }

  // Repainting: which part of the picture is drawn again.
  const HWND view = ui::Form1->Image1->Handle();
  g_view_proc = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(view, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CountingProc)));
  RECT client;
  GetClientRect(view, &client);
  const int screen_w = GetSystemMetrics(SM_CXSCREEN), screen_h = GetSystemMetrics(SM_CYSCREEN);
  std::printf("repaint: picture view %ld x %ld, screen %d x %d\n", client.right, client.bottom, screen_w, screen_h);
  const RECT small{40, 40, 90, 90}, elsewhere{200, 200, 250, 250};
  auto repaint = [&](const RECT* r) {
    const auto t = Clock::now();
    InvalidateRect(view, r, FALSE);
    UpdateWindow(view);
    return Ms(Clock::now() - t);
  };
  std::vector<double> small_ms, full_ms;
  bool only_damage = true, damage_drawn = true;
  std::string small_paint, full_paint;
  for (int i = 0; i < std::max(runs, 5); ++i) {
    Mark(view, small);
    Mark(view, elsewhere);
    Painted();
    small_ms.push_back(repaint(&small));
    small_paint = Painted();
    damage_drawn = damage_drawn && Unmarked(view, small);
    only_damage = only_damage && Marked(view, elsewhere);
    full_ms.push_back(repaint(nullptr));
    full_paint = Painted();
  }
  std::printf("  a 50 x 50 part made invalid: %.2f ms, %s\n", Median(small_ms), small_paint.c_str());
  std::printf("  the whole view made invalid: %.2f ms, %s\n", Median(full_ms), full_paint.c_str());
  std::printf("  after the small repaint: that part shows the picture: %s; a part outside it still shows what was"
              " drawn over it (not redrawn): %s\n",
              damage_drawn ? "yes" : "NO", only_damage ? "yes" : "NO");

  // Uncovering: a control over the picture goes away. Both marked parts
  // carry the marker before; only what was covered should be drawn again.
  {
    Mark(view, small);
    Mark(view, elsewhere);
    RECT at = small;
    MapWindowPoints(view, form, reinterpret_cast<POINT*>(&at), 2);
    HWND cover = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE | SS_BLACKRECT, at.left, at.top,
                                 at.right - at.left, at.bottom - at.top, form, nullptr, GetModuleHandleW(nullptr),
                                 nullptr);
    SetWindowPos(cover, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    PaintNow(form);
    Painted();
    const auto u0 = Clock::now();
    DestroyWindow(cover);
    PaintNow(form);
    const double uncover_ms = Ms(Clock::now() - u0);
    std::printf("  a 50 x 50 control over the picture destroyed: repainted in %.2f ms, %s; the uncovered part shows"
                " the picture again: %s; a part elsewhere not redrawn: %s\n",
                uncover_ms, Painted().c_str(), Unmarked(view, small) ? "yes" : "NO",
                Marked(view, elsewhere) ? "yes" : "NO");
  }
  return 0;
}
