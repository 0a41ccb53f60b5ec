// libFuzzer target for the local data server's requests: the input is what a client sends on
// one connection, cut into reads of varying size by its first byte. Beyond not crashing or
// reading outside the spectrum: a failed framing means some line grew past the limit, every
// request that came through fits it, and no reply sends more values than the spectrum (or the
// trace drawn last) holds.
#include "fuzz_support.h"
#include "shell/dde_protocol.h"
#include "shell/dde_replies.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr int kPoints = 64;

DataRecord& record()
{
    static DataRecord r = [] {
        DataRecord d;
        d.in_use = 1;
        d.spectrum.points = kPoints;
        d.spectrum.data.resize(kPoints);
        for (int i = 0; i < kPoints; ++i)
            d.spectrum.data[static_cast<size_t>(i)] = static_cast<float>((i * 37) % 11) - 2.0f;
        d.x_min = 3;
        d.x_max = 60;
        return d;
    }();
    return r;
}

size_t blanks(const std::string& reply)
{
    return static_cast<size_t>(std::count(reply.begin(), reply.end(), ' '));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const size_t chunk = 1 + data[0] % 64;
    std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);

    static const std::vector<double> view_x = {5.0, 4.0, 3.0};
    static const std::vector<float> view_y = {1.0f, 2.0f, 3.0f};
    // A count larger than the buffers hold must not make the replies read past them.
    const ScreenView view{static_cast<int>(data[0] % 5), view_x, view_y};

    DdeRequestFramer framer;
    std::vector<DdeRequest> requests;
    bool ok = true;
    size_t longest_line = 0, line = 0;
    for (char c : input) {
        line = c == '\n' ? 0 : line + 1;
        longest_line = std::max(longest_line, line);
    }
    for (size_t at = 0; at < input.size() && ok; at += chunk)
        ok = framer.feed(input.substr(at, chunk), requests);
    fuzz::check(ok || longest_line + 1 > kMaxDdeRequestLine, "only an over-long line fails");
    for (const DdeRequest& r : requests) {
        // The line was the topic, a tab and the item when there is one, and the LF.
        const size_t line_bytes = r.topic.size() + (r.item.empty() ? 0 : 1 + r.item.size()) + 1;
        fuzz::check(line_bytes <= kMaxDdeRequestLine, "requests fit the limit");
        fuzz::check(r.topic.find('\n') == std::string::npos &&
                        r.item.find('\n') == std::string::npos,
                    "no line break inside a request");
        const DataRecord* const currents[] = {nullptr, &record()};
        for (const DataRecord* current : currents) {
            const std::string reply = DDE_Callback(r.topic, r.item, current, view);
            fuzz::check(reply.find('\0') == std::string::npos, "no NUL inside a reply");
            fuzz::check(blanks(reply) <= static_cast<size_t>(kPoints),
                        "no more values than points");
            if (!current && r.topic != "Screen_View")
                fuzz::check(reply.empty(), "nothing without a current spectrum");
        }
    }
    return 0;
}
