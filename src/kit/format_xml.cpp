// webpbn XML puzzle sets, read with pugixml. The DTD a file names is never
// fetched: pugixml neither loads nor validates DTDs, and the HTML entities
// only such a DTD would define are replaced before parsing.
#include <pugixml.hpp>

#include <algorithm>
#include <iterator>
#include <unordered_map>

#include "kit/colours.h"
#include "kit/formats.h"
#include "kit/text_util.h"

namespace kit {

namespace {

// Element and attribute names and type values are matched ignoring case, as
// the webpbn tools do.
bool is_named(const pugi::xml_node& node, const char* name) {
  return node.type() == pugi::node_element && equal_ignoring_case(node.name(), name);
}

pugi::xml_attribute attribute(const pugi::xml_node& node, const char* name) {
  for (pugi::xml_attribute a : node.attributes()) {
    if (equal_ignoring_case(a.name(), name)) return a;
  }
  return pugi::xml_attribute();
}

pugi::xml_node child(const pugi::xml_node& node, const char* name) {
  for (pugi::xml_node c : node.children()) {
    if (is_named(c, name)) return c;
  }
  return pugi::xml_node();
}

class XmlReader {
 public:
  XmlReader(const std::string& text, Messages& messages) : text_(&text), messages_(&messages) {}

  // Where the messages of what is read next go.
  void redirect(Messages& messages) { messages_ = &messages; }

  int line_of(const pugi::xml_node& node) const {
    const ptrdiff_t offset = node.offset_debug();
    if (offset < 0) return 0;
    return line_at(static_cast<size_t>(offset));
  }

  // The line of byte `offset` of the text as parsed.
  int line_at(size_t offset) const {
    const std::string& text = *text_;
    return 1 + static_cast<int>(std::count(text.begin(), text.begin() + std::min(offset, text.size()), '\n'));
  }

  int fail(const pugi::xml_node& node, const std::string& what) { return error(*messages_, line_of(node), what); }

  // Palette index of the colour `name`, adding the predefined white and
  // black on first use.
  int colour(Puzzle& puzzle, const std::string& name) {
    // Every count names its colour; remembered lookups keep a big file from
    // searching the palette once per count.
    if (const auto known = known_colours_.find(name); known != known_colours_.end()) return known->second;
    const int found = find_colour(puzzle, name);
    if (found >= 0) {
      known_colours_.emplace(name, found);
      return found;
    }
    if (equal_ignoring_case(name, "white")) {
      puzzle.palette.push_back(Colour{"white", ".", 0xffffff});
      return static_cast<int>(puzzle.palette.size() - 1);
    }
    if (equal_ignoring_case(name, "black")) {
      puzzle.palette.push_back(Colour{"black", "X", 0x000000});
      return static_cast<int>(puzzle.palette.size() - 1);
    }
    return -1;
  }

  int read_line(Puzzle& puzzle, const pugi::xml_node& node, int default_colour, const std::string& name, Line& line) {
    // Past what any line holds only the total is counted, for the message.
    LineFit fit;
    fit.length_known = false;
    for (pugi::xml_node count : node.children()) {
      if (count.type() != pugi::node_element) continue;
      if (!is_named(count, "count")) return fail(count, "unexpected <" + std::string(count.name()) + "> in a <line>");
      int color = default_colour;
      if (pugi::xml_attribute a = attribute(count, "color")) {
        color = colour(puzzle, a.value());
        if (color < 0) return fail(count, "<count> of the undeclared colour '" + excerpt(a.value()) + "'");
      }
      const int length = parse_small_number(trim(count.child_value()));
      if (length < 0) return fail(count, "<count> holds '" + excerpt(trim(count.child_value())) + "', not a number");
      if (length == 0) continue;  // a run of no cells is no run
      if (color < 0) return fail(count, "<count> without a color, and the puzzle names no default colour");
      if (color == BACKGROUND) return fail(count, "<count> of the background colour");
      if (length > MAX_SIDE) return fail(count, "a run of " + std::to_string(length) + " cells");
      fit.add(line, Run{color, length});
    }
    if (!fit.fits()) return fail(node, fit.refusal(name));
    return 0;
  }

  int read_clues(Puzzle& puzzle, const pugi::xml_node& clues, int default_colour, bool rows, std::vector<Line>& lines) {
    for (pugi::xml_node node : clues.children()) {
      if (node.type() != pugi::node_element) continue;
      if (!is_named(node, "line")) return fail(node, "unexpected <" + std::string(node.name()) + "> in <clues>");
      if (lines.size() >= static_cast<size_t>(MAX_SIDE)) {
        return fail(node, "more than " + std::to_string(MAX_SIDE) + " lines in <clues>");
      }
      lines.emplace_back();
      const std::string name = line_name(rows, static_cast<int>(lines.size() - 1));
      if (read_line(puzzle, node, default_colour, name, lines.back()) < 0) return -1;
    }
    return 0;
  }

  // The cells of an <image>: rows between bars, one colour char per cell.
  // Returns false for a partial image ('?', '[') or an unknown char.
  bool read_image(const Puzzle& puzzle, const std::string& image, int& width, int& height, std::vector<int>& cells) {
    std::string compact;
    for (char c : image) {
      if (c != ' ' && c != '\t' && c != '\n' && c != '\r') compact += c;
    }
    // The palette entry of each one-character symbol; the last one wins, as
    // when the palette is searched from its start.
    int by_char[256];
    std::fill(std::begin(by_char), std::end(by_char), -1);
    for (size_t k = 0; k < puzzle.palette.size(); ++k) {
      const std::string& symbol = puzzle.palette[k].symbol;
      if (symbol.size() == 1) by_char[static_cast<unsigned char>(symbol[0])] = static_cast<int>(k);
    }
    width = -1;
    height = 0;
    size_t i = 0;
    while (i < compact.size()) {
      if (compact[i] != '|') return false;
      const size_t end = compact.find('|', i + 1);
      if (end == std::string::npos) return false;
      const std::string row = compact.substr(i + 1, end - i - 1);
      if (width >= 0 && static_cast<int>(row.size()) != width) return false;
      width = static_cast<int>(row.size());
      for (char c : row) {
        const int found = by_char[static_cast<unsigned char>(c)];
        if (found < 0) return false;
        cells.push_back(found);
      }
      ++height;
      if (height > MAX_SIDE || width > MAX_SIDE) return false;
      i = end + 1;
    }
    return width > 0 && height > 0;
  }

  // Parses the document and lists its puzzles; -1 after a message when it
  // is no puzzle set or holds none.
  int parse(std::vector<pugi::xml_node>& puzzles) {
    // Named entities beyond XML's own five are only defined by the DTD.
    // The document is parsed in place, and each element holds its text
    // itself rather than in a child node: the tree of a file of millions of
    // <count>s is then about four times the file, not ten. Parsing in place
    // overwrites bytes, so line numbers count in the text as it was (kept
    // apart only when entities changed it).
    buffer_ = decode_entities(*text_, true);
    if (buffer_ != *text_) {
      decoded_ = buffer_;
      text_ = &decoded_;
    }
    const pugi::xml_parse_result parsed = document_.load_buffer_inplace(
        buffer_.data(), buffer_.size(), pugi::parse_default | pugi::parse_embed_pcdata, pugi::encoding_auto);
    if (!parsed) {
      const int line = line_at(parsed.offset < 0 ? 0 : static_cast<size_t>(parsed.offset));
      return error(*messages_, line, std::string("not well-formed XML: ") + parsed.description());
    }
    set_ = document_.document_element();
    if (!is_named(set_, "puzzleset"))
      return fail(set_, "the root element is <" + std::string(set_.name()) + ">, not <puzzleset>");
    for (pugi::xml_node node : set_.children()) {
      if (is_named(node, "puzzle")) puzzles.push_back(node);
    }
    if (puzzles.empty()) return fail(set_, "the <puzzleset> holds no <puzzle>");
    return 0;
  }

  int read(int index, Puzzle& puzzle) {
    std::vector<pugi::xml_node> puzzles;
    if (parse(puzzles) < 0) return -1;
    if (index > static_cast<int>(puzzles.size())) {
      return error(*messages_, 0,
                   "the set holds " + std::to_string(puzzles.size()) + " puzzle" + (puzzles.size() == 1 ? "" : "s") +
                       "; there is no puzzle " + std::to_string(index));
    }
    if (puzzles.size() > 1) {
      note(*messages_, "the set holds " + std::to_string(puzzles.size()) + " puzzles; this is puzzle " +
                           std::to_string(index) + " (--index chooses another)");
    }
    return read_node(puzzles[static_cast<size_t>(index - 1)], puzzle);
  }

  // One <puzzle> of the parsed set.
  int read_node(const pugi::xml_node& node, Puzzle& puzzle) {
    known_colours_.clear();  // indices into this puzzle's palette
    const pugi::xml_node set = set_;
    const std::string type = attribute(node, "type") ? attribute(node, "type").value() : "grid";
    if (!equal_ignoring_case(type, "grid")) {
      return fail(node, "a puzzle of type '" + excerpt(type) + "'; only type=\"grid\" puzzles are supported");
    }

    // Text: the puzzle's own, else the set's.
    auto text_of = [&](const char* name) {
      pugi::xml_node own = child(node, name);
      if (!own) own = child(set, name);
      return trim(own.child_value());
    };
    puzzle.title = text_of("title");
    puzzle.author = text_of("author");
    puzzle.copyright = text_of("copyright");
    puzzle.source = text_of("source");
    const std::string id = trim(child(node, "id").child_value());
    if (!id.empty()) puzzle.notes.push_back("id: " + id);
    const std::string description = child(node, "description").child_value();
    size_t start = 0;
    while (start < description.size()) {
      size_t end = description.find('\n', start);
      if (end == std::string::npos) end = description.size();
      const std::string line = trim(description.substr(start, end - start));
      if (!line.empty()) puzzle.notes.push_back(line);
      start = end + 1;
    }

    // The background comes first in the palette, then the declared colours.
    const std::string background =
        attribute(node, "backgroundcolor") ? attribute(node, "backgroundcolor").value() : "white";
    const std::string default_name =
        attribute(node, "defaultcolor") ? attribute(node, "defaultcolor").value() : "black";
    std::vector<pugi::xml_node> declared;
    for (pugi::xml_node c : node.children()) {
      if (is_named(c, "color")) declared.push_back(c);
    }
    std::vector<Colour> colours;
    for (const pugi::xml_node& c : declared) {
      const pugi::xml_attribute name = attribute(c, "name");
      if (!name || name.value()[0] == '\0') return fail(c, "<color> without a name");
      const std::string value = trim(c.child_value());
      const int32_t rgb = hex_rgb(value);
      if (rgb == NO_RGB)
        return fail(
            c, "colour '" + excerpt(name.value()) + "' has the value '" + excerpt(value) + "', not 3 or 6 hex digits");
      for (const Colour& other : colours) {
        if (other.name == name.value()) return fail(c, "colour '" + excerpt(name.value()) + "' is declared twice");
      }
      // kerolkit marks a value it chose for a colour known only by its name,
      // so that the name alone comes back.
      const bool stand_in = std::string(attribute(c, "fallback").value()) == "yes";
      colours.push_back(Colour{name.value(), attribute(c, "char").value(), stand_in ? NO_RGB : rgb});
    }
    if (colours.size() >= static_cast<size_t>(MAX_COLOURS))
      return fail(node, "more than " + std::to_string(MAX_COLOURS) + " colours");
    int background_at = -1;
    for (size_t i = 0; i < colours.size() && background_at < 0; ++i) {
      if (colours[i].name == background) background_at = static_cast<int>(i);
    }
    for (size_t i = 0; i < colours.size() && background_at < 0; ++i) {
      if (equal_ignoring_case(colours[i].name, background)) background_at = static_cast<int>(i);
    }
    if (background_at >= 0) {
      puzzle.palette.push_back(colours[static_cast<size_t>(background_at)]);
    } else if (equal_ignoring_case(background, "white")) {
      puzzle.palette.push_back(Colour{"white", ".", 0xffffff});
    } else {
      return fail(node, "the background colour '" + excerpt(background) + "' is not declared");
    }
    for (size_t i = 0; i < colours.size(); ++i) {
      if (static_cast<int>(i) != background_at) puzzle.palette.push_back(colours[i]);
    }
    const int default_colour = colour(puzzle, default_name);

    bool have_rows = false, have_columns = false;
    for (pugi::xml_node clues : node.children()) {
      if (!is_named(clues, "clues")) continue;
      const std::string kind = attribute(clues, "type").value();
      const bool rows = equal_ignoring_case(kind, "rows");
      if (!rows && !equal_ignoring_case(kind, "columns"))
        return fail(clues, "<clues> of type '" + excerpt(kind) + "', not rows or columns");
      bool& have = rows ? have_rows : have_columns;
      if (have) return fail(clues, "a second <clues type=\"" + kind + "\">");
      have = true;
      if (read_clues(puzzle, clues, default_colour, rows, rows ? puzzle.rows : puzzle.columns) < 0) return -1;
    }

    // The known solution: a goal, else another valid solution; saved
    // progress and partial images are no solution.
    pugi::xml_node chosen;
    for (const char* wanted : {"goal", "solution"}) {
      for (pugi::xml_node s : node.children()) {
        if (!is_named(s, "solution") || chosen) continue;
        const std::string kind = attribute(s, "type") ? attribute(s, "type").value() : "goal";
        if (equal_ignoring_case(kind, wanted)) chosen = s;
      }
    }
    if (chosen) {
      int width = 0, height = 0;
      std::vector<int> cells;
      if (read_image(puzzle, child(chosen, "image").child_value(), width, height, cells)) {
        if (!have_rows && !have_columns) {
          puzzle.width = width;
          puzzle.height = height;
        }
        puzzle.solution = std::move(cells);
        if (!have_rows && !have_columns) {
          derive_clues(puzzle);
          have_rows = have_columns = true;
        } else if (width != static_cast<int>(puzzle.columns.size()) || height != static_cast<int>(puzzle.rows.size())) {
          warning(*messages_, line_of(chosen),
                  "the solution image is " + std::to_string(width) + " x " + std::to_string(height) +
                      " cells; it is ignored");
          puzzle.solution.clear();
        }
      } else {
        warning(*messages_, line_of(chosen), "the solution image is partial or uses an undeclared char; it is ignored");
      }
    }
    if (!have_rows) return fail(node, "the puzzle has no <clues type=\"rows\">");
    if (!have_columns) return fail(node, "the puzzle has no <clues type=\"columns\">");
    puzzle.height = static_cast<int>(puzzle.rows.size());
    puzzle.width = static_cast<int>(puzzle.columns.size());
    drop_inconsistent_solution(puzzle, *messages_, "the solution image");
    return check_puzzle(puzzle, *messages_);
  }

 private:
  const std::string* text_;  // the text line numbers count in
  std::string decoded_;      // the text with its named entities decoded, when that changed it
  std::string buffer_;       // the same text, which the parser overwrites
  Messages* messages_;
  pugi::xml_document document_;
  pugi::xml_node set_;
  std::unordered_map<std::string, int> known_colours_;  // colour name -> palette index
};

// A char for the solution image that no other colour has, avoiding the
// image's own syntax.
bool usable_char(const std::string& symbol) {
  return symbol.size() == 1 && symbol[0] > ' ' && symbol[0] < 0x7f &&
         std::string("|[]?.#&<>\"'").find(symbol[0]) == std::string::npos;
}

}  // namespace

int read_xml(const std::string& bytes, int index, Puzzle& puzzle, Messages& messages) {
  puzzle = Puzzle{};
  XmlReader reader(bytes, messages);
  return reader.read(index, puzzle);
}

void read_xml_set(const std::string& bytes, std::vector<LoadedPuzzle>& out, Messages& messages) {
  out.clear();
  XmlReader reader(bytes, messages);
  std::vector<pugi::xml_node> nodes;
  if (reader.parse(nodes) < 0) return;
  out.resize(nodes.size());
  for (size_t k = 0; k < nodes.size(); ++k) {
    LoadedPuzzle& one = out[k];
    one.messages.input_name =
        nodes.size() == 1 ? messages.input_name : messages.input_name + "#" + std::to_string(k + 1);
    reader.redirect(one.messages);
    one.ok = reader.read_node(nodes[k], one.puzzle) == 0;
  }
}

int write_xml(const Puzzle& puzzle, std::string& out, Messages& messages) {
  out.clear();
  const size_t count = puzzle.palette.size();
  std::vector<bool> used(count, false);
  for (const auto* lines : {&puzzle.rows, &puzzle.columns}) {
    for (const Line& line : *lines) {
      for (const Run& run : line) used[static_cast<size_t>(run.color)] = true;
    }
  }
  // The colour written as "black" (the default colour of the counts): one
  // named so besides the background, else a placeholder of RGB 000000.
  int black = -1;
  for (size_t i = 1; i < count && black < 0; ++i) {
    if (equal_ignoring_case(puzzle.palette[i].name, "black")) black = static_cast<int>(i);
  }
  // Names unique even ignoring case; the background is "white" and black
  // "black" unless the file said otherwise. A background named black (a
  // .g file may declare '0' so) is written as "background", since the name
  // "black" always belongs to the default colour.
  std::vector<std::string> names(count), chars(count);
  // Compared as written: control characters all become '?', so two names
  // that differ only there would read back as one.
  auto name_taken = [&](const std::string& name, size_t upto) {
    const std::string written = xml_escape(name, true);
    for (size_t k = 0; k < upto; ++k) {
      if (equal_ignoring_case(xml_escape(names[k], true), written)) return true;
    }
    return false;
  };
  std::string taken_chars = ".#";
  for (size_t i = 0; i < count; ++i) {
    const Colour& colour = puzzle.palette[i];
    if (i == BACKGROUND) {
      names[i] = colour.name.empty() ? "white" : colour.name;
      if (equal_ignoring_case(names[i], "black")) names[i] = "background";
      chars[i].assign(1, '.');
      continue;
    }
    if (static_cast<int>(i) == black) {
      names[i] = colour.name;
      chars[i].assign(1, '#');
      continue;
    }
    if (!used[i]) continue;
    std::string name = colour.name;
    if (name.empty() || name_taken(name, i) || equal_ignoring_case(name, "white") ||
        equal_ignoring_case(name, "black")) {
      name = 'c' + std::to_string(i);
      while (name_taken(name, i)) name += "_";
    }
    names[i] = name;
  }
  for (size_t i = 1; i < count; ++i) {
    if (!used[i] || static_cast<int>(i) == black) continue;
    const std::string& symbol = puzzle.palette[i].symbol;
    if (usable_char(symbol) && taken_chars.find(symbol[0]) == std::string::npos) {
      chars[i] = symbol;
      taken_chars += symbol[0];
    }
  }
  const std::string pool = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789!$%()*+,-/:;=@^_`{}~";
  for (size_t i = 1; i < count; ++i) {
    if (!used[i] || static_cast<int>(i) == black || !chars[i].empty()) continue;
    for (char c : pool) {
      if (taken_chars.find(c) == std::string::npos) {
        chars[i] = std::string(1, c);
        taken_chars += c;
        break;
      }
    }
    // Chars are only needed to draw the solution image.
    if (chars[i].empty() && !puzzle.solution.empty()) {
      return error(messages, 0, "cannot write webpbn XML: more colours than solution chars");
    }
  }

  std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<puzzleset>\n";
  text +=
      "<puzzle type=\"grid\" defaultcolor=\"black\" backgroundcolor=\"" + xml_escape(names[BACKGROUND], true) + "\">\n";
  auto element = [&](const char* name, const std::string& value) {
    if (!value.empty()) text += std::string("<") + name + ">" + xml_escape(value) + "</" + name + ">\n";
  };
  element("source", puzzle.source);
  element("title", puzzle.title);
  element("author", puzzle.author);
  element("copyright", puzzle.copyright);
  std::string description;
  for (const std::string& note_line : puzzle.notes) description += (description.empty() ? "" : "\n") + note_line;
  element("description", description);

  const std::vector<int32_t> palette_rgb = display_palette(puzzle);
  auto colour_element = [&](size_t i, int32_t rgb) {
    text += "<color name=\"" + xml_escape(names[i], true) + "\"";
    if (!chars[i].empty()) text += " char=\"" + xml_escape(chars[i], true) + "\"";
    // A colour known only by a name that is no colour value gets a value
    // of kerolkit's choosing, marked so that reading the file back gives
    // the name alone again (a kerol file's own name, for one).
    const Colour& colour = puzzle.palette[i];
    if (i != BACKGROUND && colour.rgb == NO_RGB && css_rgb(colour.name) == NO_RGB && names[i] == colour.name) {
      text += " fallback=\"yes\"";
    }
    text += ">" + rgb_text(rgb).substr(1) + "</color>\n";
  };
  colour_element(BACKGROUND, palette_rgb[BACKGROUND]);
  if (black < 0) {
    text += "<color name=\"black\" char=\"#\">000000</color>\n";
  } else {
    colour_element(static_cast<size_t>(black), palette_rgb[static_cast<size_t>(black)]);
  }
  for (size_t i = 1; i < count; ++i) {
    if (!used[i] || static_cast<int>(i) == black) continue;
    const Colour& colour = puzzle.palette[i];
    if (known_rgb(colour) == NO_RGB) {
      warning(messages, 0,
              "colour '" + excerpt(colour.name.empty() ? colour.symbol : colour.name) +
                  "' has no RGB value; it is written as " + rgb_text(palette_rgb[i]));
    }
    colour_element(i, palette_rgb[i]);
  }
  auto clues = [&](const char* type, const std::vector<Line>& lines) {
    text += std::string("<clues type=\"") + type + "\">\n";
    for (const Line& line : lines) {
      if (line.empty()) {
        text += "<line/>\n";
        continue;
      }
      text += "<line>";
      for (const Run& run : line) {
        text += "<count color=\"" + xml_escape(names[static_cast<size_t>(run.color)], true) + "\">" +
                std::to_string(run.length) + "</count>";
      }
      text += "</line>\n";
    }
    text += "</clues>\n";
  };
  clues("columns", puzzle.columns);
  clues("rows", puzzle.rows);
  if (!puzzle.solution.empty()) {
    text += "<solution type=\"goal\">\n<image>\n";
    for (int y = 0; y < puzzle.height; ++y) {
      text += "|";
      for (int x = 0; x < puzzle.width; ++x) {
        const int color = puzzle.solution[static_cast<size_t>(x + y * puzzle.width)];
        text += chars[static_cast<size_t>(color)].empty() ? "." : xml_escape(chars[static_cast<size_t>(color)]);
      }
      text += "|\n";
    }
    text += "</image>\n</solution>\n";
  }
  text += "</puzzle>\n</puzzleset>\n";
  out = std::move(text);
  return 0;
}

}  // namespace kit
