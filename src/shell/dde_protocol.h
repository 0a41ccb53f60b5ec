// The local data server's wire format. A request is one line: topic, a tab, item, LF; the whole
// line, LF included, is at most kMaxDdeRequestLine bytes. The reply is the reply text followed
// by one NUL byte (a request with nothing to send gets the NUL alone). Several requests may
// follow one another on a connection.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

inline constexpr std::size_t kMaxDdeRequestLine = 256;

struct DdeRequest {
    std::string topic;
    std::string item;
};

// Splits a request line (without its LF) at the first tab; a line without a tab is a topic
// with an empty item.
DdeRequest parse_dde_request(std::string_view line);

// Collects the bytes of one connection into requests.
class DdeRequestFramer {
public:
    // Adds received bytes and appends every request they complete to `out`. False once a line
    // has grown beyond the limit without its LF: the connection must then be closed (the
    // requests completed before it are still in `out`).
    bool feed(std::string_view bytes, std::vector<DdeRequest>& out);
    // Bytes of the unfinished line.
    std::size_t pending() const { return partial_.size(); }

private:
    std::string partial_;
    bool overflowed_ = false;
};

// The bytes sent for a reply text.
std::string frame_dde_reply(const std::string& text);
