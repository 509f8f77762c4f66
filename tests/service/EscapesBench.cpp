// Times the escapes on long mixed texts: Chinese, ASCII and the nine escaped
// characters. Prints milliseconds per pass and throughput.
#include <windows.h>

#include <cstdio>
#include <functional>
#include <string>

#include "service/Escapes.h"

namespace {

// Average milliseconds for one pass. Multiplying by 1000.0 first keeps the division in floating
// point: 2,000,000 ticks at 10,000,000 per second over 20 passes give 10 ms. passes must not be 0.
double Milliseconds(const std::function<void()>& work, int passes) {
    LARGE_INTEGER freq, start, end;
    QueryPerformanceFrequency(&freq);
    QueryPerformanceCounter(&start);
    for (int i = 0; i < passes; ++i) work();
    QueryPerformanceCounter(&end);
    return (end.QuadPart - start.QuadPart) * 1000.0 / freq.QuadPart / passes;
}

// Adds whole pieces, so no two-byte character is cut; the text may exceed bytes by up to one piece
// less a byte. An empty piece would loop forever.
std::string MakeText(size_t bytes, const std::string& piece) {
    std::string text;
    while (text.size() < bytes) text += piece;
    return text;
}

}  // namespace

int main() {
    const std::string pieces[] = {
        "价格是5%吗? 请看 a/b <c> & \"d\" 'e' 嘰塡乗\\ ",  // many escapes
        "今天的行情如何，我想咨询一下关于基金的问题。",       // none
    };
    const char* names[] = {"mixed", "plain"};
    for (size_t size : {size_t(4096), size_t(1 << 20)}) {
        for (int k = 0; k < 2; ++k) {
            std::string text = MakeText(size, pieces[k]);
            std::string encoded = EncodeMessageText(text);
            int passes = size < 100000 ? 2000 : 20;
            // Each result's size goes into a volatile, so the compiler cannot drop the work being
            // timed.
            volatile size_t sink = 0;
            double enc = Milliseconds([&] { sink += EncodeMessageText(text).size(); }, passes);
            double dec = Milliseconds([&] { sink += DecodeMessageText(encoded).size(); }, passes);
            double url = Milliseconds([&] { sink += UrlEscape(text).size(); }, passes);
            double amp = Milliseconds([&] { sink += EscapeAmpPlus(text).size(); }, passes);
            // Throughput counts the unescaped text for both directions: 1 MB in 4 ms is 250 MB/s.
            double mb = text.size() / 1048576.0;
            printf("%-5s %8zu bytes: encode %8.3f ms (%6.1f MB/s)  decode %8.3f ms (%6.1f MB/s)  "
                   "UrlEscape %8.3f ms  EscapeAmpPlus %8.3f ms\n",
                   names[k], text.size(), enc, mb / (enc / 1000), dec, mb / (dec / 1000), url,
                   amp);
        }
    }
    return 0;
}
