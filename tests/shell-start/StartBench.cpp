// Times the start of VARA.exe, from the process started to its login window
// shown, against a minimal Win32 program showing its window, under the same
// Wine and wineserver. Run by hand:
//   ./run shell wine build/bin/start_bench.exe [rounds]
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/shell-start/ProgramFolder.h"

namespace {

// Milliseconds from the process let run to a visible window of the class, and
// to that window painted; -1 when none came.
double TimeToWindow(const std::string& commandLine, const char* cls, bool vara,
                    double* paintedAfter) {
    *paintedAfter = -1;
    Process p(commandLine);
    if (!p.started()) return -1;
    const double start = testsupport::NowMs();
    p.Resume();
    HWND shown = nullptr;
    while (!shown && testsupport::NowMs() - start < 20000) {
        shown = testsupport::ShownWindow(p.id(), cls);
        if (!shown) ::Sleep(1);
    }
    const double took = shown ? testsupport::NowMs() - start : -1;
    // The update region empties when the paint begins; a message sent then is
    // taken once the paint is done.
    while (shown && testsupport::NowMs() - start < 20000) {
        DWORD_PTR r = 0;
        if (!::GetUpdateRect(shown, nullptr, FALSE)) {
            if (::SendMessageTimeoutW(shown, WM_NULL, 0, 0, SMTO_NORMAL, 10000, &r))
                *paintedAfter = testsupport::NowMs() - start;
            break;
        }
        ::Sleep(1);
    }
    if (shown && !vara) ::PostMessageW(shown, WM_CLOSE, 0, 0);
    // VARA.exe is told to end by the Process; both are waited for.
    p.EndsWithin(10000);
    return took;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? -1 : v[v.size() / 2];
}

std::string ExeFolder() {
    char exe[MAX_PATH] = {};
    ::GetModuleFileNameA(nullptr, exe, MAX_PATH);
    std::string path = exe;
    return path.substr(0, path.find_last_of('\\'));
}

}  // namespace

int main(int argc, char** argv) {
    // The test command sets these; by hand they follow from build/bin.
    const std::string bin = ExeFolder();
    if (testsupport::Env("VARA_BINARY_DIR").empty()) {
        // Z:\\work\\repo\\build\\bin as /work/repo/build.
        std::string build = bin.substr(0, bin.find_last_of('\\'));
        if (build.size() > 2 && build[1] == ':') build = build.substr(2);
        std::replace(build.begin(), build.end(), '\\', '/');
        _putenv(("VARA_BINARY_DIR=" + build).c_str());
        _putenv(("VARA_SOURCE_DIR=" + build.substr(0, build.find_last_of('/'))).c_str());
    }
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 10;
    ProgramFolder folder;
    if (!folder.ready()) {
        std::printf("no program folder\n");
        return 1;
    }
    std::vector<double> vara, minimal, varaPainted, minimalPainted;
    for (int i = 0; i < rounds; ++i) {
        double painted = -1;
        minimal.push_back(TimeToWindow("\"" + bin + "\\start_bench_minimal.exe\"",
                                       "VaraMinimalStart", false, &painted));
        minimalPainted.push_back(painted);
        vara.push_back(
            TimeToWindow("\"" + (folder / "VARA.exe") + "\"", "CUCLoginFrame", true, &painted));
        varaPainted.push_back(painted);
    }
    // Load on the machine varies: each round's pair gives its own ratio.
    std::vector<double> ratios;
    for (int i = 0; i < rounds; ++i)
        if (minimal[i] > 0 && vara[i] > 0) ratios.push_back(vara[i] / minimal[i]);
    const double v = Median(vara), m = Median(minimal);
    std::printf(
        "start to window shown, medians of %d: VARA.exe %.0f ms (%.0f-%.0f), minimal %.0f ms "
        "(%.0f-%.0f): %.2fx; median of the rounds' ratios %.2fx\n",
        rounds, v, *std::min_element(vara.begin(), vara.end()),
        *std::max_element(vara.begin(), vara.end()), m,
        *std::min_element(minimal.begin(), minimal.end()),
        *std::max_element(minimal.begin(), minimal.end()), m > 0 ? v / m : 0, Median(ratios));
    // What the user sees: the window with its content drawn.
    std::vector<double> paintedRatios;
    for (int i = 0; i < rounds; ++i)
        if (minimalPainted[i] > 0 && varaPainted[i] > 0)
            paintedRatios.push_back(varaPainted[i] / minimalPainted[i]);
    const double vp = Median(varaPainted), mp = Median(minimalPainted);
    std::printf(
        "start to window painted, medians of %d: VARA.exe %.0f ms, minimal %.0f ms: %.2fx; median "
        "of the rounds' ratios %.2fx\n",
        rounds, vp, mp, mp > 0 ? vp / mp : 0, Median(paintedRatios));
    return 0;
}
