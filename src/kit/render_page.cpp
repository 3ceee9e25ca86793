// The picture as an HTML page and as SVG.
//
// The page lays out every cell, clue cells included, as an exact square
// without borders: the rules are inset shadows, which take no room. So a
// cell's place on the page follows from its row and column alone. The
// square's side is the largest whole number of pixels, up to MAX_CELL_PX,
// at which the whole table fits the room the header leaves in the window,
// or on the printed page.
#include <algorithm>
#include <cstdio>

#include "kit/colours.h"
#include "kit/render.h"
#include "kit/text_util.h"

namespace kit {

namespace {

// Side of a cell where the window has room (and in browsers that cannot
// scale the table), and the smallest side scaling goes down to.
constexpr int MAX_CELL_PX = 32;
constexpr int FIXED_CELL_PX = 20;
constexpr int MIN_CELL_PX = 4;

std::string css(int32_t rgb) { return rgb_text(rgb); }

// The rules around cell (x, y) of a grid of `width` x `height`: a strong
// rule on every fifth line and on the outer edge, a thin one elsewhere.
std::string rule_class(int x, int y, int width, int height) {
  std::string classes;
  if (x % 5 == 0) classes += " L";
  if (y % 5 == 0) classes += " T";
  if (x == width - 1) classes += " R";
  if (y == height - 1) classes += " B";
  return classes;
}

std::string page_title(const Puzzle& puzzle) {
  if (!puzzle.title.empty()) return puzzle.title;
  return std::to_string(puzzle.width) + " x " + std::to_string(puzzle.height) + " nonogram";
}

}  // namespace

std::string render_html(const Puzzle& puzzle, const std::vector<int>& cells, const PageOptions& page) {
  const int width = puzzle.width;
  const int height = puzzle.height;
  size_t left = 0, depth = 0;
  for (const Line& line : puzzle.rows) left = std::max(left, line.size());
  for (const Line& line : puzzle.columns) depth = std::max(depth, line.size());
  const std::string table_columns = std::to_string(left + static_cast<size_t>(width));
  const std::string table_rows = std::to_string(depth + static_cast<size_t>(height));
  const int open = static_cast<int>(std::count_if(cells.begin(), cells.end(), [](int c) { return c < 0; }));

  std::string out;
  out += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
  out += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
  out += "<title>" + xml_escape(page_title(puzzle)) + "</title>\n<style>\n";
  // The body is the window's (or the printed page's) height; the header
  // takes what it needs, a long title wrapping between characters, and the
  // rest is the room the table is scaled into.
  out += "html, body { margin: 0; }\n";
  out +=
      "body { box-sizing: border-box; height: 100vh; padding: 10px; display: flex; flex-direction: column; "
      "background: #ffffff; color: #000000; font-family: sans-serif; -webkit-print-color-adjust: exact; "
      "print-color-adjust: exact; }\n";
  out += "h1 { margin: 0; line-height: 40px; font-size: 20px; overflow-wrap: anywhere; }\n";
  out += "p { margin: 0; line-height: 20px; font-size: 12px; overflow-wrap: anywhere; }\n";
  out += "p.by { min-height: 20px; }\n";
  out += "p.open span { display: inline-block; width: 16px; text-align: center; font-weight: bold; }\n";
  out += "div.fit { flex: 1 0 auto; min-height: 0; margin-top: 10px; }\n";
  out += "table { border-collapse: separate; border-spacing: 0; table-layout: fixed; --cell: " +
         std::to_string(FIXED_CELL_PX) + "px; }\n";
  out += "@supports (width: round(down, 1cqw, 1px)) {\n";
  out += "  div.fit { flex: 1 1 0; container-type: size; }\n";
  out += "  table { --cell: clamp(" + std::to_string(MIN_CELL_PX) + "px, min(round(down, 100cqw / " + table_columns +
         ", 1px), round(down, 100cqh / " + table_rows + ", 1px)), " + std::to_string(MAX_CELL_PX) + "px); }\n";
  out += "}\n";
  out += "@page { margin: 10mm; }\n@media print { body { padding: 0; } }\n";
  out +=
      "td { width: var(--cell); min-width: var(--cell); max-width: var(--cell); height: var(--cell); padding: 0; "
      "border: 0; overflow: hidden; text-align: center; line-height: var(--cell); font-size: calc(var(--cell) * 0.55); "
      "}\n";
  out += "td.n { font-weight: bold; }\n";
  // The rules: thin grey inside the grid, black on every fifth line and
  // around it. Each cell draws its left and top rule, the last ones also
  // their right and bottom rule.
  out +=
      "td.g { --lw: 1px; --lc: #a0a0a0; --tw: 1px; --tc: #a0a0a0; --rw: 0px; --rc: transparent; --bw: 0px; "
      "--bc: transparent;\n  box-shadow: inset var(--lw) 0 0 0 var(--lc), inset 0 var(--tw) 0 0 var(--tc), "
      "inset calc(-1 * var(--rw)) 0 0 0 var(--rc), inset 0 calc(-1 * var(--bw)) 0 0 var(--bc); }\n";
  out += "td.L { --lw: 2px; --lc: #000000; }\ntd.T { --tw: 2px; --tc: #000000; }\n";
  out += "td.R { --rw: 2px; --rc: #000000; }\ntd.B { --bw: 2px; --bc: #000000; }\n";
  // Cells scaled below FULL_RULES_CELL pixels keep the strong rules alone,
  // one pixel wide, as the pictures do.
  const std::string small_width = std::to_string(FULL_RULES_CELL * (left + static_cast<size_t>(width)));
  const std::string small_height = std::to_string(FULL_RULES_CELL * (depth + static_cast<size_t>(height)));
  out += "@supports (width: round(down, 1cqw, 1px)) {\n  @container (width < " + small_width + "px) or (height < " +
         small_height + "px) {\n";
  out += "    td.g { --lw: 0px; --tw: 0px; }\n";
  out += "    td.L { --lw: 1px; }\n    td.T { --tw: 1px; }\n    td.R { --rw: 1px; }\n    td.B { --bw: 1px; }\n  }\n}\n";
  out += ".o { background: " + css(OPEN_RGB) + "; color: " + css(OPEN_MARK_RGB) + "; }\n";
  const std::vector<int32_t> palette_rgb = display_palette(puzzle);
  for (size_t i = 0; i < puzzle.palette.size(); ++i) {
    const int32_t rgb = palette_rgb[i];
    out += "td.k" + std::to_string(i) + " { background: " + css(rgb) +
           "; color: " + (is_light(rgb) ? "#000000" : "#ffffff") + "; }\n";
  }
  out += "</style>\n</head>\n<body>\n";
  out += "<h1>" + xml_escape(page_title(puzzle)) + "</h1>\n";
  std::string by;
  if (!puzzle.author.empty()) by += "by " + puzzle.author;
  if (!puzzle.copyright.empty()) by += (by.empty() ? "" : " \xC2\xB7 ") + puzzle.copyright;
  if (!puzzle.source.empty()) by += (by.empty() ? "" : " \xC2\xB7 ") + puzzle.source;
  out += "<p class=\"by\">" + xml_escape(by) + "</p>\n";
  // The description and the other notes, one line each.
  if (!puzzle.notes.empty()) {
    out += "<p class=\"about\">";
    for (size_t i = 0; i < puzzle.notes.size(); ++i) out += (i > 0 ? "<br>" : "") + xml_escape(puzzle.notes[i]);
    out += "</p>\n";
  }
  if (open > 0) {
    const std::string what =
        !page.open_note.empty() ? page.open_note : "marks the " + std::to_string(open) + " cells the solver left open";
    out += "<p class=\"open\"><span class=\"o\">?</span> " + xml_escape(what) + "</p>\n";
  }
  out += "<div class=\"fit\">\n<table>\n";

  // A clue cell: the number in a cell of the run's colour; black runs as
  // black numbers on white, as printed puzzles show them.
  auto clue_cell = [&](const Run& run) {
    const Colour& colour = puzzle.palette[static_cast<size_t>(run.color)];
    const bool black =
        palette_rgb[static_cast<size_t>(run.color)] == 0 && (colour.name == "black" || colour.name.empty());
    return std::string("<td class=\"n") + (black ? "" : " k" + std::to_string(run.color)) + "\">" +
           std::to_string(run.length) + "</td>";
  };
  for (size_t k = 0; k < depth; ++k) {
    out += "<tr>";
    for (size_t i = 0; i < left; ++i) out += "<td></td>";
    for (const Line& line : puzzle.columns) {
      const size_t skip = depth - line.size();
      out += k < skip ? "<td></td>" : clue_cell(line[k - skip]);
    }
    out += "</tr>\n";
  }
  for (int y = 0; y < height; ++y) {
    out += "<tr>";
    const Line& line = puzzle.rows[static_cast<size_t>(y)];
    for (size_t i = 0; i < left - line.size(); ++i) out += "<td></td>";
    for (const Run& run : line) out += clue_cell(run);
    for (int x = 0; x < width; ++x) {
      const int color = cells[static_cast<size_t>(x + y * width)];
      out += "<td class=\"g" + rule_class(x, y, width, height) +
             (color < 0 ? " o\">?" : " k" + std::to_string(color) + "\">") + "</td>";
    }
    out += "</tr>\n";
  }
  out += "</table>\n</div>\n</body>\n</html>\n";
  return out;
}

std::string render_svg(const Puzzle& puzzle, const std::vector<int>& cells, int cell) {
  const int width = puzzle.width;
  const int height = puzzle.height;
  const int margin = 2;
  const int total_width = width * cell + 2 * margin;
  const int total_height = height * cell + 2 * margin;
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  out += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(total_width) + "\" height=\"" +
         std::to_string(total_height) + "\" viewBox=\"0 0 " + std::to_string(total_width) + " " +
         std::to_string(total_height) + "\">\n";
  out += "<title>" + xml_escape(page_title(puzzle)) + "</title>\n";
  out += "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";
  const std::vector<int32_t> palette_rgb = display_palette(puzzle);
  auto rect = [&](int x, int y, int w, int h, int32_t rgb) {
    out += "<rect x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) + "\" width=\"" + std::to_string(w) +
           "\" height=\"" + std::to_string(h) + "\" fill=\"" + css(rgb) + "\"/>\n";
  };
  // The background is one rectangle under the grid (none when it is the
  // page's white); each run of cells of one colour in a row is one more.
  std::string marks;
  if (palette_rgb[BACKGROUND] != 0xffffff) rect(margin, margin, width * cell, height * cell, palette_rgb[BACKGROUND]);
  for (int y = 0; y < height; ++y) {
    const int* row = cells.data() + static_cast<size_t>(y) * static_cast<size_t>(width);
    for (int x = 0; x < width;) {
      const int color = row[x];
      int end = x + 1;
      while (end < width && row[end] == color) ++end;
      if (color != BACKGROUND) {
        rect(margin + x * cell, margin + y * cell, (end - x) * cell, cell,
             color < 0 ? OPEN_RGB : palette_rgb[static_cast<size_t>(color)]);
      }
      for (int k = x; color < 0 && k < end; ++k) {
        marks += "<text x=\"" + std::to_string(margin + k * cell + cell / 2) + "\" y=\"" +
                 std::to_string(margin + y * cell + cell * 3 / 4) + "\">?</text>\n";
      }
      x = end;
    }
  }
  // The '?' of every open cell, sharing one style.
  if (!marks.empty()) {
    out += "<g font-size=\"" + std::to_string(std::max(1, cell * 3 / 4)) +
           "\" text-anchor=\"middle\" font-family=\"sans-serif\" fill=\"" + css(OPEN_MARK_RGB) + "\">\n" + marks +
           "</g>\n";
  }
  if (cell >= 4) {
    // Thin rules between cells, strong ones on every fifth line and around,
    // drawn after the thin ones so that they lie on top. Small cells get
    // the strong ones alone, one pixel wide.
    const bool all_rules = cell >= FULL_RULES_CELL;
    const std::string strong_stroke =
        all_rules ? "#000000\" stroke-width=\"2\"/>\n" : "#000000\" stroke-width=\"1\"/>\n";
    for (int pass = 0; pass < 2; ++pass) {
      for (int vertical = 1; vertical >= 0; --vertical) {
        const int lines = vertical ? width : height;
        const int across = margin + (vertical ? height : width) * cell;
        for (int k = 0; k <= lines; ++k) {
          const bool strong = k % 5 == 0 || k == lines;
          if (strong != (pass == 1) || (!strong && !all_rules)) continue;
          const std::string at = std::to_string(margin + k * cell), from = std::to_string(margin),
                            to = std::to_string(across);
          out += vertical ? "<line x1=\"" + at + "\" y1=\"" + from + "\" x2=\"" + at + "\" y2=\"" + to
                          : "<line x1=\"" + from + "\" y1=\"" + at + "\" x2=\"" + to + "\" y2=\"" + at;
          out += "\" stroke=\"" + (strong ? strong_stroke : "#a0a0a0\" stroke-width=\"1\"/>\n");
        }
      }
    }
  }
  out += "</svg>\n";
  return out;
}

}  // namespace kit
