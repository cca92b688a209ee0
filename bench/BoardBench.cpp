// What every lap costs on the board side: the whole picture redrawn, and each
// mirror's enlargement remade once per change.
#include "BoardPicture.h"

#include <QGuiApplication>
#include <benchmark/benchmark.h>

namespace {

void BM_DrawCounts(benchmark::State& state) {
    BoardPicture picture;
    char error[1024];
    picture.InitBoard("Liberation Sans", true, {96, 80, 56, 48, 44, 44},
                      {0x4040FF, 0x40FF40, 0xFF8040, 0x40FFFF, 0xFF40FF, 0xFFFF40}, error);
    std::array<int32_t, 6> counts{99, 98, 97, 96, 95, 94};
    const int teams = static_cast<int>(state.range(0));
    for (auto _ : state) {
        picture.DrawCounts(teams, counts);
        // Team 1's count changes on every pass, so no draw repeats the one before it.
        --counts[0];
        benchmark::DoNotOptimize(picture.Image().constBits());
    }
}
BENCHMARK(BM_DrawCounts)->DenseRange(1, 6);

void BM_ScaleNearest(benchmark::State& state) {
    QImage source(BOARD_WIDTH, BOARD_HEIGHT, QImage::Format_RGB32);
    source.fill(0x123456);
    const int scale = static_cast<int>(state.range(0));
    for (auto _ : state) {
        // The enlarged image is created anew on each pass, so its allocation is part of the
        // measured time.
        QImage scaled = ScaleNearest(source, scale);
        benchmark::DoNotOptimize(scaled.constBits());
    }
    // Counts the bytes written, not read: both sides grow by the scale and a pixel takes 4 bytes,
    // so scale 3 gives 9 times the source's size.
    state.SetBytesProcessed(state.iterations() * int64_t(BOARD_WIDTH * scale) * BOARD_HEIGHT *
                            scale * 4);
}
BENCHMARK(BM_ScaleNearest)->Arg(1)->Arg(3)->Arg(9);

} // namespace

int main(int argc, char** argv) {
    // Must precede the application object, which picks its platform when constructed; the
    // application must in turn exist before the benchmarks draw text with fonts.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
