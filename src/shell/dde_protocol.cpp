/*
 * Frames the local data server's traffic. feed splits the received bytes into LF-ended lines,
 * keeping an unfinished line in partial_ across calls, and parses each complete line into topic
 * and item. frame_dde_reply appends the closing NUL to a reply.
 */
#include "shell/dde_protocol.h"

DdeRequest parse_dde_request(std::string_view line)
{
    const size_t tab = line.find('\t');
    if (tab == std::string_view::npos)
        return {std::string(line), {}};
    return {std::string(line.substr(0, tab)), std::string(line.substr(tab + 1))};
}

bool DdeRequestFramer::feed(std::string_view bytes, std::vector<DdeRequest>& out)
{
    if (overflowed_)
        return false;
    while (!bytes.empty()) {
        const size_t lf = bytes.find('\n');
        const size_t take = lf == std::string_view::npos ? bytes.size() : lf;
        // The line so far plus its LF may not pass the limit.
        if (partial_.size() + take + 1 > kMaxDdeRequestLine) {
            // The overflow flag stays set, so every later feed returns false at once.
            overflowed_ = true;
            partial_.clear();
            return false;
        }
        partial_.append(bytes.substr(0, take));
        if (lf == std::string_view::npos)
            break;
        // A line completed here may have been collected over several feeds.
        out.push_back(parse_dde_request(partial_));
        partial_.clear();
        bytes.remove_prefix(lf + 1);
    }
    return true;
}

std::string frame_dde_reply(const std::string& text)
{
    std::string bytes = text;
    bytes.push_back('\0');
    return bytes;
}
