// The check verb: how many solutions each puzzle has, and whether line logic
// alone finds the picture. Inputs are solved on several threads; results are
// printed in input order as soon as all earlier ones are done.
#include "kit/check.h"

#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <new>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "kit/colours.h"
#include "kit/assess.h"
#include "kit/formats.h"
#include "kit/render.h"
#include "kit/text_util.h"
#include "kit/verbs.h"

namespace kit {

int to_solver_puzzle(const Puzzle& puzzle, SolverPuzzle& out, Messages& messages) {
  const int colours = static_cast<int>(puzzle.palette.size()) - 1;
  if (colours > SOLVER_MAX_COLOURS) {
    return error(messages, 0,
                 "the puzzle has " + std::to_string(colours) +
                     " colours besides the background; the solver takes at most " + std::to_string(SOLVER_MAX_COLOURS));
  }
  out = SolverPuzzle{};
  out.width = puzzle.width;
  out.height = puzzle.height;
  out.colours = colours < 1 ? 1 : colours;
  auto convert = [](const std::vector<Line>& lines, std::vector<std::vector<SolverRun>>& into) {
    into.reserve(lines.size());
    for (const Line& line : lines) {
      std::vector<SolverRun> runs;
      runs.reserve(line.size());
      for (const Run& run : line) runs.push_back({run.color, run.length});
      into.push_back(std::move(runs));
    }
  };
  convert(puzzle.rows, out.rows);
  convert(puzzle.columns, out.columns);
  const std::string problem = solver_puzzle_problem(out);
  if (!problem.empty()) return error(messages, 0, problem);
  return 0;
}

std::vector<int> palette_cells(const std::vector<uint8_t>& grid) { return std::vector<int>(grid.begin(), grid.end()); }

namespace {

// Most solutions --solutions prints per input.
constexpr int SHOWN_SOLUTIONS = 1000;

// The outcome for one input.
struct Checked {
  std::string name;  // the input, or INPUT#N for the Nth puzzle of a set
  bool error = false;
  Puzzle puzzle;  // kept for --solutions
  SolveResult result;
  Assessment assessment;   // difficulty, open cells
  std::string messages;    // what reading it reported
  std::string error_text;  // the first error, for --json
  int error_line = 0;      // its line in the input, 0 for none
  // With --solutions, the solutions as they were found, already written
  // out, in an unnamed temporary file (null when none could be made: the
  // grids are then in `result`), and how many.
  std::shared_ptr<std::FILE> spool;
  int64_t shown = 0;
};

int usable_cpus() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return count;
  }
  const unsigned hardware = std::thread::hardware_concurrency();
  return hardware > 0 ? static_cast<int>(hardware) : 1;
}

std::string seconds_text(double seconds) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.3f", seconds);
  return buffer;
}

// The solutions found: "1", or "2+" when the search stopped at its limit
// or its time before the end (a count cut short is a lower bound).
std::string solutions_text(const SolveResult& result) {
  std::string text = result.count.to_string();
  if ((result.verdict == Verdict::multiple || result.verdict == Verdict::timeout) && !result.complete &&
      result.solutions > 0) {
    text += "+";
  }
  return text;
}

// The count in JSON: a number while every reader holds it exactly (below
// 2^53, the integers a double represents), else a string of its digits.
std::string solutions_json(const SolveResult& result) {
  const std::string digits = result.count.to_string();
  return result.count.fits(53) ? digits : "\"" + digits + "\"";
}

// A count for the progress line: whole below 2^53, else with an exponent.
std::string count_text(double count) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, count < 9007199254740992.0 ? "%.0f" : "%.4g", count);
  return buffer;
}

// The cells (x, y), from 0, in which the first two solutions differ.
std::vector<std::pair<int, int>> differing_cells(const Checked& checked) {
  std::vector<std::pair<int, int>> cells;
  const auto& grids = checked.result.grids;
  if (grids.size() < 2) return cells;
  const int width = checked.puzzle.width;
  for (size_t i = 0; i < grids[0].size(); ++i) {
    if (grids[0][i] != grids[1][i]) cells.emplace_back(static_cast<int>(i) % width, static_cast<int>(i) / width);
  }
  return cells;
}

// The rows of a solution as text, two columns per cell.
std::vector<std::string> solution_rows(const Puzzle& puzzle, const std::vector<uint8_t>& grid) {
  TextOptions plain;
  plain.colours = TextColours::none;
  const std::string text = render_text(puzzle, palette_cells(grid), plain);
  std::vector<std::string> rows;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    rows.push_back(text.substr(start, end - start));
  }
  return rows;
}

// Solution `number` (from 1) as --solutions writes it: "solution 1:" and its
// rows, or for --json its rows of palette indices.
std::string solution_text(const Puzzle& puzzle, const std::vector<uint8_t>& grid, int64_t number, bool json) {
  std::string out;
  if (json) {
    out = number == 1 ? "[" : ", [";
    const size_t width = static_cast<size_t>(puzzle.width);
    for (size_t at = 0; at < grid.size(); ++at) {
      out += at % width == 0 ? (at == 0 ? "[" : "], [") : ", ";
      out += std::to_string(grid[at]);
    }
    return out + "]]";
  }
  out = "solution " + std::to_string(number) + ":\n";
  for (const std::string& row : solution_rows(puzzle, grid)) out += row + "\n";
  return out;
}

// Writes `text` to standard output; false when it could not.
bool put(const std::string& text) { return std::fwrite(text.data(), 1, text.size(), stdout) == text.size(); }

// Copies the solutions written out while solving to standard output.
bool put_spool(std::FILE* spool) {
  std::rewind(spool);
  char buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, spool)) > 0) {
    if (std::fwrite(buffer, 1, n, stdout) != n) return false;
  }
  return true;
}

// One input's report; with --solutions, `solutions_at` receives where in it
// the solutions go.
std::string report_line(const std::string& path, const Checked& checked, bool json, bool solutions,
                        size_t* solutions_at = nullptr) {
  std::string out;
  if (json) {
    if (checked.error) {
      return "{\"path\": " + json_string(path) + ", \"verdict\": \"error\"" +
             (checked.error_line > 0 ? ", \"line\": " + std::to_string(checked.error_line) : "") +
             ", \"message\": " + json_string(checked.error_text) + "}\n";
    }
    const SolveResult& r = checked.result;
    out = "{\"path\": " + json_string(path) + ", \"verdict\": \"" + verdict_name(r.verdict) +
          "\", \"solutions\": " + solutions_json(r) + ", \"complete\": " + (r.complete ? "true" : "false") +
          ", \"nodes\": " + std::to_string(r.nodes) + ", \"probes\": " + std::to_string(r.probes) +
          ", \"conflicts\": " + std::to_string(r.conflicts) + ", \"seconds\": " + seconds_text(r.seconds) +
          assessment_detail(checked.puzzle, checked.assessment, true);
    if (solutions) {
      // Cells are palette indices, 0 the background; the palette gives
      // each index its name, its letter or character and its RGB value.
      out += ", \"palette\": [";
      const std::vector<int32_t> rgb = display_palette(checked.puzzle);
      for (size_t i = 0; i < checked.puzzle.palette.size(); ++i) {
        const Colour& colour = checked.puzzle.palette[i];
        out += std::string(i == 0 ? "" : ", ") + "{\"name\": " + json_string(colour.name) +
               ", \"symbol\": " + json_string(colour.symbol) + ", \"rgb\": \"" + rgb_text(rgb[i]) + "\"}";
      }
      out += "], \"grids\": [";
      if (solutions_at != nullptr) *solutions_at = out.size();
      out += "], \"differ\": [";
      const auto cells = differing_cells(checked);
      for (size_t i = 0; i < cells.size(); ++i) {
        out += (i == 0 ? "[" : ", [") + std::to_string(cells[i].first + 1) + ", " +
               std::to_string(cells[i].second + 1) + "]";
      }
      out += "]";
    }
    return out + "}\n";
  }
  if (checked.error) return printable(path) + "\terror\t-\n";
  const SolveResult& r = checked.result;
  out = printable(path) + "\t" + verdict_name(r.verdict) + "\tsolutions=" + solutions_text(r) +
        " nodes=" + std::to_string(r.nodes) + " probes=" + std::to_string(r.probes) +
        " conflicts=" + std::to_string(r.conflicts) + " seconds=" + seconds_text(r.seconds) +
        assessment_detail(checked.puzzle, checked.assessment, false) + "\n" +
        assessment_lines(checked.puzzle, checked.assessment);
  if (solutions) {
    if (solutions_at != nullptr) *solutions_at = out.size();
    const uint64_t shown = checked.spool ? static_cast<uint64_t>(checked.shown) : r.grids.size();
    if (r.count > BigCount(shown)) {
      BigCount more = r.count;
      more -= BigCount(shown);
      out += "(" + more.to_string() + (r.complete ? "" : "+") + " more not shown)\n";
    }
    const auto cells = differing_cells(checked);
    if (!cells.empty()) {
      out += "solutions 1 and 2 differ in " + std::to_string(cells.size()) + " cells (column,row):";
      for (const auto& [x, y] : cells) out += " " + std::to_string(x + 1) + "," + std::to_string(y + 1);
      out += "\n";
    }
  }
  return out;
}

// One input's report: `head`, then its solutions (from the spool when there
// is one, else already in `head`), then `tail`.
void report_parts(const std::string& path, const Checked& checked, bool json, bool solutions, std::string& head,
                  std::string& tail) {
  size_t cut = std::string::npos;
  const std::string line = report_line(path, checked, json, solutions, &cut);
  if (cut == std::string::npos) {
    head = line;
    tail.clear();
    return;
  }
  head = line.substr(0, cut);
  tail = line.substr(cut);
  if (!checked.spool) {
    for (size_t g = 0; g < checked.result.grids.size(); ++g) {
      head += solution_text(checked.puzzle, checked.result.grids[g], static_cast<int64_t>(g) + 1, json);
    }
  }
}

// The puzzles of one input: several for an XML set, else one, which may hold
// the input's error. Inputs are read at once on every worker, each holding
// `alone` shared: one input that takes most of the memory can make those
// read beside it run out too, so an input that ran out of memory is read
// again holding `alone` exclusively, once the others in progress are read,
// and only then is the shortage its error.
std::vector<LoadedPuzzle> read_input(const std::string& path, const ReadOptions& options, std::shared_mutex& alone) {
  std::vector<LoadedPuzzle> loaded;
  // An input too big for the memory left is that input's error, not the end
  // of the whole run (an exception would end every thread).
  try {
    std::shared_lock<std::shared_mutex> beside_others(alone);
    load_every_puzzle(path, options, loaded);
    return loaded;
  } catch (const std::bad_alloc&) {
    std::vector<LoadedPuzzle>().swap(loaded);
  }
  std::unique_lock<std::shared_mutex> only_this(alone);
  try {
    load_every_puzzle(path, options, loaded);
  } catch (const std::bad_alloc&) {
    std::vector<LoadedPuzzle>().swap(loaded);
    loaded.emplace_back();
    loaded[0].messages.input_name = path;
    error(loaded[0].messages, 0, "out of memory while reading");
  }
  return loaded;
}

// How --solutions writes the solutions: not at all, as text or as JSON.
enum class Listing { none, text, json };

Checked check_loaded(LoadedPuzzle& loaded, const SolveLimits& limits, const AssessOptions& assess_options,
                     std::atomic<double>* progress, Listing listing) {
  Checked checked;
  Messages& messages = loaded.messages;
  checked.name = messages.input_name;
  checked.error = !loaded.ok;
  const char* stage = "reading";
  try {
    SolverPuzzle solver_puzzle;
    // Colours declared but used by no clue take none of the solver's.
    if (!checked.error) drop_unused_colours(loaded.puzzle);
    if (!checked.error) checked.error = to_solver_puzzle(loaded.puzzle, solver_puzzle, messages) < 0;
    if (!checked.error) {
      stage = "solving";
      SolveLimits own = limits;
      own.progress = progress;
      // Solutions to print are written out as they are found: a thousand
      // grids of a large puzzle would not fit in memory.
      if (listing != Listing::none) {
        checked.spool.reset(std::tmpfile(), [](std::FILE* file) {
          if (file != nullptr) std::fclose(file);
        });
        if (checked.spool.get() == nullptr) checked.spool.reset();
      }
      if (checked.spool) {
        own.on_solution = [&](const std::vector<uint8_t>& grid) {
          const std::string text = solution_text(loaded.puzzle, grid, ++checked.shown, listing == Listing::json);
          if (std::fwrite(text.data(), 1, text.size(), checked.spool.get()) != text.size()) {
            throw std::runtime_error(std::strerror(errno));
          }
        };
      }
      checked.result = solve_puzzle(solver_puzzle, own);
      // A count that stopped below --max (or with --max 0 before the end)
      // stopped on the time limit: it is that input's timeout, with the
      // solutions found so far.
      SolveResult& result = checked.result;
      const bool below_max = limits.max_solutions == 0 || result.solutions < limits.max_solutions;
      if (result.verdict == Verdict::multiple && !result.complete && below_max) {
        result.verdict = Verdict::timeout;
      }
      stage = "rating";
      checked.assessment = assess(solver_puzzle, checked.result, assess_options);
    }
    checked.puzzle = std::move(loaded.puzzle);
  } catch (const std::bad_alloc&) {
    checked = Checked{};
    checked.name = messages.input_name;
    checked.error = true;
    error(messages, 0, std::string("out of memory while ") + stage);
  } catch (const std::runtime_error& failure) {
    checked = Checked{};
    checked.name = messages.input_name;
    checked.error = true;
    error(messages, 0, std::string("cannot keep the solutions in a temporary file: ") + failure.what());
  }
  checked.messages = messages.text;
  checked.error_text = messages.first_error;
  checked.error_line = messages.first_error_line;
  return checked;
}

}  // namespace

std::string progress_line(const ProgressState& state) {
  std::string line = "checked " + std::to_string(state.done) + "/" + std::to_string(state.known) + ", " +
                     seconds_text(state.elapsed) + " s";
  const size_t left = state.known > state.done ? state.known - state.done : 0;
  double bound = -1;
  if (state.timeout > 0) {
    double running_left = 0;
    for (double taken : state.running) running_left = std::max(running_left, state.timeout - taken);
    const size_t waiting = left > state.running.size() ? left - state.running.size() : 0;
    const size_t threads = std::max<size_t>(state.threads, 1);
    bound = running_left + static_cast<double>((waiting + threads - 1) / threads) * state.timeout;
  }
  if (state.done > 0) {
    double estimate = state.elapsed / static_cast<double>(state.done) * static_cast<double>(left);
    if (bound >= 0) estimate = std::min(estimate, bound);
    line += ", about " + seconds_text(estimate) + " s left";
  } else if (bound >= 0) {
    line += ", at most " + seconds_text(bound) + " s left";
  }
  return line;
}

size_t start_workers(std::vector<std::thread>& pool, size_t wanted, const std::function<void()>& work,
                     const ThreadStarter& start) {
  try {
    while (pool.size() < wanted) pool.push_back(start(work));
  } catch (const std::system_error&) {
    // Out of threads or of memory for their stacks: the ones that started
    // share the work.
  } catch (const std::bad_alloc&) {
  }
  return pool.size();
}

int run_check(const std::vector<std::string>& args, Messages& messages) {
  const std::vector<OptionDef> defs = {
      {"jobs", 'j', true}, {"max", 0, true},   {"timeout", 0, true}, {"json", 0, false},        {"solutions", 0, false},
      {"from", 0, true},   {"index", 0, true}, {"open", 0, false},   {"recursive", 'r', false}, {"rate", 0, false}};
  ParsedArgs parsed;
  if (parse_args("check", args, defs, parsed, messages) < 0) return EXIT_REFUSED;
  ReadOptions options;
  if (read_options("check", parsed, options, messages) < 0) return EXIT_REFUSED;
  int jobs = usable_cpus();
  if (parsed.has("jobs") && parse_count("check", "jobs", parsed.value("jobs"), 1, 1024, jobs, messages) < 0) {
    return EXIT_REFUSED;
  }
  // --max 0 counts every solution.
  const bool count_all = parsed.has("max") && parsed.value("max") == "0";
  int max = 2;
  if (parsed.has("max") && !count_all &&
      parse_count("check", "max", parsed.value("max"), 2, 100000000, max, messages) < 0) {
    return EXIT_REFUSED;
  }
  if (count_all) max = 0;
  SolveLimits limits;
  limits.max_solutions = max;
  const bool json = parsed.has("json");
  const bool show_solutions = parsed.has("solutions");
  const Listing listing = !show_solutions ? Listing::none : json ? Listing::json : Listing::text;
  // Grids are kept for printing only, and at most SHOWN_SOLUTIONS of them,
  // so that a large --max counts without holding every picture.
  limits.keep_solutions = show_solutions ? (count_all ? SHOWN_SOLUTIONS : std::min(max, SHOWN_SOLUTIONS)) : 2;
  if (parsed.has("timeout") && parse_seconds("check", parsed.value("timeout"), limits.timeout_seconds, messages) < 0) {
    return EXIT_REFUSED;
  }
  AssessOptions assess_options;
  assess_options.rate = parsed.has("rate");
  assess_options.open = parsed.has("open");
  assess_options.timeout_seconds = limits.timeout_seconds;
  assess_options.cancel = limits.cancel;
  if (parsed.operands.empty()) {
    program_message(messages, "check: no INPUT given; 'kerolkit help check' shows the usage");
    return EXIT_REFUSED;
  }
  std::vector<std::string> inputs;
  if (expand_inputs(parsed.operands, parsed.has("recursive"), inputs, messages) < 0) return EXIT_REFUSED;

  // Without --index every puzzle of a set is checked, each on its own line.
  if (!parsed.has("index")) options.index = 0;

  // An input is read by one worker; the puzzles of a set after its first
  // wait in `tasks` for any worker. An input is printed once all its
  // puzzles are checked, in input order.
  struct Input {
    std::vector<Checked> results;               // one per puzzle
    std::vector<std::atomic<double>*> counted;  // per puzzle, the solutions counted so far
    size_t count = 0;                           // puzzles, once read (0 before)
    size_t finished = 0;                        // puzzles checked
  };
  struct Task {
    size_t input;
    size_t puzzle;
    LoadedPuzzle loaded;
  };
  std::deque<std::atomic<double>> counters;  // a deque: growing it moves none
  const size_t total = inputs.size();
  std::vector<Input> slots(total);
  std::deque<Task> tasks;
  std::mutex lock;
  std::shared_mutex alone;                                       // see read_input
  std::condition_variable finished;                              // a puzzle is checked
  std::condition_variable waiting;                               // a task is queued, or an input is read
  size_t next = 0;                                               // the next input to read
  size_t being_read = 0;                                         // inputs a worker is reading
  size_t done_count = 0;                                         // puzzles checked
  size_t known_count = total;                                    // puzzles, counting an unread input as one
  std::multiset<std::chrono::steady_clock::time_point> running;  // when each puzzle being checked began
  auto work = [&] {
    std::unique_lock<std::mutex> guard(lock);
    auto store = [&](size_t input, size_t puzzle, Checked one) {
      slots[input].results[puzzle] = std::move(one);
      ++slots[input].finished;
      ++done_count;
      finished.notify_one();
    };
    for (;;) {
      if (!tasks.empty()) {
        Task task = std::move(tasks.front());
        tasks.pop_front();
        std::atomic<double>* counted = slots[task.input].counted[task.puzzle];
        const auto began = running.insert(std::chrono::steady_clock::now());
        guard.unlock();
        Checked one = check_loaded(task.loaded, limits, assess_options, counted, listing);
        guard.lock();
        running.erase(began);
        store(task.input, task.puzzle, std::move(one));
      } else if (next < total) {
        const size_t i = next++;
        ++being_read;
        guard.unlock();
        std::vector<LoadedPuzzle> loaded = read_input(inputs[i], options, alone);
        guard.lock();
        --being_read;
        slots[i].count = loaded.size();
        slots[i].results.resize(loaded.size());
        for (size_t k = 0; k < loaded.size(); ++k) slots[i].counted.push_back(&counters.emplace_back(0.0));
        std::atomic<double>* counted = slots[i].counted[0];
        known_count += loaded.size() - 1;
        for (size_t k = 1; k < loaded.size(); ++k) tasks.push_back(Task{i, k, std::move(loaded[k])});
        waiting.notify_all();
        const auto began = running.insert(std::chrono::steady_clock::now());
        guard.unlock();
        Checked one = check_loaded(loaded[0], limits, assess_options, counted, listing);
        guard.lock();
        running.erase(began);
        store(i, 0, std::move(one));
      } else if (being_read == 0) {
        break;  // nothing queued, and nothing more to come
      } else {
        waiting.wait(guard);
      }
    }
  };
  // A progress line on a terminal, for one input too: its checks run on a
  // worker while this thread reports.
  const bool progress = isatty(STDERR_FILENO) != 0;
  const size_t threads = static_cast<size_t>(jobs);
  std::vector<std::thread> pool;
  // A single input needs no thread of its own, unless it shows progress;
  // with no thread at all (the system gave none) this thread checks every
  // input before printing.
  if ((total == 1 && !progress) || start_workers(pool, threads, work) == 0) work();
  const size_t checking_at_once = std::max<size_t>(pool.size(), 1);

  const auto started = std::chrono::steady_clock::now();
  int status = EXIT_DONE;
  size_t printed = 0;
  {
    std::unique_lock<std::mutex> guard(lock);
    auto complete = [&](size_t i) { return slots[i].count > 0 && slots[i].finished == slots[i].count; };
    while (printed < total) {
      // Wake for the next result in order, or after a while for the progress line.
      finished.wait_for(guard, std::chrono::milliseconds(200), [&] { return complete(printed); });
      std::string out;
      bool cleared = false;  // the progress line is off the terminal
      auto clear_progress = [&] {
        if (progress && !cleared) std::fputs("\r\033[K", stderr);
        cleared = true;
      };
      for (; printed < total && complete(printed); ++printed) {
        for (const Checked& c : slots[printed].results) {
          std::string head, tail;
          report_parts(c.name, c, json, show_solutions, head, tail);
          out += head;
          if (c.spool) {
            clear_progress();
            put(out);
            out.clear();
            put_spool(c.spool.get());
          }
          out += tail;
          messages.text += c.messages;
          if (c.error) {
            status = EXIT_REFUSED;
          } else if (c.result.verdict != Verdict::line && c.result.verdict != Verdict::unique && status == EXIT_DONE) {
            status = EXIT_UNFINISHED;
          }
        }
        slots[printed] = Input{};  // the grids are no longer needed
      }
      clear_progress();
      put(out);
      std::fflush(stdout);
      if (progress && printed < total) {
        const auto now = std::chrono::steady_clock::now();
        ProgressState state;
        state.done = done_count;
        state.known = known_count;
        state.elapsed = std::chrono::duration<double>(now - started).count();
        for (const auto since : running) state.running.push_back(std::chrono::duration<double>(now - since).count());
        state.threads = checking_at_once;
        state.timeout = limits.timeout_seconds;
        std::string line = progress_line(state);
        // The count of the first puzzle still being checked of the input
        // printed next.
        const Input& waiting_for = slots[printed];
        for (size_t k = 0; k < waiting_for.counted.size(); ++k) {
          const double so_far = waiting_for.counted[k]->load(std::memory_order_relaxed);
          if (waiting_for.results[k].name.empty() && so_far > 0) {
            line += ", " + printable(inputs[printed]) + ": " + count_text(so_far) + " solutions so far";
            break;
          }
        }
        std::fputs(line.c_str(), stderr);
        std::fflush(stderr);
      }
    }
  }
  for (std::thread& thread : pool) thread.join();
  return status;
}

}  // namespace kit
