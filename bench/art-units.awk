# The art of a piece made only of straight edges (paths of absolute M, L, H, V
# and Z, and rectangles) with each corner moved to the nearest whole board
# unit, as a PCB file would have to hold it: what the file's precision alone
# costs against the exact art. Writes an SVG of the board rectangle, one board
# unit a pixel (render it at twice that size on the grid of the score);
# exits 1 for art with anything else in it (curves, arcs, circles, text).
#   awk -v W=COLUMNS -v H=ROWS -v pitch=P -f bench/art-units.awk ART.svg > UNITS.svg
# W x H is the board's picture in pixels; the art's viewBox is laid over the
# rectangle from 1000 - P/2 across and from 1000 + H P + P/2 down.
function nearest(v) { return v >= 0 ? int(v + 0.5) : -int(-v + 0.5) }
function corner(x, y) {
  return (nearest(left + (x - vb[1]) * sx) - left) " " (top - nearest(top - (y - vb[2]) * sy))
}
function attr(name) {
  if (!match(element, " " name "=\"[^\"]*\"")) return ""
  return substr(element, RSTART + length(name) + 3, RLENGTH - length(name) - 4)
}
{ text = text " " $0 }
END {
  left = 1000 - pitch / 2; top = 1000 + H * pitch + pitch / 2
  if (!match(text, "viewBox=\"[^\"]*\"")) exit 1
  split(substr(text, RSTART + 9, RLENGTH - 10), vb, /[ ,]+/)
  sx = W * pitch / vb[3]; sy = H * pitch / vb[4]
  body = ""
  rest = text
  while (match(rest, "<[a-z]+[^>]*>")) {
    element = substr(rest, RSTART, RLENGTH); rest = substr(rest, RSTART + RLENGTH)
    kind = substr(element, 2); sub(/[ \/>].*/, "", kind)
    if (kind == "svg") continue
    if (attr("transform") != "" || attr("stroke") != "" && attr("stroke") != "none") exit 1
    if (kind == "rect") {
      x = attr("x") + 0; y = attr("y") + 0; w = attr("width") + 0; h = attr("height") + 0
      d = "M" corner(x, y) " L" corner(x + w, y) " L" corner(x + w, y + h) " L" corner(x, y + h) " Z"
      body = body "<path d=\"" d "\"/>\n"
      continue
    }
    if (kind != "path") exit 1
    d = attr("d")
    if (d ~ /[^MLHVZ0-9 .,\-\n\t]/) exit 1
    gsub(/[MLHVZ]/, " & ", d); n = split(d, t, /[ ,\t]+/)
    out = ""; x = 0; y = 0; cmd = ""
    for (i = 1; i <= n; i++) {
      if (t[i] == "") continue
      if (t[i] ~ /^[MLHVZ]$/) { cmd = t[i]; if (cmd == "Z") out = out " Z"; continue }
      if (cmd == "H") x = t[i] + 0
      else if (cmd == "V") y = t[i] + 0
      else { x = t[i] + 0; y = t[++i] + 0 }
      out = out " " (cmd == "M" ? "M" : "L") corner(x, y)
      if (cmd == "M") cmd = "L"
    }
    rule = attr("fill-rule")
    body = body "<path" (rule != "" ? " fill-rule=\"" rule "\"" : "") " d=\"" out "\"/>\n"
  }
  printf "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%d\" viewBox=\"0 0 %d %d\">\n%s</svg>\n",
    W * pitch, H * pitch, W * pitch, H * pitch, body
}
