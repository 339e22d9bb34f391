// Speed of the terminal layer on a long agent transcript: 20,000 lines of
// mixed length (some with wide characters) drawn wrapped at 200×60, as the
// dashboard's transcript view does at every frame. Figures: counting the
// wrapped rows (the scroll bound), a frame at the bottom of the transcript
// (count, draw, whole render), and the bytes of a one-row change.
#include <benchmark/benchmark.h>

#include <random>

#include "terminal/markdown.h"
#include "terminal/widgets.h"

namespace {

using terminal::CellBuffer;
using terminal::Line;
using terminal::Paragraph;
using terminal::Span;
using terminal::Style;
using terminal::Text;

constexpr int kColumns = 200, kRows = 60;

const Text& transcript() {
  static const Text text = [] {
    std::mt19937 random(7);
    const std::vector<std::string> words = {"the", "agent", "edited", "src/terminal/wrap.cpp", "and", "ran", "tests",
                                            "✓", "passed", "変更", "a_rather_long_identifier_name", "→", "ok"};
    Text t;
    for (int i = 0; i < 20'000; ++i) {
      int length = static_cast<int>(random() % 60);
      std::string body = i % 7 == 0 ? "    " : "";
      for (int w = 0; w < length; ++w) body += words[random() % words.size()] + " ";
      Line line(std::vector<Span>{{"● ", Style{.foreground = terminal::Rgb{110, 168, 216}}}, {body, Style{}}});
      t.lines.push_back(std::move(line));
    }
    return t;
  }();
  return text;
}

void CountWrappedRows(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(terminal::wrapped_row_count(transcript(), kColumns - 2));
}
BENCHMARK(CountWrappedRows)->Unit(benchmark::kMillisecond);

void FrameAtTheBottom(benchmark::State& state) {
  CellBuffer frame(kColumns, kRows);
  for (auto _ : state) {
    frame.reset();
    Paragraph paragraph = Paragraph::borrowing(transcript()).wrap();
    terminal::Rect inner = terminal::Block().inner(frame.area());
    int rows = paragraph.line_count(inner.width);
    terminal::Block().title(Line(" transcript ")).render(frame, frame.area());
    paragraph.scroll(std::max(0, rows - inner.height)).render(frame, inner);
    benchmark::DoNotOptimize(frame.render());
  }
}
BENCHMARK(FrameAtTheBottom)->Unit(benchmark::kMillisecond);

void OneRowChange(benchmark::State& state) {
  CellBuffer before(kColumns, kRows);
  Paragraph::borrowing(transcript()).wrap().render(before, before.area());
  CellBuffer after = before;
  int tick = 0;
  for (auto _ : state) {
    after.put_text(0, kRows - 1, tick++ % 2 ? "working ⠋ 12.3k tokens" : "working ⠙ 12.4k tokens", Style{});
    benchmark::DoNotOptimize(after.render_changes(before));
  }
}
BENCHMARK(OneRowChange)->Unit(benchmark::kMillisecond);

void MarkdownReply(benchmark::State& state) {
  std::string reply;
  for (int i = 0; i < 200; ++i)
    reply += "## Step\n\nChanged **wrap.cpp** so `count` equals rows; see [docs](https://x.org).\n\n- one\n- two\n\n";
  for (auto _ : state) benchmark::DoNotOptimize(terminal::render_markdown(reply));
}
BENCHMARK(MarkdownReply)->Unit(benchmark::kMillisecond);

}  // namespace
