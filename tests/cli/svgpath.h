// A strict reader of SVG path data for checking the paths the program
// writes: the straight-line commands (M, L, H, V, Z, absolute and relative)
// with the path grammar's numbers (sign, decimals, exponent), separators
// (blanks and one optional comma between numbers, none needed before a
// sign or a second decimal point) and implicit repeats (pairs after a
// moveto are linetos). Curves and arcs are not read (the program writes
// none); anything else is an error.
#pragma once
#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

namespace testsupport {

struct PathPoint {
  double x, y;
  bool operator==(const PathPoint& o) const { return x == o.x && y == o.y; }
};

// The points of one subpath in absolute coordinates: where its moveto went,
// then where each lineto (and a closepath, back at the start) ended.
using Subpath = std::vector<PathPoint>;

class PathReader {
 public:
  // Raises std::runtime_error with the offset of the first fault.
  static std::vector<Subpath> Parse(const std::string& d) {
    PathReader r(d);
    return r.Data();
  }

 private:
  explicit PathReader(const std::string& d) : d_(d) {}

  [[noreturn]] void Fail(const std::string& what) const {
    throw std::runtime_error("path data: " + what + " at offset " + std::to_string(p_));
  }
  static bool Blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
  static bool Digit(char c) { return c >= '0' && c <= '9'; }
  void Blanks() {
    while (p_ < d_.size() && Blank(d_[p_])) ++p_;
  }
  bool NumberAhead() const {
    if (p_ >= d_.size()) return false;
    const char c = d_[p_];
    return Digit(c) || c == '-' || c == '+' || c == '.';
  }
  // A number: sign? (digits ("." digits?)? | "." digits) exponent?
  double Number() {
    const size_t start = p_;
    if (p_ < d_.size() && (d_[p_] == '-' || d_[p_] == '+')) ++p_;
    size_t digits = 0;
    while (p_ < d_.size() && Digit(d_[p_])) ++p_, ++digits;
    if (p_ < d_.size() && d_[p_] == '.') {
      ++p_;
      while (p_ < d_.size() && Digit(d_[p_])) ++p_, ++digits;
    }
    if (digits == 0) Fail("expected a number");
    if (p_ < d_.size() && (d_[p_] == 'e' || d_[p_] == 'E')) {
      ++p_;
      if (p_ < d_.size() && (d_[p_] == '-' || d_[p_] == '+')) ++p_;
      if (p_ >= d_.size() || !Digit(d_[p_])) Fail("expected the exponent's digits");
      while (p_ < d_.size() && Digit(d_[p_])) ++p_;
    }
    return std::stod(d_.substr(start, p_ - start));
  }
  // Between two arguments: blanks, at most one comma, blanks.
  void Separator() {
    Blanks();
    if (p_ < d_.size() && d_[p_] == ',') {
      ++p_;
      Blanks();
      if (!NumberAhead()) Fail("a comma must be followed by a number");
    }
  }
  std::vector<Subpath> Data() {
    std::vector<Subpath> subpaths;
    PathPoint current{0, 0};
    Blanks();
    if (p_ >= d_.size()) return subpaths;  // empty data draws nothing
    if (d_[p_] != 'M' && d_[p_] != 'm') Fail("path data must start with a moveto");
    char command = 0;
    bool closed = false;  // after Z a drawing command starts a subpath at its start
    while (true) {
      Blanks();
      if (p_ >= d_.size()) break;
      if (!NumberAhead()) {
        command = d_[p_++];
        if (std::string("MmLlHhVvZz").find(command) == std::string::npos)
          Fail(std::string("command '") + command + "' is not read here");
        Blanks();
        if (command == 'Z' || command == 'z') {
          if (subpaths.empty()) Fail("closepath before a moveto");
          current = subpaths.back().front();
          subpaths.back().push_back(current);
          closed = true;
          continue;
        }
        if (!NumberAhead()) Fail("expected a number after the command");
      } else if (command == 0 || command == 'Z' || command == 'z') {
        Fail("a number without a command");
      }
      const bool relative = command >= 'a';
      const char upper = static_cast<char>(relative ? command - ('a' - 'A') : command);
      PathPoint to = current;
      if (upper == 'H') {
        to.x = Number() + (relative ? current.x : 0);
      } else if (upper == 'V') {
        to.y = Number() + (relative ? current.y : 0);
      } else {
        const double x = Number();
        Separator();
        if (!NumberAhead()) Fail("a coordinate pair needs two numbers");
        const double y = Number();
        to = relative ? PathPoint{current.x + x, current.y + y} : PathPoint{x, y};
      }
      if (upper == 'M') {
        subpaths.push_back({to});
        command = relative ? 'l' : 'L';  // further pairs are linetos
      } else {
        if (closed) subpaths.push_back({current});
        subpaths.back().push_back(to);
      }
      closed = false;
      current = to;
      // A number ends where the next cannot go on, so only a sign, a second
      // point or a separator can come next.
      Separator();
    }
    return subpaths;
  }

  const std::string& d_;
  size_t p_ = 0;
};

}  // namespace testsupport
