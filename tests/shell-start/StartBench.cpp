// Times the start of VARA.exe, from the process started to its login window
// shown and painted, in its folder as installed (the two libraries beside it)
// and without them, against a minimal Win32 program showing its window and
// against the start's own steps in a bare program (start_bench_steps), under
// the same Wine and wineserver, each in every round. Run by hand:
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
    // VARA.exe ends as when a new instance takes over; the next start must not
    // find it running.
    if (HWND main = vara ? MainWindowOf(p.id()) : nullptr)
        ::PostMessageW(main, WM_USER + 501, 0, 0);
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
    ProgramFolder withoutLibraries, installed(true);
    if (!withoutLibraries.ready() || !installed.ready()) {
        std::printf("no program folder\n");
        return 1;
    }
    // The sign-on library finds no signed-on session: the login window stays.
    testsupport::TempDir ssoCache("vara-start-sso");
    ::SetEnvironmentVariableA("VARA_STANDIN_SSO_DIR", ssoCache.path().c_str());
    struct Program {
        const char* name;
        std::string commandLine;
        const char* windowClass;
        bool vara;
        std::vector<double> shown, painted;
    } programs[] = {
        {"minimal", "\"" + bin + "\\start_bench_minimal.exe\"", "VaraMinimalStart", false},
        {"steps alone", "\"" + bin + "\\start_bench_steps.exe\"", "VaraStepsLogin", false},
        {"VARA.exe", "\"" + (installed / "VARA.exe") + "\"", "CUCLoginFrame", true},
        {"VARA.exe without libraries", "\"" + (withoutLibraries / "VARA.exe") + "\"",
         "CUCLoginFrame", true},
    };
    for (int i = 0; i < rounds; ++i) {
        for (Program& p : programs) {
            double painted = -1;
            p.shown.push_back(TimeToWindow(p.commandLine, p.windowClass, p.vara, &painted));
            p.painted.push_back(painted);
        }
    }
    // Load on the machine varies: each round's pair gives its own ratio.
    auto report = [&](const char* what, const Program& a, const Program& b, bool painted) {
        const std::vector<double>& x = painted ? a.painted : a.shown;
        const std::vector<double>& y = painted ? b.painted : b.shown;
        std::vector<double> ratios;
        for (int i = 0; i < rounds; ++i)
            if (x[i] > 0 && y[i] > 0) ratios.push_back(x[i] / y[i]);
        const double mx = Median(x), my = Median(y);
        std::printf(
            "start to window %s, medians of %d: %s %.0f ms (%.0f-%.0f), %s %.0f ms (%.0f-%.0f): "
            "%.2fx; median of the rounds' ratios %.2fx\n",
            what, rounds, a.name, mx, *std::min_element(x.begin(), x.end()),
            *std::max_element(x.begin(), x.end()), b.name, my,
            *std::min_element(y.begin(), y.end()), *std::max_element(y.begin(), y.end()),
            my > 0 ? mx / my : 0, Median(ratios));
    };
    const Program &minimal = programs[0], &steps = programs[1], &vara = programs[2],
                  &bare = programs[3];
    // What the start's steps cost by themselves, and what VARA.exe adds to
    // them as installed; what the user sees is the window with its content drawn.
    report("shown", vara, steps, false);
    report("painted", vara, steps, true);
    // The same without the two libraries: the difference is what they cost.
    report("shown", bare, steps, false);
    report("painted", bare, steps, true);
    report("shown", vara, minimal, false);
    report("painted", vara, minimal, true);
    report("shown", steps, minimal, false);
    return 0;
}
