// Speed of the display's hot paths: one fax pixel (SetDot in mode 12h), a
// whole fax picture redraw, and teletype printing on the graphics screen.
#include <benchmark/benchmark.h>

#include "platform/display.h"

namespace quavel {
namespace {

void BM_SetDotModeTwelve(benchmark::State& state) {
  BankBytes bank{};
  Display display(bank);
  display.SetMode(DisplayMode::Vga12h);
  int x = 0, y = 0;
  for (auto _ : state) {
    display.SetDot(128 + x, y, static_cast<std::uint8_t>(x & 15));
    if (++x == 512) x = 0, y = (y + 1) % 480;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SetDotModeTwelve);

// The 245,760 dots of a fax picture redraw.
void BM_FaxPictureRedraw(benchmark::State& state) {
  BankBytes bank{};
  Display display(bank);
  display.SetMode(DisplayMode::Vga12h);
  for (auto _ : state) {
    for (int y = 0; y < 480; ++y)
      for (int x = 0; x < 512; ++x) display.SetDot(128 + x, y, static_cast<std::uint8_t>((x ^ y) & 15));
    benchmark::DoNotOptimize(display.Dot(200, 200));
  }
  state.SetItemsProcessed(state.iterations() * 480 * 512);
}
BENCHMARK(BM_FaxPictureRedraw);

// One menu line printed on each screen kind, with scrolling once the screen is full.
void BM_PrintLine(benchmark::State& state) {
  BankBytes bank{};
  Display display(bank);
  display.SetMode(static_cast<DisplayMode>(state.range(0)));
  for (auto _ : state) display.Print("<1> Live Autostart         <R>ecall Last Image   \n");
  state.SetItemsProcessed(state.iterations() * 50);
}
BENCHMARK(BM_PrintLine)
    ->Arg(static_cast<int>(DisplayMode::Text80x25))
    ->Arg(static_cast<int>(DisplayMode::Vga12h))
    ->Arg(static_cast<int>(DisplayMode::Vga13h));

void BM_RenderModeTwelve(benchmark::State& state) {
  BankBytes bank{};
  Display display(bank);
  display.SetMode(DisplayMode::Vga12h);
  for (auto _ : state) benchmark::DoNotOptimize(display.Render());
}
BENCHMARK(BM_RenderModeTwelve);

}  // namespace
}  // namespace quavel
